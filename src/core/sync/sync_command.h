#pragma once

#include "core/json/json.h"
#include "core/sync/sync_command_type.h"

#include <QDateTime>
#include <QString>

// One offline gameplay command: what the character sheet asks the server to do to a character,
// based on the version of the character it expects to find there. Immutable.
class SyncCommand {
public:
    SyncCommand(QString commandId, QDateTime createdAt, qint64 targetId, qint64 baseVersion, SyncCommandType type,
                Json payload);

    [[nodiscard]] const QString& commandId() const noexcept { return m_commandId; }
    // Always UTC.
    [[nodiscard]] const QDateTime& createdAt() const noexcept { return m_createdAt; }
    [[nodiscard]] qint64 targetId() const noexcept { return m_targetId; }
    [[nodiscard]] qint64 baseVersion() const noexcept { return m_baseVersion; }
    [[nodiscard]] SyncCommandType type() const noexcept { return m_type; }
    // Always a JSON object.
    [[nodiscard]] const Json& payload() const noexcept { return m_payload; }

    // The wire form, members in this order: "command_id", "created_at" (UTC, ISO 8601 with
    // milliseconds and "Z"), "target_type" ("character"), "target_id", "base_version", "type" (the
    // wire name), "payload".
    [[nodiscard]] Json toJson() const;

    // Reads the wire form: a missing "command_id" is the empty text; "created_at" must be an ISO 8601
    // text (converted to UTC; without an offset it is local time), else FormatFailure; the integers
    // follow the lenient rule; an unknown "type" fails with FormatFailure "Unsupported sync command
    // type: " and the value; a "payload" that is not an object is an empty object.
    [[nodiscard]] static SyncCommand fromJson(const Json& json);

    // The wire text of a time: UTC, ISO 8601 with milliseconds and "Z".
    [[nodiscard]] static QString formatTime(const QDateTime& time);
    // An ISO 8601 text as a UTC time; FormatFailure when it is not one.
    [[nodiscard]] static QDateTime parseTime(const QString& text);

    bool operator==(const SyncCommand& other) const = default;

private:
    QString m_commandId;
    QDateTime m_createdAt;
    qint64 m_targetId;
    qint64 m_baseVersion;
    SyncCommandType m_type;
    Json m_payload;
};
