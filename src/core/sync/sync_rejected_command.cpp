/*
 * Builds a refused command from one JSON entry of the push answer; texts are read leniently, so an
 * entry without an id or reason still gives a usable value.
 */
#include "core/sync/sync_rejected_command.h"

#include "core/sync/sync_wire_text.h"

SyncRejectedCommand SyncRejectedCommand::fromJson(const Json& json)
{
    SyncRejectedCommand rejected;
    rejected.commandId = syncWireText(jsonread::member(json, "command_id")).value_or(QString());
    rejected.reason = syncWireText(jsonread::member(json, "reason")).value_or(QStringLiteral("UNKNOWN"));
    rejected.message = syncWireText(jsonread::member(json, "message"));
    const Json& serverVersion = jsonread::member(json, "server_version");
    // Absent and null both end here, so toInt sees only a value that is present.
    if (!serverVersion.is_null()) {
        rejected.serverVersion = jsonread::toInt(serverVersion);
    }
    return rejected;
}
