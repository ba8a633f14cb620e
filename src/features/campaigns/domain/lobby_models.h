#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The values in which lobby data reaches the lobby screens. Read from the backend's JSON by rules shared
// by every reader: integers are lenient (a bad one is 0, never a failure); a required text that is empty
// fails the read with FormatFailure("Missing lobby field: <key>"); "description" and "icon" must be text or
// null (anything else is a JsonTypeError); date-times are ISO-8601, unreadable ones are none.

struct LobbyUser {
    qint64 id = 0;
    QString name;

    [[nodiscard]] static LobbyUser fromJson(const Json& json);
};

struct LobbySummary {
    qint64 id = 0;
    QString name;
    // Shown as received.
    QString status;
    // The lobby's version for optimistic concurrency.
    qint64 version = 0;
    // "master", "player" or "observer".
    QString currentUserRole;
    LobbyUser master;

    [[nodiscard]] bool isMaster() const { return currentUserRole == QLatin1String("master"); }
    [[nodiscard]] static LobbySummary fromJson(const Json& json);
};

struct LobbyCharacter {
    QString name;

    [[nodiscard]] static LobbyCharacter fromJson(const Json& json);
};

struct LobbyMember {
    // The membership id used in member paths.
    qint64 id = 0;
    QString role;
    QString status;
    qint64 version = 0;
    LobbyUser user;
    std::optional<LobbyCharacter> activeCharacter;

    [[nodiscard]] static LobbyMember fromJson(const Json& json);
};

struct LobbyDetail {
    LobbySummary summary;
    std::optional<QString> description;
    std::optional<qint64> telegramChatId;
    std::optional<qint64> telegramTopicId;
    std::optional<QDateTime> nextGame;
    QList<LobbyMember> members;

    // The first member that is the user `userId`, or none.
    [[nodiscard]] std::optional<LobbyMember> currentMember(qint64 userId) const;
    [[nodiscard]] static LobbyDetail fromJson(const Json& json);
};

struct LobbyInvitation {
    qint64 id = 0;
    // "player" or "observer".
    QString role;
    std::optional<qint64> maxUses;
    qint64 usedCount = 0;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> revokedAt;
    // Sent back when revoking.
    qint64 version = 0;
    // The secret code a user types to join.
    std::optional<QString> token;

    // Not revoked and not expired at `now`.
    [[nodiscard]] bool isActive(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    [[nodiscard]] static LobbyInvitation fromJson(const Json& json);
};

// What the settings dialog returns for creating or editing a lobby.
struct LobbySettingsInput {
    QString name;
    std::optional<QString> description;
    std::optional<qint64> telegramChatId;
    std::optional<qint64> telegramTopicId;
};

// What a lobby read returns: the data, and whether it came from the offline cache.
template <typename T> struct LobbyLoadResult {
    T data;
    bool fromCache = false;
};

enum class LobbyMasterAction { settings, scheduleGame, invitations };
enum class LobbyMemberAction { makePlayer, makeObserver, remove, transferMaster };

// "Мастер", "Наблюдатель", or "Игрок" for any other role.
[[nodiscard]] QString lobbyRoleLabel(const QString& role);
