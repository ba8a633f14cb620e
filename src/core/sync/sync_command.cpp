/*
 * Holds one command and converts it to and from its JSON form. The constructor normalizes what it
 * is given, so times are in UTC and the payload is an object whichever way a command was made.
 * Reading is strict about the time and the type, which throw FormatFailure when unusable.
 */
#include "core/sync/sync_command.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

#include <QTimeZone>

SyncCommand::SyncCommand(QString commandId, QDateTime createdAt, qint64 targetId, qint64 baseVersion,
                         SyncCommandType type, Json payload)
    : m_commandId(std::move(commandId))
    , m_createdAt(createdAt.toUTC())
    , m_targetId(targetId)
    , m_baseVersion(baseVersion)
    , m_type(type)
    , m_payload(payload.is_object() ? std::move(payload) : Json::object())
{
}

// The target type is a constant here, and fromJson does not read it back.
Json SyncCommand::toJson() const
{
    Json json = Json::object();
    json["command_id"] = toStd(m_commandId);
    json["created_at"] = toStd(formatTime(m_createdAt));
    json["target_type"] = "character";
    json["target_id"] = m_targetId;
    json["base_version"] = m_baseVersion;
    json["type"] = toStd(syncCommandTypeWireName(m_type));
    json["payload"] = m_payload;
    return json;
}

SyncCommand SyncCommand::fromJson(const Json& json)
{
    const QString commandId = jsonread::strictTextOr(jsonread::member(json, "command_id"), QString(), "command_id");

    const std::optional<QString> createdText = jsonread::strictText(jsonread::member(json, "created_at"), "created_at");
    if (!createdText) {
        throw FormatFailure(QStringLiteral("The sync command has no created_at time."));
    }
    const QDateTime createdAt = parseTime(*createdText);

    const Json& typeValue = jsonread::member(json, "type");
    // This text form also serves the error message below, so a type that is not a string can still
    // be shown there, although it is never matched against the known names.
    const QString typeText = jsonread::textForm(typeValue);
    const std::optional<SyncCommandType> type =
        typeValue.is_string() ? syncCommandTypeFromWireName(typeText) : std::nullopt;
    if (!type) {
        throw FormatFailure(QStringLiteral("Unsupported sync command type: ") + typeText);
    }

    return SyncCommand(commandId, createdAt, jsonread::toInt(jsonread::member(json, "target_id")),
                       jsonread::toInt(jsonread::member(json, "base_version")), *type,
                       jsonread::asMap(jsonread::member(json, "payload")));
}

// Ten o'clock UTC on 1 May 2024 becomes "2024-05-01T10:00:00.000Z"; the milliseconds are kept.
QString SyncCommand::formatTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime SyncCommand::parseTime(const QString& text)
{
    QString normalized = text.trimmed();
    // "2024-05-01 10:00:00Z" is as common on the wire as the "T" form.
    if (normalized.size() > 10 && normalized.at(10) == QLatin1Char(' ')) {
        // Index 10 is the character just after a ten-character date such as "2024-05-01". Only
        // that one is replaced, so the parser sees the ISO form.
        normalized[10] = QLatin1Char('T');
    }
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid() || normalized.size() < 10) {
        throw FormatFailure(QStringLiteral("Invalid date format: ") + text);
    }
    // An offset in the text is resolved here: "2024-05-01T12:00:00+02:00" becomes 10:00 UTC. Qt
    // reads a text without an offset as local time before this conversion.
    return parsed.toUTC();
}
