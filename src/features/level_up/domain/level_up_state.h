#pragma once

#include "core/errors/app_exception.h"
#include "core/json/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One step of a level-up sequence.
struct LevelUpStep {
    // The step key.
    QString id;
    // "pending" (the default), "active" or "completed".
    QString state = QStringLiteral("pending");

    [[nodiscard]] static LevelUpStep fromJson(const Json& json);
};

// The level-up of one character as the server runs it: which step it asks now and what that step offers.
// Read from the object under "level_up". Integers are lenient, objects of another type read empty, and a
// text key holding anything but text or null fails the read with a JsonTypeError.
struct LevelUpState {
    // False when no level-up is running (nothing left to do).
    bool active = false;
    QString name;
    // The character's version, sent back as the expected version.
    qint64 version = 0;
    qint64 pendingLevelUps = 0;
    QList<QPair<QString, qint64>> abilities;
    // The key of the step being asked; absent when nothing is asked.
    std::optional<QString> currentStep;
    QList<LevelUpStep> steps;
    // The current step's content; absent when the server sent none.
    std::optional<Json> screen;

    [[nodiscard]] static LevelUpState fromJson(const Json& json);
};

// The reading rule of a step's screen map: an object as it is, anything else an empty object.
[[nodiscard]] Json levelUpMap(const Json& value);

// The submit was answered 409 with the server's fresh state, which replaces the shown one.
class LevelUpConflictException : public AppException {
public:
    explicit LevelUpConflictException(LevelUpState state);
    [[nodiscard]] const LevelUpState& state() const noexcept { return m_state; }
    [[nodiscard]] QString text() const override { return message(); }

private:
    LevelUpState m_state;
};

// Any other failed submit; its text is the message alone.
class LevelUpRequestException : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override { return message(); }
};
