/*
 * Reads one accepted command from JSON, replacing a command_id that yields no text with an empty
 * string instead of failing.
 */
#include "core/sync/sync_accepted_command.h"

#include "core/sync/sync_wire_text.h"

SyncAcceptedCommand SyncAcceptedCommand::fromJson(const Json& json)
{
    SyncAcceptedCommand accepted;
    accepted.commandId = syncWireText(jsonread::member(json, "command_id")).value_or(QString());
    accepted.targetId = jsonread::toInt(jsonread::member(json, "target_id"));
    accepted.newVersion = jsonread::toInt(jsonread::member(json, "new_version"));
    return accepted;
}
