#pragma once

#include "store/dev_statement.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

struct sqlite3;

// The server's one SQLite connection. HTTP worker threads share it through `lock()`: whoever holds
// the lock may prepare and run statements, so a read-check-write sequence (a version check and the
// change it guards) is atomic with respect to every other request.
class DevDatabase {
public:
    // Opens (creating when needed) the file and brings its schema up to date.
    explicit DevDatabase(const std::filesystem::path& file);
    ~DevDatabase();
    DevDatabase(const DevDatabase&) = delete;
    DevDatabase& operator=(const DevDatabase&) = delete;

    [[nodiscard]] std::unique_lock<std::mutex> lock();

    // The methods below require the lock to be held by the caller.
    void exec(std::string_view sql);
    [[nodiscard]] DevStatement prepare(std::string_view sql);
    [[nodiscard]] std::int64_t lastInsertId() const;

private:
    void migrate();

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};
