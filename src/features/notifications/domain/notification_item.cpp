/*
 * Turns a notification's JSON into an item and reads typed details from its payload. fromJson
 * insists on an id and a type but tolerates missing or unreadable times. The payload stays as JSON
 * in data, and the accessors convert their field on each call, so a detail that is absent matters
 * only to the code asking for it.
 */
#include "features/notifications/domain/notification_item.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

#include <QRegularExpression>

const QString NotificationItem::levelUpAvailableType = QStringLiteral("level_up_available");
const QString NotificationItem::lobbyGameScheduledType = QStringLiteral("lobby_game_scheduled");

namespace {

// Ids and levels start at 1, so 7 is returned as 7, while 0 or a negative number counts as none.
std::optional<qint64> positive(const Json& value)
{
    const qint64 number = jsonread::toInt(value);
    return number >= 1 ? std::optional<qint64>(number) : std::nullopt;
}

QString textOrEmpty(const Json& value)
{
    return value.is_null() ? QString() : jsonread::textForm(value);
}

} // namespace

std::optional<QDateTime> NotificationItem::parseTime(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    QString text = jsonread::textForm(value);
    // "2024-05-01 10:00:00" is as common on the wire as the "T" form.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        // Index 10 is the place right after the ten characters of the date.
        text[10] = QLatin1Char('T');
    }
    // Servers send up to microseconds; the reader takes milliseconds, so longer fractions are cut.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Digits are cut, not rounded: ".123987" becomes ".123". Fractions of up to three digits do
    // not match and stay as they are.
    text.replace(longFraction, QStringLiteral("\\1"));
    // An offset without its colon ("+0300").
    static const QRegularExpression bareOffset(QStringLiteral("([+-]\\d{2})(\\d{2})$"));
    // Date and time to the second take 19 characters, so only longer text can end in an offset.
    // "2024-05-01T10:00:00+0300" becomes "2024-05-01T10:00:00+03:00".
    if (text.size() > 19) {
        text.replace(bareOffset, QStringLiteral("\\1:\\2"));
    }
    // Anything shorter than a full date such as "2024-05-01" counts as no time.
    if (text.size() < 10) {
        return std::nullopt;
    }
    // Text without an offset is read as local time.
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

NotificationItem NotificationItem::fromJson(const Json& json)
{
    using namespace jsonread;
    NotificationItem item;
    item.id = toInt(member(json, "id"));
    const Json& type = member(json, "type");
    item.type = type.is_null() ? QString() : textForm(type);
    // Without a positive id the item could be neither marked read nor told apart when pages are
    // merged.
    if (item.id < 1 || item.type.isEmpty()) {
        throw FormatFailure(QStringLiteral("Notification ID and type are required."));
    }
    item.occurredAt = parseTime(member(json, "occurred_at"));
    item.data = asMap(member(json, "data"));
    item.readAt = parseTime(member(json, "read_at"));
    return item;
}

std::optional<qint64> NotificationItem::characterId() const
{
    return positive(jsonread::member(data, "character_id"));
}

QString NotificationItem::characterName() const
{
    return textOrEmpty(jsonread::member(data, "character_name"));
}

std::optional<qint64> NotificationItem::availableLevel() const
{
    return positive(jsonread::member(data, "available_level"));
}

std::optional<qint64> NotificationItem::lobbyId() const
{
    return positive(jsonread::member(data, "lobby_id"));
}

QString NotificationItem::lobbyName() const
{
    return textOrEmpty(jsonread::member(data, "lobby_name"));
}

std::optional<QDateTime> NotificationItem::scheduledAt() const
{
    return parseTime(jsonread::member(data, "scheduled_at"));
}
