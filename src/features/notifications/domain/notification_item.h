#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One notification of the user's inbox. Known types: "level_up_available" (a character may level
// up) and "lobby_game_scheduled" (the next game of a lobby was set); `data` carries the payload of
// the type, read through the accessors below.
struct NotificationItem {
    static const QString levelUpAvailableType;   // "level_up_available"
    static const QString lobbyGameScheduledType; // "lobby_game_scheduled"

    qint64 id = 0;
    QString type;
    std::optional<QDateTime> occurredAt;
    Json data = Json::object();
    // None while the notification is unread.
    std::optional<QDateTime> readAt;

    bool operator==(const NotificationItem& other) const = default;

    // Reads an item. Integers are lenient (a number truncated toward zero, a text parsed as a decimal
    // integer, anything else 0), times are ISO-8601 texts (anything unreadable is none), "data" is an
    // object or else empty, "type" is the text form of its value. An id below 1 or an empty type fails
    // with FormatFailure "Notification ID and type are required.".
    [[nodiscard]] static NotificationItem fromJson(const Json& json);

    [[nodiscard]] bool isRead() const noexcept { return readAt.has_value(); }
    [[nodiscard]] bool isLevelUpAvailable() const { return type == levelUpAvailableType; }
    [[nodiscard]] bool isLobbyGameScheduled() const { return type == lobbyGameScheduledType; }

    // The payload's "character_id"; none below 1.
    [[nodiscard]] std::optional<qint64> characterId() const;
    // The text form of "character_name"; empty when absent.
    [[nodiscard]] QString characterName() const;
    // The payload's "available_level"; none below 1.
    [[nodiscard]] std::optional<qint64> availableLevel() const;
    // The payload's "lobby_id"; none below 1.
    [[nodiscard]] std::optional<qint64> lobbyId() const;
    // The text form of "lobby_name"; empty when absent.
    [[nodiscard]] QString lobbyName() const;
    // The payload's "scheduled_at"; none when absent or unreadable.
    [[nodiscard]] std::optional<QDateTime> scheduledAt() const;

    // The time rule of the inbox: the value's text form read as ISO-8601 ("2024-05-01T10:00:00Z",
    // with or without fractions of a second, an offset, or a blank instead of the "T"; a text without
    // an offset is local time). Null, absent or unreadable gives none.
    [[nodiscard]] static std::optional<QDateTime> parseTime(const Json& value);
};
