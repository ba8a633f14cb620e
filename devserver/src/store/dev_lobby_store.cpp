/*
 * Maps lobbies, memberships, invitations and remembered commands between their tables and plain
 * row structs. Queries for one kind of row share a column list, and one reader turns the result
 * into a struct by column position, so list and reader must change together. Lookups answer
 * nullopt for a missing row and leave the meaning of that to the caller. Updates raise the version
 * in SQL from the stored value, so a struct read earlier keeps its old number until it is read
 * again. Permission, expiry and use limits are not judged here; the rows only carry the data for
 * it.
 */
#include "store/dev_lobby_store.h"

#include "rules/dev_character_sheet.h"
#include "store/dev_database.h"

using namespace devjson;

namespace {

// The `l.` prefix keeps id, status and version unambiguous when lobby_members is joined, so each
// query using this list must alias lobbies as `l`.
constexpr const char* lobbyColumns =
    "l.id, l.name, l.description, l.telegram_chat_id, l.telegram_topic_id, l.status, l.next_game, l.version";

// The LEFT JOIN keeps members who have no active character; their last two columns are NULL. The
// text ends in a space because callers append their WHERE directly.
constexpr const char* memberSelect =
    "SELECT m.id, m.lobby_id, m.user_id, u.name, m.role, m.status, m.version, m.character_id, c.state, c.version "
    "FROM lobby_members m JOIN users u ON u.id = m.user_id LEFT JOIN characters c ON c.id = m.character_id ";

// token_hash is left out, so the hash does not travel in the rows handed to callers.
constexpr const char* invitationColumns = "id, lobby_id, role, max_uses, used_count, expires_at, revoked_at, version";

// Keeps NULL apart from a stored 0, which plain integer reading into a default of 0 would blur.
std::optional<std::int64_t> optionalInteger(const DevStatement& statement, int column)
{
    return statement.isNull(column) ? std::nullopt : std::optional(statement.integer(column));
}

// The writing counterpart of `optionalInteger`: an empty optional becomes NULL, so a value
// survives a save and a read unchanged.
void bindOptional(DevStatement& statement, int index, const std::optional<std::int64_t>& value)
{
    if (value) {
        statement.bindInt(index, *value);
    } else {
        statement.bindNull(index);
    }
}

DevLobbyRow readLobby(const DevStatement& statement)
{
    DevLobbyRow row;
    row.id = statement.integer(0);
    row.name = statement.text(1);
    // NULL stays an empty optional, while a stored empty description stays an empty string.
    if (!statement.isNull(2)) {
        row.description = statement.text(2);
    }
    row.telegramChatId = optionalInteger(statement, 3);
    row.telegramTopicId = optionalInteger(statement, 4);
    row.status = statement.text(5);
    row.nextGame = optionalInteger(statement, 6);
    row.version = statement.integer(7);
    return row;
}

// Without an active character the name stays empty and the character version 0, so characterId is
// the field to test.
DevLobbyMemberRow readMember(const DevStatement& statement)
{
    DevLobbyMemberRow row;
    row.id = statement.integer(0);
    row.lobbyId = statement.integer(1);
    row.userId = statement.integer(2);
    row.userName = statement.text(3);
    row.role = statement.text(4);
    row.status = statement.text(5);
    row.version = statement.integer(6);
    row.characterId = optionalInteger(statement, 7);
    // A set character_id has its characters row, since the foreign key clears the column when the
    // character is deleted; columns 8 and 9 can then be read without a NULL check.
    if (row.characterId) {
        // The name lives inside the state JSON, so the whole state is parsed for it. Text that
        // does not parse to an object gives an empty name instead of an exception.
        const Json state = Json::parse(statement.text(8), nullptr, false);
        row.characterName = state.is_object() ? DevCharacterSheet::name(state) : std::string();
        row.characterVersion = statement.integer(9);
    }
    return row;
}

DevLobbyInvitationRow readInvitation(const DevStatement& statement)
{
    DevLobbyInvitationRow row;
    row.id = statement.integer(0);
    row.lobbyId = statement.integer(1);
    row.role = statement.text(2);
    row.maxUses = optionalInteger(statement, 3);
    row.usedCount = statement.integer(4);
    row.expiresAt = optionalInteger(statement, 5);
    row.revokedAt = optionalInteger(statement, 6);
    row.version = statement.integer(7);
    return row;
}

} // namespace

DevLobbyStore::DevLobbyStore(DevDatabase& database)
    : m_database(database)
{
}

// The id and version in `lobby` are ignored: SQLite assigns the id and the SQL sets version 1.
// That literal takes no placeholder, so created_at and updated_at are parameters 7 and 8. No
// membership is created here; that takes a separate `addMember`.
std::int64_t DevLobbyStore::createLobby(const DevLobbyRow& lobby)
{
    const auto now = nowSeconds();
    auto statement = m_database.prepare(
        "INSERT INTO lobbies (name, description, telegram_chat_id, telegram_topic_id, status, next_game, version, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)");
    statement.bindText(1, lobby.name);
    if (lobby.description) {
        statement.bindText(2, *lobby.description);
    } else {
        statement.bindNull(2);
    }
    bindOptional(statement, 3, lobby.telegramChatId);
    bindOptional(statement, 4, lobby.telegramTopicId);
    statement.bindText(5, lobby.status);
    bindOptional(statement, 6, lobby.nextGame);
    statement.bindInt(7, now).bindInt(8, now);
    statement.run();
    return m_database.lastInsertId();
}

std::optional<DevLobbyRow> DevLobbyStore::findLobby(std::int64_t id)
{
    auto statement = m_database.prepare(std::string("SELECT ") + lobbyColumns + " FROM lobbies l WHERE l.id = ?");
    statement.bindInt(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readLobby(statement);
}

// Overwrites all the listed columns, so start from a row of `findLobby` and change only what
// should differ; a field left at its default would replace the stored value. lobby.version is
// neither compared nor written. An unknown id changes nothing.
void DevLobbyStore::saveLobby(const DevLobbyRow& lobby)
{
    auto statement = m_database.prepare(
        "UPDATE lobbies SET name = ?, description = ?, telegram_chat_id = ?, telegram_topic_id = ?, status = ?, "
        "next_game = ?, version = version + 1, updated_at = ? WHERE id = ?");
    statement.bindText(1, lobby.name);
    if (lobby.description) {
        statement.bindText(2, *lobby.description);
    } else {
        statement.bindNull(2);
    }
    bindOptional(statement, 3, lobby.telegramChatId);
    bindOptional(statement, 4, lobby.telegramTopicId);
    statement.bindText(5, lobby.status);
    bindOptional(statement, 6, lobby.nextGame);
    statement.bindInt(7, nowSeconds()).bindInt(8, lobby.id);
    statement.run();
}

// For changes that leave the lobby's own columns alone: the member and invitation methods below do
// not touch the lobbies table, so its version moves only if this is called as well.
void DevLobbyStore::raiseLobbyVersion(std::int64_t id)
{
    m_database.prepare("UPDATE lobbies SET version = version + 1, updated_at = ? WHERE id = ?")
        .bindInt(1, nowSeconds())
        .bindInt(2, id)
        .run();
}

std::vector<DevLobbyRow> DevLobbyStore::lobbiesOf(std::int64_t userId)
{
    // The order is that of membership ids. A user who left and joined again has a new membership
    // row, so that lobby moves to the end. UNIQUE (lobby_id, user_id) keeps a lobby from appearing
    // twice.
    auto statement = m_database.prepare(std::string("SELECT ") + lobbyColumns +
                                        " FROM lobbies l JOIN lobby_members m ON m.lobby_id = l.id "
                                        "WHERE m.user_id = ? ORDER BY m.id");
    statement.bindInt(1, userId);
    std::vector<DevLobbyRow> rows;
    while (statement.step()) {
        rows.push_back(readLobby(statement));
    }
    return rows;
}

// The table allows one membership per user and lobby, so a second insert violates its UNIQUE
// constraint; `memberOfUser` tells beforehand. character_id is not listed and therefore starts as
// NULL.
std::int64_t DevLobbyStore::addMember(std::int64_t lobbyId, std::int64_t userId, const std::string& role)
{
    m_database
        .prepare("INSERT INTO lobby_members (lobby_id, user_id, role, status, version, joined_at) "
                 "VALUES (?, ?, ?, 'active', 1, ?)")
        .bindInt(1, lobbyId)
        .bindInt(2, userId)
        .bindText(3, role)
        .bindInt(4, nowSeconds())
        .run();
    return m_database.lastInsertId();
}

std::vector<DevLobbyMemberRow> DevLobbyStore::members(std::int64_t lobbyId)
{
    // The CASE gives each role a rank and the id breaks ties: observer 4, player 7 and master 9
    // come out as 9, 7, 4. A role other than master or player ranks with the observers.
    auto statement = m_database.prepare(
        std::string(memberSelect) +
        "WHERE m.lobby_id = ? ORDER BY CASE m.role WHEN 'master' THEN 0 WHEN 'player' THEN 1 ELSE 2 END, m.id");
    statement.bindInt(1, lobbyId);
    std::vector<DevLobbyMemberRow> rows;
    while (statement.step()) {
        rows.push_back(readMember(statement));
    }
    return rows;
}

std::optional<DevLobbyMemberRow> DevLobbyStore::memberOfUser(std::int64_t lobbyId, std::int64_t userId)
{
    auto statement = m_database.prepare(std::string(memberSelect) + "WHERE m.lobby_id = ? AND m.user_id = ?");
    statement.bindInt(1, lobbyId).bindInt(2, userId);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readMember(statement);
}

std::optional<DevLobbyMemberRow> DevLobbyStore::member(std::int64_t lobbyId, std::int64_t memberId)
{
    // The lobby is part of the condition, so a member id from another lobby is answered as
    // missing.
    auto statement = m_database.prepare(std::string(memberSelect) + "WHERE m.lobby_id = ? AND m.id = ?");
    statement.bindInt(1, lobbyId).bindInt(2, memberId);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readMember(statement);
}

// The role is bound twice because each `?` is a parameter of its own: one sets the column, the
// other decides about the character. A player with character 12 who becomes an observer gets NULL,
// and a later return to player does not bring 12 back.
void DevLobbyStore::setRole(std::int64_t memberId, const std::string& role)
{
    m_database
        .prepare("UPDATE lobby_members SET role = ?, version = version + 1, "
                 "character_id = CASE WHEN ? = 'player' THEN character_id ELSE NULL END WHERE id = ?")
        .bindText(1, role)
        .bindText(2, role)
        .bindInt(3, memberId)
        .run();
}

// nullopt takes the active character away. The foreign key only asks that the character exists;
// whether it belongs to this member is for the caller to establish first.
void DevLobbyStore::setCharacter(std::int64_t memberId, std::optional<std::int64_t> characterId)
{
    auto statement =
        m_database.prepare("UPDATE lobby_members SET character_id = ?, version = version + 1 WHERE id = ?");
    bindOptional(statement, 1, characterId);
    statement.bindInt(2, memberId);
    statement.run();
}

void DevLobbyStore::removeMember(std::int64_t memberId)
{
    // Only the membership goes; the user and the character remain.
    m_database.prepare("DELETE FROM lobby_members WHERE id = ?").bindInt(1, memberId).run();
}

// The literals for used_count and version take no placeholder, so expires_at is parameter 5 and
// created_by 6. revoked_at is not listed and starts as NULL, meaning not revoked. An empty maxUses
// or expiresAt is stored as NULL too.
std::int64_t DevLobbyStore::createInvitation(std::int64_t lobbyId, const std::string& role,
                                             const std::string& tokenHash, std::optional<std::int64_t> maxUses,
                                             std::optional<std::int64_t> expiresAt, std::int64_t createdBy)
{
    auto statement = m_database.prepare(
        "INSERT INTO lobby_invitations (lobby_id, role, token_hash, max_uses, used_count, expires_at, version, "
        "created_by, created_at) VALUES (?, ?, ?, ?, 0, ?, 1, ?, ?)");
    statement.bindInt(1, lobbyId).bindText(2, role).bindText(3, tokenHash);
    bindOptional(statement, 4, maxUses);
    bindOptional(statement, 5, expiresAt);
    statement.bindInt(6, createdBy).bindInt(7, nowSeconds());
    statement.run();
    return m_database.lastInsertId();
}

std::vector<DevLobbyInvitationRow> DevLobbyStore::invitations(std::int64_t lobbyId)
{
    // Newest first, with revoked, expired and used-up invitations included.
    auto statement = m_database.prepare(std::string("SELECT ") + invitationColumns +
                                        " FROM lobby_invitations WHERE lobby_id = ? ORDER BY id DESC");
    statement.bindInt(1, lobbyId);
    std::vector<DevLobbyInvitationRow> rows;
    while (statement.step()) {
        rows.push_back(readInvitation(statement));
    }
    return rows;
}

std::optional<DevLobbyInvitationRow> DevLobbyStore::invitation(std::int64_t lobbyId, std::int64_t id)
{
    auto statement = m_database.prepare(std::string("SELECT ") + invitationColumns +
                                        " FROM lobby_invitations WHERE lobby_id = ? AND id = ?");
    statement.bindInt(1, lobbyId).bindInt(2, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readInvitation(statement);
}

// The lobby is not known yet when someone arrives with a token; the row's lobbyId names it.
// token_hash is UNIQUE, so at most one row matches. A revoked or expired invitation is found as
// well, so check revokedAt, expiresAt and the use count before accepting it.
std::optional<DevLobbyInvitationRow> DevLobbyStore::invitationByTokenHash(const std::string& tokenHash)
{
    auto statement =
        m_database.prepare(std::string("SELECT ") + invitationColumns + " FROM lobby_invitations WHERE token_hash = ?");
    statement.bindText(1, tokenHash);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readInvitation(statement);
}

// The caller supplies the time. A second call would replace the first revocation time and raise
// the version again.
void DevLobbyStore::revokeInvitation(std::int64_t id, std::int64_t at)
{
    m_database.prepare("UPDATE lobby_invitations SET revoked_at = ?, version = version + 1 WHERE id = ?")
        .bindInt(1, at)
        .bindInt(2, id)
        .run();
}

// Counts one use without looking at max_uses: with a limit of 3, a count of 2 becomes 3 and the
// next use has to be refused by the caller. Do that check and this call under one hold of the
// lock.
void DevLobbyStore::useInvitation(std::int64_t id)
{
    m_database.prepare("UPDATE lobby_invitations SET used_count = used_count + 1, version = version + 1 WHERE id = ?")
        .bindInt(1, id)
        .run();
}

// The key is user and command id together, so two users may use the same id without meeting.
// nullopt means the command has not been applied; the stored request lets the caller notice an id
// reused for something else.
std::optional<DevLobbyCommandRow> DevLobbyStore::command(std::int64_t userId, const std::string& commandId)
{
    auto statement =
        m_database.prepare("SELECT request, answer FROM lobby_commands WHERE user_id = ? AND command_id = ?");
    statement.bindInt(1, userId).bindText(2, commandId);
    if (!statement.step()) {
        return std::nullopt;
    }
    Json answer = Json::parse(statement.text(1), nullptr, false);
    // An unreadable answer becomes `{}` but the row is still returned, so the command counts as
    // applied and is not run again.
    if (answer.is_discarded()) {
        answer = Json::object();
    }
    return DevLobbyCommandRow{statement.text(0), std::move(answer)};
}

// Belongs in the transaction of the change it answers: otherwise a failure between the two could
// leave a change that a repeated request applies again. The primary key refuses a second record
// for the same user and id, so look it up with `command` first.
void DevLobbyStore::recordCommand(std::int64_t userId, const std::string& commandId, const std::string& request,
                                  const Json& answer)
{
    m_database
        .prepare("INSERT INTO lobby_commands (user_id, command_id, request, answer, applied_at) VALUES (?, ?, ?, ?, ?)")
        .bindInt(1, userId)
        .bindText(2, commandId)
        .bindText(3, request)
        .bindText(4, dumpJson(answer))
        .bindInt(5, nowSeconds())
        .run();
}
