#pragma once

#include "core/json/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The values of the creation wizard's conversation with the server: the start options, and the draft
// with its character, its steps and what the current step offers. The server decides the steps; these
// only carry them.
//
// Readers never fail on a missing or mistyped key (integers are lenient, lists and objects of another
// type read empty, absent texts read empty), with one exception: a text key holding anything but text
// or null fails the read with a JsonTypeError.

struct WizardRaceOption {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 speed = 0;
    // True only for the JSON literal true.
    bool darkVision = false;
    // Ability key to bonus, in the answer's order.
    QList<QPair<QString, qint64>> abilityBonuses;

    [[nodiscard]] static WizardRaceOption fromJson(const Json& json);
};

struct WizardClassOption {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    // Faces of the hit die.
    qint64 baseHitDice = 0;
    QString baseAbility;
    QStringList savingThrows;

    [[nodiscard]] static WizardClassOption fromJson(const Json& json);
};

struct WizardAvatarOption {
    qint64 index = 0;
    std::optional<QString> url;

    [[nodiscard]] static WizardAvatarOption fromJson(const Json& json);
};

// The options of the start form: the whole bootstrap answer, everything under "start".
struct CharacterWizardBootstrap {
    QList<WizardRaceOption> races;
    QList<WizardClassOption> classes;
    // Read but not offered: the start form has its own fixed set of portraits.
    QList<WizardAvatarOption> avatars;

    [[nodiscard]] static CharacterWizardBootstrap fromJson(const Json& json);
};

struct WizardCharacterRace {
    qint64 id = 0;
    QString name;

    [[nodiscard]] static WizardCharacterRace fromJson(const Json& json);
};

struct WizardCharacterClass {
    qint64 id = 0;
    QString name;
    qint64 level = 0;

    [[nodiscard]] static WizardCharacterClass fromJson(const Json& json);
};

// The character being created.
struct WizardCharacterSummary {
    // Also the draft's id in the submit path.
    qint64 id = 0;
    QString name;
    // The built-in avatar number as text.
    QString avatar;
    // A step key, or "completed".
    QString status;
    // Absent unless the server sent an object.
    std::optional<WizardCharacterRace> race;
    QList<WizardCharacterClass> classes;

    [[nodiscard]] static WizardCharacterSummary fromJson(const Json& json);
};

struct WizardStepMeta {
    // The step key.
    QString id;
    // "completed", "active", or anything else for a step not started yet.
    QString state;

    [[nodiscard]] bool isCompleted() const { return state == QLatin1String("completed"); }
    [[nodiscard]] bool isActive() const { return state == QLatin1String("active"); }
    [[nodiscard]] static WizardStepMeta fromJson(const Json& json);
};

// What the current step offers: the form to show (`type`) and its content. A server may put the content
// under "data" or directly beside "type"; both read the same.
struct WizardScreenData {
    QString type;
    Json data = Json::object();

    [[nodiscard]] static WizardScreenData fromJson(const Json& json);
};

struct CharacterWizardDraft {
    WizardCharacterSummary character;
    // The key of the step the draft waits for.
    QString currentStep;
    // In the server's order.
    QList<WizardStepMeta> steps;
    WizardScreenData screen;

    [[nodiscard]] bool isCompleted() const { return screen.type == QLatin1String("completed"); }
    // The object under the answer's "draft".
    [[nodiscard]] static CharacterWizardDraft fromJson(const Json& json);
};

namespace wizardlabels {
// The display label of a step key; an unknown key is shown as it is.
[[nodiscard]] QString stepLabel(const QString& step);
// The label of a character's creation status (compared in lower case); an unknown status is shown as
// received.
[[nodiscard]] QString statusLabel(const QString& status);
} // namespace wizardlabels
