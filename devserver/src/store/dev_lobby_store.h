#pragma once

#include "dev_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DevDatabase;

// A lobby as stored; times in seconds since the epoch.
struct DevLobbyRow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> telegramChatId;
    std::optional<std::int64_t> telegramTopicId;
    std::string status;
    std::optional<std::int64_t> nextGame;
    std::int64_t version = 0;
};

// A membership with the member's name and active character (name and version) joined in.
struct DevLobbyMemberRow {
    std::int64_t id = 0;
    std::int64_t lobbyId = 0;
    std::int64_t userId = 0;
    std::string userName;
    std::string role;
    std::string status;
    std::int64_t version = 0;
    std::optional<std::int64_t> characterId;
    std::string characterName;
    std::int64_t characterVersion = 0;
};

struct DevLobbyInvitationRow {
    std::int64_t id = 0;
    std::int64_t lobbyId = 0;
    std::string role;
    std::optional<std::int64_t> maxUses;
    std::int64_t usedCount = 0;
    std::optional<std::int64_t> expiresAt;
    std::optional<std::int64_t> revokedAt;
    std::int64_t version = 0;
};

// An applied lobby command: what it was (method and path) and the answer it got.
struct DevLobbyCommandRow {
    std::string request;
    Json answer;
};

// Lobbies, their memberships, invitations and the applied command ids. Every method expects the
// database lock to be held by the caller; the service wraps each change in one transaction.
class DevLobbyStore {
public:
    explicit DevLobbyStore(DevDatabase& database);

    // A new lobby at version 1.
    [[nodiscard]] std::int64_t createLobby(const DevLobbyRow& lobby);
    [[nodiscard]] std::optional<DevLobbyRow> findLobby(std::int64_t id);
    // Writes name, description, chat ids, status and next game with the version raised by one.
    void saveLobby(const DevLobbyRow& lobby);
    void raiseLobbyVersion(std::int64_t id);
    // Lobbies the user is a member of, in the order joined.
    [[nodiscard]] std::vector<DevLobbyRow> lobbiesOf(std::int64_t userId);

    // A new membership at version 1, without a character.
    [[nodiscard]] std::int64_t addMember(std::int64_t lobbyId, std::int64_t userId, const std::string& role);
    // The master first, then players and observers, each in the order they joined.
    [[nodiscard]] std::vector<DevLobbyMemberRow> members(std::int64_t lobbyId);
    [[nodiscard]] std::optional<DevLobbyMemberRow> memberOfUser(std::int64_t lobbyId, std::int64_t userId);
    [[nodiscard]] std::optional<DevLobbyMemberRow> member(std::int64_t lobbyId, std::int64_t memberId);
    // Each raises the membership's version by one; a role other than "player" drops the character.
    void setRole(std::int64_t memberId, const std::string& role);
    void setCharacter(std::int64_t memberId, std::optional<std::int64_t> characterId);
    void removeMember(std::int64_t memberId);

    [[nodiscard]] std::int64_t createInvitation(std::int64_t lobbyId, const std::string& role,
                                                const std::string& tokenHash, std::optional<std::int64_t> maxUses,
                                                std::optional<std::int64_t> expiresAt, std::int64_t createdBy);
    [[nodiscard]] std::vector<DevLobbyInvitationRow> invitations(std::int64_t lobbyId);
    [[nodiscard]] std::optional<DevLobbyInvitationRow> invitation(std::int64_t lobbyId, std::int64_t id);
    [[nodiscard]] std::optional<DevLobbyInvitationRow> invitationByTokenHash(const std::string& tokenHash);
    // Each raises the invitation's version by one.
    void revokeInvitation(std::int64_t id, std::int64_t at);
    void useInvitation(std::int64_t id);

    [[nodiscard]] std::optional<DevLobbyCommandRow> command(std::int64_t userId, const std::string& commandId);
    void recordCommand(std::int64_t userId, const std::string& commandId, const std::string& request,
                       const Json& answer);

private:
    DevDatabase& m_database;
};
