/*
 * Builds the lobby values from backend JSON and answers a few questions about them. The fromJson()
 * readers nest: a detail reads its summary and members, and these read their users and characters,
 * so a FormatFailure deep inside fails the whole read. The helpers at the top decide for each kind
 * of field whether bad input throws, becomes 0 or becomes none.
 */
#include "features/campaigns/domain/lobby_models.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

namespace {

using jsonread::member;

const Json& objectOf(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

// Null, a missing key and an empty text all count as missing. Other values are accepted in their
// text form, so the check is for presence and not for the JSON type.
QString requiredText(const Json& json, std::string_view key)
{
    const Json& value = member(json, key);
    const QString text = value.is_null() ? QString() : jsonread::textForm(value);
    if (text.isEmpty()) {
        // The size is passed along because a string_view need not end in a zero byte.
        throw FormatFailure(QStringLiteral("Missing lobby field: ") +
                            QString::fromUtf8(key.data(), qsizetype(key.size())));
    }
    return text;
}

// Keeps "not set" apart from 0: null and "" give none, while a text such as "abc" goes to the
// lenient read and gives 0.
std::optional<qint64> optionalInteger(const Json& value)
{
    if (value.is_null() || jsonread::textForm(value).isEmpty()) {
        return std::nullopt;
    }
    return jsonread::toInt(value);
}

// A text with 'Z' or an offset keeps that zone; one without is taken by Qt as local time.
std::optional<QDateTime> dateTime(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(jsonread::textForm(value).trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

LobbyUser LobbyUser::fromJson(const Json& json)
{
    return LobbyUser{jsonread::toInt(member(json, "id")), requiredText(json, "name")};
}

LobbySummary LobbySummary::fromJson(const Json& json)
{
    LobbySummary s;
    s.id = jsonread::toInt(member(json, "id"));
    s.name = requiredText(json, "name");
    s.status = requiredText(json, "status");
    s.version = jsonread::toInt(member(json, "version"));
    s.currentUserRole = requiredText(json, "current_user_role");
    s.master = LobbyUser::fromJson(objectOf(member(json, "master")));
    return s;
}

LobbyCharacter LobbyCharacter::fromJson(const Json& json)
{
    (void)jsonread::toInt(member(json, "id"));
    (void)jsonread::toInt(member(json, "version"));
    return LobbyCharacter{requiredText(json, "name")};
}

LobbyMember LobbyMember::fromJson(const Json& json)
{
    LobbyMember m;
    m.id = jsonread::toInt(member(json, "id"));
    m.role = requiredText(json, "role");
    m.status = requiredText(json, "status");
    m.version = jsonread::toInt(member(json, "version"));
    m.user = LobbyUser::fromJson(objectOf(member(json, "user")));
    // Null, a non-object and {} all mean that no character is active. Any other object must have a
    // name, or the member fails to load.
    const Json& character = objectOf(member(json, "active_character"));
    if (!character.empty()) {
        m.activeCharacter = LobbyCharacter::fromJson(character);
    }
    return m;
}

LobbyDetail LobbyDetail::fromJson(const Json& json)
{
    LobbyDetail d;
    // The summary's fields lie on the same JSON level as the detail's own, so the same object is
    // read twice.
    d.summary = LobbySummary::fromJson(json);
    d.description = jsonread::strictText(member(json, "description"), "description");
    (void)jsonread::strictText(member(json, "icon"), "icon");
    d.telegramChatId = optionalInteger(member(json, "telegram_chat_id"));
    d.telegramTopicId = optionalInteger(member(json, "telegram_topic_id"));
    d.nextGame = dateTime(member(json, "next_game"));
    const Json& members = member(json, "members");
    if (members.is_array()) {
        for (const Json& element : members) {
            d.members.append(LobbyMember::fromJson(objectOf(element)));
        }
    }
    return d;
}

// Returns a copy, so changing the result does not change `members`.
std::optional<LobbyMember> LobbyDetail::currentMember(qint64 userId) const
{
    for (const LobbyMember& m : members) {
        if (m.user.id == userId) {
            return m;
        }
    }
    return std::nullopt;
}

LobbyInvitation LobbyInvitation::fromJson(const Json& json)
{
    LobbyInvitation i;
    i.id = jsonread::toInt(member(json, "id"));
    i.role = requiredText(json, "role");
    const Json& maxUses = member(json, "max_uses");
    // Null stays none, meaning no limit was given, which is different from a limit of 0.
    if (!maxUses.is_null()) {
        i.maxUses = jsonread::toInt(maxUses);
    }
    i.usedCount = jsonread::toInt(member(json, "used_count"));
    i.expiresAt = dateTime(member(json, "expires_at"));
    i.revokedAt = dateTime(member(json, "revoked_at"));
    i.version = jsonread::toInt(member(json, "version"));
    i.token = jsonread::strictText(member(json, "token"), "token");
    return i;
}

// A set revokedAt decides alone, whatever its time. An invitation that expires exactly at `now` is
// no longer active, and one without an end date does not expire. The use counts play no part.
bool LobbyInvitation::isActive(const QDateTime& now) const
{
    if (revokedAt) {
        return false;
    }
    return !expiresAt || *expiresAt > now;
}

QString lobbyRoleLabel(const QString& role)
{
    if (role == QLatin1String("master")) {
        return QStringLiteral("Мастер");
    }
    if (role == QLatin1String("observer")) {
        return QStringLiteral("Наблюдатель");
    }
    return QStringLiteral("Игрок");
}
