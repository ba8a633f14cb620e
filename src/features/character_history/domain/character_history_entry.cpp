/*
 * Turns one history element of the server's JSON into typed values.
 * CharacterHistoryEntry::fromJson reads the entry, hands each element of "changes" to
 * CharacterHistoryChange::fromJson and the time text to parseTime. An object without its key text
 * (the type, or the field) is refused whole, while a missing optional text or time only leaves its
 * member unset.
 */
#include "features/character_history/domain/character_history_entry.h"

#include "core/json/json_read.h"

#include <QRegularExpression>

const QString CharacterHistoryEntry::freeformType = QStringLiteral("freeform");
const QString CharacterHistoryEntry::levelUpType = QStringLiteral("level_up");

namespace {

// A text member, or empty for null, absence and anything that is not text.
QString looseText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

std::optional<CharacterHistoryChange> CharacterHistoryChange::fromJson(const Json& json)
{
    using namespace jsonread;
    if (!json.is_object()) {
        return std::nullopt;
    }
    const QString field = looseText(member(json, "field")).trimmed();
    if (field.isEmpty()) {
        return std::nullopt;
    }
    CharacterHistoryChange change;
    change.field = field;
    // Both values keep their JSON types, because the undo rules judge by type: 20 can be restored
    // as hit points, the text "20" cannot.
    change.from = member(json, "from");
    change.to = member(json, "to");
    const Json& source = member(json, "source");
    // An empty text is stored too, so readers of source must test for emptiness as well as
    // presence.
    if (source.is_string()) {
        change.source = looseText(source);
    }
    change.itemId = toIntOrNull(member(json, "item_id"));
    // A blank name stays unset, which lets the history lines fall back to the source and id of the
    // item.
    const QString name = looseText(member(json, "name")).trimmed();
    if (!name.isEmpty()) {
        change.itemName = name;
    }
    return change;
}

std::optional<QDateTime> CharacterHistoryEntry::parseTime(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    // Index 10 is the character right after the date: "2024-05-01 10:00:00.123456Z" gets its "T"
    // here and then loses "456" below.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    // Microseconds are cut to the milliseconds the reader takes.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    text.replace(longFraction, QStringLiteral("\\1"));
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A bare date is 10 characters long and is refused by the length test; a date with a time to
    // the second has 19.
    if (!parsed.isValid() || text.size() < 19) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

std::optional<CharacterHistoryEntry> CharacterHistoryEntry::fromJson(const Json& json)
{
    using namespace jsonread;
    if (!json.is_object()) {
        return std::nullopt;
    }
    const QString type = looseText(member(json, "type")).trimmed();
    if (type.isEmpty()) {
        return std::nullopt;
    }
    CharacterHistoryEntry entry;
    entry.id = toInt(member(json, "id"));
    entry.type = type;
    const QString commandId = looseText(member(json, "command_id"));
    if (!commandId.isEmpty()) {
        entry.commandId = commandId;
    }
    entry.payload = asMap(member(json, "payload"));
    for (const Json& element : asList(member(json, "changes"))) {
        if (std::optional<CharacterHistoryChange> change = CharacterHistoryChange::fromJson(element)) {
            entry.changes.append(std::move(*change));
        }
    }
    entry.versionBefore = toInt(member(json, "version_before"));
    entry.versionAfter = toInt(member(json, "version_after"));
    entry.clientId = looseText(member(json, "client_id")).trimmed();
    entry.deviceName = looseText(member(json, "device_name")).trimmed();
    // An unreadable time does not cost the entry; it is kept without one.
    entry.occurredAt = parseTime(member(json, "occurred_at"));
    return entry;
}
