/*
 * Reads one conflict leniently: an absent id or reason gets a substitute, while an absent message
 * stays empty, so callers can tell it from a text.
 */
#include "core/sync/sync_conflict.h"

#include "core/sync/sync_wire_text.h"

SyncConflict SyncConflict::fromJson(const Json& json)
{
    SyncConflict conflict;
    conflict.commandId = syncWireText(jsonread::member(json, "command_id")).value_or(QString());
    conflict.reason = syncWireText(jsonread::member(json, "reason")).value_or(QStringLiteral("UNKNOWN"));
    conflict.serverVersion = jsonread::toInt(jsonread::member(json, "server_version"));
    conflict.message = syncWireText(jsonread::member(json, "message"));
    return conflict;
}
