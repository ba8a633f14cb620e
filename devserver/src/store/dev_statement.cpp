/*
 * Owns one SQLite statement from prepare to finalize: parameters are bound, step or run executes
 * it, and the column getters read the row step last reached. Parameters count from 1 but columns
 * from 0. Errors in preparing, binding and stepping all end in fail, which throws.
 */
#include "store/dev_statement.h"

#include <sqlite3.h>

#include <stdexcept>

DevStatement::DevStatement(sqlite3* db, std::string_view sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        fail("prepare");
    }
}

DevStatement::~DevStatement()
{
    sqlite3_finalize(m_statement);
}

DevStatement::DevStatement(DevStatement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(other.m_statement)
{
    // Leaves one owner of the handle; otherwise both destructors would finalize it. Finalizing
    // null does nothing.
    other.m_statement = nullptr;
}

DevStatement& DevStatement::bindInt(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        fail("bind");
    }
    return *this;
}

DevStatement& DevStatement::bindText(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may point to a temporary that is
    // gone before step runs.
    if (sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail("bind");
    }
    return *this;
}

DevStatement& DevStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK) {
        fail("bind");
    }
    return *this;
}

bool DevStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail("step");
}

void DevStatement::run()
{
    while (step()) {
    }
}

std::int64_t DevStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::string DevStatement::text(int column) const
{
    const auto* data = sqlite3_column_text(m_statement, column);
    // Asked after sqlite3_column_text, which may convert the value, so the size is that of the
    // converted text. A NULL column gives an empty string.
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

bool DevStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void DevStatement::fail(const char* what) const
{
    throw std::runtime_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(m_db));
}
