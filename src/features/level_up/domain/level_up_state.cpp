/*
 * Turns the server's level-up JSON into value objects. LevelUpState::fromJson passes each step and
 * the screen through levelUpMap, so a wrong type there becomes an empty object instead of a
 * failure.
 */
#include "features/level_up/domain/level_up_state.h"

#include "core/json/json_read.h"

namespace {

using jsonread::member;

QString memberText(const Json& json, std::string_view key, const QString& fallback = QString())
{
    return jsonread::strictTextOr(member(json, key), fallback, key);
}

} // namespace

Json levelUpMap(const Json& value)
{
    // A copy either way, so the result can be kept after the source document is gone.
    return value.is_object() ? value : Json::object();
}

LevelUpStep LevelUpStep::fromJson(const Json& json)
{
    return LevelUpStep{memberText(json, "id"), memberText(json, "state", QStringLiteral("pending"))};
}

LevelUpState LevelUpState::fromJson(const Json& json)
{
    LevelUpState s;
    s.active = jsonread::flag(member(json, "active"));
    const Json& character = member(json, "character");
    (void)jsonread::toInt(member(character, "id"));
    s.name = memberText(character, "name");
    s.version = jsonread::toInt(member(character, "version"));
    s.pendingLevelUps = jsonread::toInt(member(character, "pending_level_ups"));
    s.abilities = jsonread::asStringIntMap(member(character, "abilities"));
    s.currentStep = jsonread::strictText(member(json, "current_step"), "current_step");
    const Json& steps = member(json, "steps");
    if (steps.is_array()) {
        for (const Json& step : steps) {
            // An element that is no object still adds a step, read from an empty object, so the
            // list keeps the server's length.
            s.steps.append(LevelUpStep::fromJson(levelUpMap(step)));
        }
    }
    const Json& screen = member(json, "screen");
    // Null leaves the screen absent, while a wrong type such as 5 gives a present but empty
    // object.
    if (!screen.is_null()) {
        s.screen = levelUpMap(screen);
    }
    return s;
}

LevelUpConflictException::LevelUpConflictException(LevelUpState state)
    : AppException(QStringLiteral("The character changed meanwhile; the server sent its current level-up."))
    , m_state(std::move(state))
{
}
