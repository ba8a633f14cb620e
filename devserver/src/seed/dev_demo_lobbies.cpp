/*
 * Creates two linked lobbies for the demo accounts, with members, a planned game and an
 * invitation, in one transaction. The accounts have to be in the user table first, since they are
 * looked up by email, and a player's characters too, since one of them is chosen. A row in the
 * meta table stops later calls.
 */
#include "seed/dev_demo_lobbies.h"

#include "services/dev_auth_service.h"
#include "services/dev_lobby_service.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_lobby_store.h"
#include "store/dev_transaction.h"
#include "store/dev_user_store.h"

using namespace devjson;

namespace {

constexpr std::int64_t day = 24 * 3600;

bool flagSet(DevDatabase& database)
{
    // Only the presence of the row counts; its value is not read.
    return database.prepare("SELECT value FROM meta WHERE key = 'demo_lobbies_seeded'").step();
}

bool anyLobby(DevDatabase& database)
{
    return database.prepare("SELECT 1 FROM lobbies LIMIT 1").step();
}

DevLobbyRow lobby(const char* name, const char* description)
{
    DevLobbyRow row;
    row.name = name;
    row.description = description;
    row.status = "active";
    return row;
}

} // namespace

DevDemoLobbies::DevDemoLobbies(DevDatabase& database)
    : m_database(database)
{
}

void DevDemoLobbies::seedOnce(const std::vector<DevDemoAccount>& accounts)
{
    if (flagSet(m_database)) {
        return;
    }
    DevTransaction transaction(m_database);
    DevUserStore users(m_database);
    std::vector<DevUser> found;
    for (const auto& account : accounts) {
        // Accounts missing from the database are passed over, so the roles below go by position
        // among those found.
        if (auto user = users.findByEmail(DevAuthService::normalizedEmail(account.email))) {
            found.push_back(std::move(*user));
        }
    }
    // Lobby ids 1 and 2 are what the seeded notifications name; a table that already holds
    // lobbies (created through the API) is left alone.
    if (!found.empty() && !anyLobby(m_database)) {
        DevLobbyStore store(m_database);
        // With a single account found, that one is the master and the lobbies have no players.
        const auto& master = found.size() >= 2 ? found[1] : found[0];
        DevLobbyRow shadows =
            lobby("Тени над Элморой", "Кампания в портовом городе Элмора: пропавшие корабли, культ под маяком и "
                                      "долги гильдии воров.");
        shadows.telegramChatId = -1001234567890;
        // The next game at a whole hour three days ahead.
        shadows.nextGame = (nowSeconds() + 3 * day) / 3600 * 3600;
        // Created first so that it gets the lower id in a new table.
        const auto shadowsId = store.createLobby(shadows);
        const auto barrowsId = store.createLobby(
            lobby("Курганы Северной марки", "Разведка древних курганов на границе. Играем раз в две недели."));
        static_cast<void>(store.addMember(shadowsId, master.id, "master"));
        static_cast<void>(store.addMember(barrowsId, master.id, "master"));
        // Stays false while players have no completed character, so the choice passes on to the
        // next player.
        bool chosen = false;
        for (const auto& user : found) {
            if (user.id == master.id) {
                continue;
            }
            const auto shadowsMember = store.addMember(shadowsId, user.id, "player");
            static_cast<void>(store.addMember(barrowsId, user.id, "player"));
            if (chosen) {
                continue;
            }
            for (const auto& character : DevCharacterStore(m_database).listForUser(user.id)) {
                if (character.state.value("status", std::string()) == "completed") {
                    store.setCharacter(shadowsMember, character.id);
                    chosen = true;
                    break;
                }
            }
        }
        // An open invitation whose code nobody knows: a code is shown only when it is made.
        static_cast<void>(store.createInvitation(
            barrowsId, "player", DevLobbyService::invitationTokenHash(DevLobbyService::newInvitationToken()), 3,
            nowSeconds() + 14 * day, master.id));
    }
    // Written even when no lobby was created, so a database that had lobbies or none of the
    // accounts is not tried again.
    m_database.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('demo_lobbies_seeded', '1')");
    transaction.commit();
}
