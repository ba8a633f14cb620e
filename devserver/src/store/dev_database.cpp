#include "store/dev_database.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

constexpr int schemaVersion = 3;

constexpr std::string_view schemaV1 = R"sql(
CREATE TABLE users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    tg_nickname TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE access_tokens (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash TEXT NOT NULL UNIQUE,
    device_name TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE characters (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    version INTEGER NOT NULL,
    state TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX characters_by_user ON characters(user_id, id);
CREATE TABLE sync_commands (
    user_id INTEGER NOT NULL,
    command_id TEXT NOT NULL,
    target_id INTEGER NOT NULL,
    type TEXT NOT NULL,
    base_version INTEGER NOT NULL,
    new_version INTEGER NOT NULL,
    client_id TEXT NOT NULL DEFAULT '',
    applied_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, command_id)
);
CREATE TABLE notifications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    type TEXT NOT NULL,
    data TEXT NOT NULL,
    occurred_at INTEGER NOT NULL,
    read_at INTEGER
);
CREATE INDEX notifications_by_user ON notifications(user_id, id);
CREATE TABLE meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// Campaign lobbies. A membership row is the member's access: removing or leaving deletes it. Invitation
// tokens are kept only as hashes. Lobby commands remember the answer of each applied command id, so a
// repeated request answers the same and changes nothing.
constexpr std::string_view schemaV2 = R"sql(
CREATE TABLE lobbies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    telegram_chat_id INTEGER,
    telegram_topic_id INTEGER,
    status TEXT NOT NULL,
    next_game INTEGER,
    version INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE lobby_members (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lobby_id INTEGER NOT NULL REFERENCES lobbies(id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role TEXT NOT NULL,
    status TEXT NOT NULL,
    version INTEGER NOT NULL,
    character_id INTEGER REFERENCES characters(id) ON DELETE SET NULL,
    joined_at INTEGER NOT NULL,
    UNIQUE (lobby_id, user_id)
);
CREATE INDEX lobby_members_by_user ON lobby_members(user_id);
CREATE TABLE lobby_invitations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lobby_id INTEGER NOT NULL REFERENCES lobbies(id) ON DELETE CASCADE,
    role TEXT NOT NULL,
    token_hash TEXT NOT NULL UNIQUE,
    max_uses INTEGER,
    used_count INTEGER NOT NULL DEFAULT 0,
    expires_at INTEGER,
    revoked_at INTEGER,
    version INTEGER NOT NULL,
    created_by INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX lobby_invitations_by_lobby ON lobby_invitations(lobby_id, id);
CREATE TABLE lobby_commands (
    user_id INTEGER NOT NULL,
    command_id TEXT NOT NULL,
    request TEXT NOT NULL,
    answer TEXT NOT NULL,
    applied_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, command_id)
);
)sql";

// The change history of each character: every accepted sync command, freeform edit and level-up,
// with the versions around it, the device it came from and the fields it changed (a JSON list of
// {"field", "from", "to"}). Rows go with their character. A data folder of an older server keeps
// the accepted commands it remembers: they become history entries whose payload and changes were
// never recorded. The step can run again over a folder that has the table (a schema number set back
// by hand) without failing or copying a command twice.
constexpr std::string_view schemaV3 = R"sql(
CREATE TABLE IF NOT EXISTS character_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    character_id INTEGER NOT NULL REFERENCES characters(id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL,
    type TEXT NOT NULL,
    command_id TEXT,
    payload TEXT NOT NULL,
    changes TEXT NOT NULL,
    client_id TEXT NOT NULL DEFAULT '',
    device_name TEXT NOT NULL DEFAULT '',
    version_before INTEGER NOT NULL,
    version_after INTEGER NOT NULL,
    occurred_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS character_history_by_character ON character_history(character_id, id);
INSERT INTO character_history (character_id, user_id, type, command_id, payload, changes, client_id, device_name,
                               version_before, version_after, occurred_at)
SELECT s.target_id, s.user_id, s.type, s.command_id, '{}', '[]', s.client_id, '', s.base_version, s.new_version,
       s.applied_at
FROM sync_commands s JOIN characters c ON c.id = s.target_id AND c.user_id = s.user_id
WHERE NOT EXISTS (SELECT 1 FROM character_history h WHERE h.user_id = s.user_id AND h.command_id = s.command_id)
ORDER BY s.applied_at, s.rowid;
)sql";

} // namespace

DevDatabase::DevDatabase(const std::filesystem::path& file)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.string().c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + file.string() + ": " + message);
    }
    auto guard = lock();
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA busy_timeout = 5000");
    migrate();
}

DevDatabase::~DevDatabase()
{
    sqlite3_close(m_db);
}

std::unique_lock<std::mutex> DevDatabase::lock()
{
    return std::unique_lock<std::mutex>(m_mutex);
}

void DevDatabase::exec(std::string_view sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sqlite exec: " + message);
    }
}

DevStatement DevDatabase::prepare(std::string_view sql)
{
    return DevStatement(m_db, sql);
}

std::int64_t DevDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void DevDatabase::migrate()
{
    auto query = prepare("PRAGMA user_version");
    query.step();
    const auto current = query.integer(0);
    if (current > schemaVersion) {
        throw std::runtime_error("the database was written by a newer emberhall-devserver (schema " +
                                 std::to_string(current) + ")");
    }
    if (current < schemaVersion) {
        exec("BEGIN");
        try {
            // Each step brings the schema one version further, so a database of an older server
            // keeps its data and gains the new tables.
            if (current < 1) {
                exec(schemaV1);
            }
            if (current < 2) {
                exec(schemaV2);
            }
            if (current < 3) {
                exec(schemaV3);
            }
            exec("PRAGMA user_version = " + std::to_string(schemaVersion));
            exec("COMMIT");
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }
}
