#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement. Values are always bound as parameters, never written into the
// SQL text. Failures throw std::runtime_error with SQLite's message.
class DevStatement {
public:
    DevStatement(sqlite3* db, std::string_view sql);
    ~DevStatement();
    DevStatement(const DevStatement&) = delete;
    DevStatement& operator=(const DevStatement&) = delete;
    DevStatement(DevStatement&& other) noexcept;
    DevStatement& operator=(DevStatement&&) = delete;

    DevStatement& bindInt(int index, std::int64_t value);
    DevStatement& bindText(int index, std::string_view value);
    DevStatement& bindNull(int index);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] bool isNull(int column) const;

private:
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};
