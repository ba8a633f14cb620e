#pragma once

#include "dev_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DevDatabase;
class DevLobbyStore;
struct DevLobbyRow;

// The campaign lobbies of one user. A lobby has one master and any number of players and
// observers; only a member sees it (another user's lobby answers 404 like a missing one), and a
// member without the right to a change answers 403. Changes carry the versions the client last saw
// ("expected_version" of the lobby, of a membership or of an invitation): a stale one is refused
// with 422 and a "..._VERSION_MISMATCH" code, the way the client reads a refused date. Requests
// with a "command_id" are applied once: the same id again answers what the first answer was and
// changes nothing.
class DevLobbyService {
public:
    explicit DevLobbyService(DevDatabase& database);

    [[nodiscard]] Json list(std::int64_t userId);
    [[nodiscard]] Json detail(std::int64_t userId, std::int64_t lobbyId);
    [[nodiscard]] Json create(std::int64_t userId, const Json& body);
    [[nodiscard]] Json update(std::int64_t userId, std::int64_t lobbyId, const Json& body);
    // Sets the next game and tells every other member with a "lobby_game_scheduled" notification.
    [[nodiscard]] Json scheduleGame(std::int64_t userId, std::int64_t lobbyId, const Json& body);
    // A player's own completed character becomes the active one (null clears it).
    [[nodiscard]] Json selectCharacter(std::int64_t userId, std::int64_t lobbyId, const Json& body);
    [[nodiscard]] Json leave(std::int64_t userId, std::int64_t lobbyId, const Json& body);
    [[nodiscard]] Json transferMaster(std::int64_t userId, std::int64_t lobbyId, std::int64_t memberId,
                                      const Json& body);
    [[nodiscard]] Json removeMember(std::int64_t userId, std::int64_t lobbyId, std::int64_t memberId, const Json& body);
    [[nodiscard]] Json changeRole(std::int64_t userId, std::int64_t lobbyId, std::int64_t memberId, const Json& body);
    [[nodiscard]] Json invitations(std::int64_t userId, std::int64_t lobbyId);
    // The answer carries the clear token; the server keeps only its hash, so no later answer can.
    [[nodiscard]] Json createInvitation(std::int64_t userId, std::int64_t lobbyId, const Json& body);
    [[nodiscard]] Json revokeInvitation(std::int64_t userId, std::int64_t lobbyId, std::int64_t invitationId,
                                        const Json& body);
    [[nodiscard]] Json acceptInvitation(std::int64_t userId, const std::string& token, const Json& body);

    // Invitation tokens: 20 random bytes in lower-case base32 (160 bits); typed codes are compared
    // without regard to case and surrounding spaces.
    [[nodiscard]] static std::string newInvitationToken();
    [[nodiscard]] static std::string invitationTokenHash(std::string_view token);
    // An ISO 8601 date-time with a zone ("Z" or an offset), to seconds since the epoch.
    [[nodiscard]] static std::optional<std::int64_t> parseTime(std::string_view text);

private:
    DevDatabase& m_database;
};
