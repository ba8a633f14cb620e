/*
 * Gives the queue's columns typed names for use in statements, and declares the conversion between
 * a Row and the table's values. The column constants serve conditions, assignments and ordering,
 * while info(), values() and read() work by column position.
 */
#pragma once

#include "core/storage/pending_sync_command.h"
#include "core/storage/sql_row.h"
#include "core/storage/table_column.h"
#include "core/storage/table_info.h"

#include <QVariantList>

// The table `pending_sync_commands`: the offline command queue.
class PendingSyncCommandsTable {
public:
    using Row = PendingSyncCommand;

    // These names repeat the spelling in info() as plain text, so a renamed column must be changed
    // in both places.
    static inline const TableColumn<QString> commandId{"command_id"};
    static inline const TableColumn<QDateTime> createdAt{"created_at"};
    static inline const TableColumn<qint64> targetId{"target_id"};
    static inline const TableColumn<qint64> baseVersion{"base_version"};
    static inline const TableColumn<QString> type{"type"};
    static inline const TableColumn<QString> payloadJson{"payload_json"};
    static inline const TableColumn<QString> status{"status"};
    static inline const TableColumn<qint64> attemptCount{"attempt_count"};
    // Nullable columns carry the plain value type here; only the Row fields are optional.
    static inline const TableColumn<QDateTime> lastAttemptAt{"last_attempt_at"};
    static inline const TableColumn<QString> errorCode{"error_code"};
    static inline const TableColumn<QString> errorMessage{"error_message"};
    static inline const TableColumn<qint64> serverVersion{"server_version"};
    static inline const TableColumn<QDateTime> insertedAt{"inserted_at"};
    // SQLite's implicit row id: the order in which rows were inserted, for ties of the time columns.
    static inline const TableColumn<qint64> insertionOrder{"rowid"};

    [[nodiscard]] static const TableInfo& info();
    [[nodiscard]] static QVariantList values(const Row& row);
    // Expects command_id at index 0 and the other columns in info()'s order; rowid is not among
    // them.
    [[nodiscard]] static Row read(const SqlRow& columns);
};
