/*
 * Describes the snapshot table to the templated operations of AppDatabase, which take this class
 * as their Table argument and return its Row type.
 */
#pragma once

#include "core/storage/api_snapshot.h"
#include "core/storage/sql_row.h"
#include "core/storage/table_column.h"
#include "core/storage/table_info.h"

#include <QVariantList>

// The table `api_snapshots`: the last answer body of each cached read.
class ApiSnapshotsTable {
public:
    using Row = ApiSnapshot;

    // Conditions are built from these names, so they must match the columns in info().
    static inline const TableColumn<QString> cacheKey{"cache_key"};
    static inline const TableColumn<QString> payloadJson{"payload_json"};
    static inline const TableColumn<QDateTime> updatedAt{"updated_at"};

    [[nodiscard]] static const TableInfo& info();
    [[nodiscard]] static QVariantList values(const Row& row);
    [[nodiscard]] static Row read(const SqlRow& columns);
};
