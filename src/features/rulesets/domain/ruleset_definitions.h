#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The server's description of one ruleset: abilities, races, classes, skills, features, spells and
// items. Read once from the definitions answer and never changed; screens only pick from it.
//
// Reading rules shared by every record:
// - integers are lenient (an integer as is, another number truncated toward zero, anything else its
//   text parsed, 0 when that fails);
// - required texts take the value's text form and fail the whole read with
//   FormatFailure("Missing ruleset field: <key>") when it is empty (null counts as empty);
// - optional texts are text or null; any other type fails the read with a JsonTypeError;
// - maps are kept as JSON objects (anything else is an empty object);
// - an array element that is not an object reads as an empty object, so it fails on its record's
//   first required key.
// The first failing field decides the error: nothing partial is ever returned.

struct RulesetDescriptor {
    qint64 id = 0;
    QString slug;
    QString name;
    QString version;
    qint64 contentVersion = 0;

    [[nodiscard]] static RulesetDescriptor fromJson(const Json& json);
};

struct RulesetAttribute {
    QString key;
    QString name;

    [[nodiscard]] static RulesetAttribute fromJson(const Json& json);
};

struct RulesetRace {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 speed = 0;
    // The distance in feet. The server may also send the bare literal true ("sees in the dark", no
    // distance given): then `darkVisionWithoutDistance` is set and the distance stays 0.
    qint64 darkVision = 0;
    bool darkVisionWithoutDistance = false;
    Json abilityBonuses = Json::object();
    qint64 skillsCount = 0;
    QList<qint64> selectSkillsFrom;

    [[nodiscard]] bool hasDarkVision() const { return darkVisionWithoutDistance || darkVision > 0; }
    [[nodiscard]] static RulesetRace fromJson(const Json& json);
};

struct RulesetClass {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 baseHitDice = 0;
    QString baseAbility;
    qint64 skillsCount = 0;
    QList<qint64> selectSkillsFrom;
    QStringList savingThrows;
    Json masterOf = Json::object();

    [[nodiscard]] static RulesetClass fromJson(const Json& json);
};

struct RulesetSkill {
    qint64 id = 0;
    QString name;
    // The key of a RulesetAttribute ("DEX").
    QString attribute;

    [[nodiscard]] static RulesetSkill fromJson(const Json& json);
};

struct RulesetFeature {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;

    [[nodiscard]] static RulesetFeature fromJson(const Json& json);
};

struct RulesetSpell {
    qint64 id = 0;
    QString name;
    // 0 is a cantrip.
    qint64 level = 0;
    std::optional<QString> description;
    bool concentration = false;
    std::optional<QString> duration;
    std::optional<qint64> distance;

    [[nodiscard]] static RulesetSpell fromJson(const Json& json);
};

struct RulesetItem {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    // "weapon", "armor", "tool", "gear", "pack" or "item" in practice.
    QString type;
    std::optional<qint64> subtype;
    std::optional<QString> damage;
    // Free text ("15", "12 + Dex"); a number sent by the server becomes its text.
    std::optional<QString> armorClass;
    Json properties = Json::object();
    Json requirements = Json::object();
    std::optional<double> weight;

    [[nodiscard]] static RulesetItem fromJson(const Json& json);
};

struct RulesetDefinitions {
    RulesetDescriptor ruleset;
    QList<RulesetAttribute> attributes;
    QList<RulesetRace> races;
    QList<RulesetClass> classes;
    QList<RulesetSkill> skills;
    QList<RulesetFeature> features;
    QList<RulesetSpell> spells;
    QList<RulesetItem> items;

    // The only schema this program reads.
    static constexpr qint64 schemaVersion = 1;

    // The whole definitions answer: {"schema_version": 1, "ruleset": {...}, "definitions": {...}}.
    // A "schema_version" other than 1 fails with FormatFailure("Unsupported ruleset schema version: N").
    [[nodiscard]] static RulesetDefinitions fromJson(const Json& json);
};

// The outcome of a successful load.
struct RulesetLoadResult {
    RulesetDefinitions definitions;
};
