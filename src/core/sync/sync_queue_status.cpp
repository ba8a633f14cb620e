/*
 * Rows are selected by comparing the stored text with these names, so changing one would orphan
 * existing rows.
 */
#include "core/sync/sync_queue_status.h"

QString syncQueueStatusName(SyncQueueStatus status)
{
    switch (status) {
    case SyncQueueStatus::pending:
        return QStringLiteral("pending");
    case SyncQueueStatus::rejected:
        return QStringLiteral("rejected");
    case SyncQueueStatus::conflict:
        return QStringLiteral("conflict");
    }
    return QStringLiteral("pending");
}
