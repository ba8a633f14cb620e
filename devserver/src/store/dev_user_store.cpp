/*
 * Stores accounts and the token hashes that lead to them. The lookups by email, id and token hash
 * select the same leading columns and build the user through readUser, and a missing row gives
 * nullopt. Passwords and tokens arrive here already hashed; this code only stores and compares the
 * values it is given.
 */
#include "store/dev_user_store.h"

#include "store/dev_database.h"

using namespace devjson;

namespace {

// The u. prefix is needed in the token lookup: access_tokens has a created_at too, and the bare
// name would be ambiguous in the join. readUser relies on this order.
constexpr const char* userColumns = "u.id, u.name, u.email, u.password_hash, u.tg_nickname, u.created_at";

DevUser readUser(const DevStatement& statement)
{
    // deviceName stays empty here, since only the token lookup selects it.
    DevUser user;
    user.id = statement.integer(0);
    user.name = statement.text(1);
    user.email = statement.text(2);
    user.passwordHash = statement.text(3);
    user.tgNickname = statement.text(4);
    user.createdAt = statement.integer(5);
    return user;
}

} // namespace

DevUserStore::DevUserStore(DevDatabase& database)
    : m_database(database)
{
}

std::int64_t DevUserStore::create(const std::string& name, const std::string& email, const std::string& passwordHash,
                                  const std::string& tgNickname)
{
    m_database.prepare("INSERT INTO users (name, email, password_hash, tg_nickname, created_at) VALUES (?, ?, ?, ?, ?)")
        .bindText(1, name)
        .bindText(2, email)
        .bindText(3, passwordHash)
        .bindText(4, tgNickname)
        .bindInt(5, nowSeconds())
        .run();
    // Must be read before another insert runs, or it would give that row's id.
    return m_database.lastInsertId();
}

std::optional<DevUser> DevUserStore::findOne(const char* sql, const std::string& key)
{
    // The SQL must select userColumns first and have one text parameter.
    auto statement = m_database.prepare(sql);
    statement.bindText(1, key);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readUser(statement);
}

std::optional<DevUser> DevUserStore::findByEmail(const std::string& email)
{
    static const std::string sql = std::string("SELECT ") + userColumns + " FROM users u WHERE u.email = ?";
    return findOne(sql.c_str(), email);
}

std::optional<DevUser> DevUserStore::findById(std::int64_t id)
{
    static const std::string sql = std::string("SELECT ") + userColumns + " FROM users u WHERE u.id = ?";
    auto statement = m_database.prepare(sql);
    statement.bindInt(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readUser(statement);
}

void DevUserStore::addToken(std::int64_t userId, const std::string& tokenHash, const std::string& deviceName)
{
    m_database.prepare("INSERT INTO access_tokens (user_id, token_hash, device_name, created_at) VALUES (?, ?, ?, ?)")
        .bindInt(1, userId)
        .bindText(2, tokenHash)
        .bindText(3, deviceName)
        .bindInt(4, nowSeconds())
        .run();
}

std::optional<DevUser> DevUserStore::findByTokenHash(const std::string& tokenHash)
{
    // The device name follows the six shared columns, so it is column 6. The inner join means that
    // a token without a matching user row finds nothing.
    static const std::string sql = std::string("SELECT ") + userColumns +
                                   ", t.device_name FROM access_tokens t JOIN users u ON u.id = t.user_id "
                                   "WHERE t.token_hash = ?";
    auto statement = m_database.prepare(sql);
    statement.bindText(1, tokenHash);
    if (!statement.step()) {
        return std::nullopt;
    }
    DevUser user = readUser(statement);
    user.deviceName = statement.text(6);
    return user;
}

bool DevUserStore::revokeToken(const std::string& tokenHash)
{
    m_database.prepare("DELETE FROM access_tokens WHERE token_hash = ?").bindText(1, tokenHash).run();
    // changes() reports the rows touched by the latest INSERT, UPDATE or DELETE on the connection,
    // so no other write may come between these two statements. An unknown hash deletes 0 rows and
    // gives false.
    auto changes = m_database.prepare("SELECT changes()");
    changes.step();
    return changes.integer(0) > 0;
}
