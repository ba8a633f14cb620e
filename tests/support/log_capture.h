#pragma once

#include "await_task.h"
#include "core/logging/app_log_controller.h"

#include <QStringList>

#include <optional>

namespace testsupport {

// The messages of the log feed after pending appends are handled, seed lines left out, optionally
// only those of one kind or starting with `prefix`.
inline QStringList logMessages(const AppLogController& log, std::optional<AppLogKind> kind = std::nullopt,
                               const QString& prefix = {})
{
    drainEvents();
    QStringList messages;
    for (const auto& entry : log.state()) {
        if (entry.id.startsWith(QStringLiteral("seed-"))) {
            continue;
        }
        if ((kind && entry.kind != *kind) || !entry.message.startsWith(prefix)) {
            continue;
        }
        messages.append(entry.message);
    }
    return messages;
}

} // namespace testsupport
