/*
 * Manages lobbies for their members: settings, the next game, roles, chosen characters and
 * invitations. Methods that touch the database take its lock first, and those that change
 * something pass a lambda to runCommand, which wraps it in one transaction and remembers its
 * answer under an optional command id. Inside the lambdas the checks of access, role, input and
 * version come before the first write, so a refusal has written nothing. Lobby answers are read
 * back from the store after the writes instead of being assembled from the request.
 */
#include "services/dev_lobby_service.h"

#include "rules/dev_character_sheet.h"
#include "services/dev_access_tokens.h"
#include "services/dev_api_error.h"
#include "services/dev_field_errors.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_lobby_store.h"
#include "store/dev_notification_store.h"
#include "store/dev_transaction.h"

#include <sodium.h>

#include <ctime>

using namespace devjson;

namespace {

const char* const lobbyNotFound = "Лобби не найдено.";
const char* const memberNotFound = "Участник не найден.";
const char* const invitationNotFound = "Приглашение не найдено.";
const char* const lobbyChanged = "Лобби изменилось. Обновите его и попробуйте снова.";
const char* const memberChanged = "Участник изменился. Обновите лобби и попробуйте снова.";
const char* const invitationChanged = "Приглашение изменилось. Обновите список и попробуйте снова.";
const char* const masterImmutable = "Роль мастера нельзя изменить или снять: её можно только передать.";

// Both limits are compared with utf8Length of the trimmed text and not with size(), because a
// Cyrillic letter takes two bytes in UTF-8.
constexpr std::size_t maxNameLength = 255;
constexpr std::size_t maxDescriptionLength = 2000;

// Who asks, and the lobby they ask about.
struct Access {
    DevLobbyRow lobby;
    // The asker's own membership: its role decides what they may do, and its version guards
    // changes to that membership.
    DevLobbyMemberRow self;
};

// A lobby the user is not a member of is as absent as a missing one: its existence is not told.
Access access(DevLobbyStore& store, std::int64_t userId, std::int64_t lobbyId)
{
    auto lobby = store.findLobby(lobbyId);
    auto self = lobby ? store.memberOfUser(lobbyId, userId) : std::nullopt;
    if (!lobby || !self) {
        throw DevApiError::notFound(lobbyNotFound);
    }
    return Access{std::move(*lobby), std::move(*self)};
}

// Answers 403 and not 404: whoever got through access() is a member and already knows that the
// lobby exists.
void requireMaster(const Access& access, const char* refusal)
{
    if (access.self.role != "master") {
        throw DevApiError(403, refusal);
    }
}

// The lookup takes the lobby id as well as the member id, so that a master acts on members of
// their own lobby.
DevLobbyMemberRow requireMember(DevLobbyStore& store, std::int64_t lobbyId, std::int64_t memberId)
{
    auto member = store.member(lobbyId, memberId);
    if (!member) {
        throw DevApiError::notFound(memberNotFound);
    }
    return std::move(*member);
}

// Keeps a lobby from losing its master through a removal or a role change; the role moves only
// through transferMaster.
void refuseMasterChange(const DevLobbyMemberRow& member)
{
    if (member.role == "master") {
        throw DevApiError(422, masterImmutable, Json{{"member", Json::array({"MASTER_MEMBERSHIP_IMMUTABLE"})}});
    }
}

// The version the client saw must be the stored one: a missing one is a validation error, a stale
// one a refusal that names the version the server has.
void checkVersion(const Json& body, const char* key, std::int64_t current, const char* code, const char* message)
{
    // The key is both the body member read here and the field named in the error, so a command
    // that carries two versions shows which of them was refused.
    const auto expected = jsonIntegerMember(body, key);
    if (!expected) {
        throw DevApiError::validation(Json{{key, Json::array({"Укажите версию, с которой начато изменение."})}});
    }
    if (*expected != current) {
        throw DevApiError(422, message, Json{{key, Json::array({code})}}, Json{{"server_version", current}});
    }
}

// For commands that change both a membership and the lobby's member list. The lobby is checked
// first, so when both versions are stale only the lobby mismatch is reported.
void checkCommandVersions(const Json& body, const DevLobbyRow& lobby, const DevLobbyMemberRow& member)
{
    checkVersion(body, "expected_lobby_version", lobby.version, "LOBBY_VERSION_MISMATCH", lobbyChanged);
    checkVersion(body, "expected_membership_version", member.version, "MEMBERSHIP_VERSION_MISMATCH", memberChanged);
}

// No id, or a null one, means the change runs without protection against repeats. A given id must
// be a non-blank string of at most 100 bytes, and it is returned untrimmed.
std::optional<std::string> commandIdOf(const Json& body)
{
    if (!body.contains("command_id") || body["command_id"].is_null()) {
        return std::nullopt;
    }
    const Json& value = body["command_id"];
    if (!value.is_string() || trimmed(value.get<std::string>()).empty() || value.get<std::string>().size() > 100) {
        throw DevApiError::validation(Json{{"command_id", Json::array({"Некорректный идентификатор запроса."})}});
    }
    return value.get<std::string>();
}

// Runs one change in one transaction. With a command id the change is applied once: the same id
// for the same request answers the recorded answer and changes nothing; for another request it
// is refused. Refused changes are not recorded, so a corrected retry with the same id is applied.
template <typename Apply>
Json runCommand(DevDatabase& database, std::int64_t userId, const Json& body, const std::string& request, Apply apply)
{
    DevLobbyStore store(database);
    const auto commandId = commandIdOf(body);
    if (commandId) {
        // Looked up before the change's own checks run. A repeat carries versions that the first
        // run has made stale, and after leaving a lobby the user has no access to it, yet both
        // still get the recorded answer.
        if (auto done = store.command(userId, *commandId)) {
            // The request text names the action and its target, not the body: the same id sent
            // again with other field values gets the first answer.
            if (done->request == request) {
                return done->answer;
            }
            throw DevApiError(422, "Запрос уже был использован.",
                              Json{{"command_id", Json::array({"COMMAND_ID_ALREADY_USED"})}});
        }
    }
    DevTransaction transaction(database);
    // An exception thrown by the change skips both the recording and the commit.
    Json answer = apply(store);
    if (commandId) {
        // A clear invitation token never reaches the database, not even in a recorded answer: a
        // repeated creation answers the invitation without it.
        Json recorded = answer;
        if (recorded.contains("invitation") && recorded["invitation"].is_object()) {
            recorded["invitation"]["token"] = nullptr;
        }
        // Recorded in the same transaction as the change, so an id is on record exactly when its
        // change has been committed.
        store.recordCommand(userId, *commandId, request, recorded);
    }
    transaction.commit();
    // The first caller gets the full answer; only the copy had its token blanked.
    return answer;
}

Json userJson(std::int64_t id, const std::string& name)
{
    return Json{{"id", id}, {"name", name}};
}

Json memberJson(const DevLobbyMemberRow& member)
{
    Json character = nullptr;
    if (member.characterId) {
        character =
            Json{{"id", *member.characterId}, {"name", member.characterName}, {"version", member.characterVersion}};
    }
    return Json{{"id", member.id},
                {"role", member.role},
                {"status", member.status},
                {"version", member.version},
                {"user", userJson(member.userId, member.userName)},
                {"active_character", character}};
}

// An absent number becomes an explicit null, so the key is present in the answer either way.
Json optionalJson(const std::optional<std::int64_t>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The role is that of the asking user and is found by the caller. The master is searched among the
// members and stays null if none of them holds that role.
Json summaryJson(const DevLobbyRow& lobby, const std::string& role, const std::vector<DevLobbyMemberRow>& members)
{
    Json master = nullptr;
    for (const auto& member : members) {
        if (member.role == "master") {
            master = userJson(member.userId, member.userName);
            break;
        }
    }
    return Json{{"id", lobby.id},           {"name", lobby.name},        {"status", lobby.status},
                {"version", lobby.version}, {"current_user_role", role}, {"master", master}};
}

// The lobby must exist: callers come here after access() or createLobby. Both the lobby and its
// members are loaded afresh, so a call at the end of a command shows what the command wrote.
Json detailJson(DevLobbyStore& store, std::int64_t lobbyId, std::int64_t userId)
{
    const auto lobby = store.findLobby(lobbyId);
    const auto members = store.members(lobbyId);
    std::string role;
    Json memberList = Json::array();
    for (const auto& member : members) {
        // Taken from the fresh rows and not from the earlier access check: after transferMaster
        // the former master reads "player" as current_user_role.
        if (member.userId == userId) {
            role = member.role;
        }
        memberList.push_back(memberJson(member));
    }
    Json json = summaryJson(*lobby, role, members);
    json["description"] = lobby->description ? Json(*lobby->description) : Json(nullptr);
    json["icon"] = nullptr;
    json["telegram_chat_id"] = optionalJson(lobby->telegramChatId);
    json["telegram_topic_id"] = optionalJson(lobby->telegramTopicId);
    json["next_game"] = lobby->nextGame ? Json(isoTimestamp(*lobby->nextGame)) : Json(nullptr);
    json["members"] = memberList;
    return json;
}

// Carries no token; createInvitation adds the clear one to its own answer.
Json invitationJson(const DevLobbyInvitationRow& invitation)
{
    const auto time = [](const std::optional<std::int64_t>& at) {
        return at ? Json(isoTimestamp(*at)) : Json(nullptr);
    };
    return Json{{"id", invitation.id},
                {"lobby_id", invitation.lobbyId},
                {"role", invitation.role},
                {"max_uses", optionalJson(invitation.maxUses)},
                {"used_count", invitation.usedCount},
                {"expires_at", time(invitation.expiresAt)},
                {"revoked_at", time(invitation.revokedAt)},
                {"version", invitation.version}};
}

// Name, description and the Telegram chat of a new or edited lobby, checked as the settings form
// checks them.
DevLobbyRow readSettings(const Json& body, DevLobbyRow lobby)
{
    // The row comes in by value, so its id, version, status and next game carry over untouched.
    // The name is required, while a missing or null description, chat or topic clears the stored
    // one, so an edit has to send the settings it wants to keep.
    DevFieldErrors errors;
    const Json name = body.value("name", Json());
    if (!name.is_string() || trimmed(name.get<std::string>()).empty()) {
        errors.add("name", "Введите название лобби.");
    } else if (utf8Length(trimmed(name.get<std::string>())) > maxNameLength) {
        errors.add("name", "Название не длиннее 255 символов.");
    } else {
        lobby.name = trimmed(name.get<std::string>());
    }
    const Json description = body.value("description", Json());
    lobby.description.reset();
    if (description.is_string()) {
        const std::string text = trimmed(description.get<std::string>());
        if (utf8Length(text) > maxDescriptionLength) {
            errors.add("description", "Описание не длиннее 2000 символов.");
        } else if (!text.empty()) {
            // Text that is blank after trimming leaves the description reset, just as null does.
            lobby.description = text;
        }
    } else if (!description.is_null()) {
        errors.add("description", "Описание должно быть текстом.");
    }
    const Json chat = body.value("telegram_chat_id", Json());
    // A value that is present but gives no integer leaves this empty, which the next check tells
    // apart from null. Negative numbers pass, since Telegram group chats have negative ids; a
    // topic id must be at least 1.
    lobby.telegramChatId = chat.is_null() ? std::nullopt : jsonInteger(chat);
    if (!chat.is_null() && !lobby.telegramChatId) {
        errors.add("telegram_chat_id", "ID Telegram-чата должен быть числом.");
    }
    const Json topic = body.value("telegram_topic_id", Json());
    lobby.telegramTopicId = topic.is_null() ? std::nullopt : jsonInteger(topic);
    if (!topic.is_null() && (!lobby.telegramTopicId || *lobby.telegramTopicId < 1)) {
        errors.add("telegram_topic_id", "ID топика Telegram должен быть положительным числом.");
    } else if (lobby.telegramTopicId && chat.is_null()) {
        // The raw chat value is tested, so a chat id that was sent but is not a number gives its
        // own error without adding this one.
        errors.add("telegram_topic_id", "Для топика необходимо указать ID Telegram-чата.");
    }
    // Thrown only after the last field, so the form can show its errors at once.
    errors.throwIfAny();
    return lobby;
}

// Part of the request texts that recorded commands are compared with: with other wording, a repeat
// of a command recorded earlier would be refused as a different request.
std::string lobbyPath(std::int64_t lobbyId)
{
    return "lobby " + std::to_string(lobbyId);
}

} // namespace

DevLobbyService::DevLobbyService(DevDatabase& database)
    : m_database(database)
{
}

Json DevLobbyService::list(std::int64_t userId)
{
    auto lock = m_database.lock();
    DevLobbyStore store(m_database);
    Json lobbies = Json::array();
    for (const auto& lobby : store.lobbiesOf(userId)) {
        // Loaded for each lobby because the summary needs two things from the members: the master
        // and the asking user's own role.
        const auto members = store.members(lobby.id);
        std::string role;
        for (const auto& member : members) {
            if (member.userId == userId) {
                role = member.role;
            }
        }
        lobbies.push_back(summaryJson(lobby, role, members));
    }
    return Json{{"lobbies", lobbies}};
}

Json DevLobbyService::detail(std::int64_t userId, std::int64_t lobbyId)
{
    auto lock = m_database.lock();
    DevLobbyStore store(m_database);
    // Called only for its refusal of non-members; the rows it returns are not needed.
    access(store, userId, lobbyId);
    return Json{{"lobby", detailJson(store, lobbyId, userId)}};
}

Json DevLobbyService::create(std::int64_t userId, const Json& body)
{
    DevLobbyRow settings;
    // Set here because readSettings does not touch the status.
    settings.status = "active";
    // Runs before the lock and outside the command, so bad settings are refused without a look at
    // the database or the command id.
    settings = readSettings(body, settings);
    auto lock = m_database.lock();
    // There is no lobby id to name yet. Without a command id, a repeated request creates a second
    // lobby.
    return runCommand(m_database, userId, body, "create lobby", [&](DevLobbyStore& store) {
        const auto lobbyId = store.createLobby(settings);
        // In the same transaction as the lobby itself, so a lobby is never committed without its
        // master.
        static_cast<void>(store.addMember(lobbyId, userId, "master"));
        return Json{{"lobby", detailJson(store, lobbyId, userId)}};
    });
}

Json DevLobbyService::update(std::int64_t userId, std::int64_t lobbyId, const Json& body)
{
    auto lock = m_database.lock();
    return runCommand(m_database, userId, body, "update " + lobbyPath(lobbyId), [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        requireMaster(who, "Изменять настройки может только мастер лобби.");
        // Settings are checked before the version: a body that is both invalid and stale gets the
        // field errors.
        const DevLobbyRow changed = readSettings(body, who.lobby);
        checkVersion(body, "expected_version", who.lobby.version, "LOBBY_VERSION_MISMATCH", lobbyChanged);
        store.saveLobby(changed);
        return Json{{"lobby", detailJson(store, lobbyId, userId)}};
    });
}

Json DevLobbyService::scheduleGame(std::int64_t userId, std::int64_t lobbyId, const Json& body)
{
    auto lock = m_database.lock();
    return runCommand(m_database, userId, body, "schedule " + lobbyPath(lobbyId), [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        requireMaster(who, "Назначать следующую игру может только мастер лобби.");
        const Json value = body.value("next_game", Json());
        const auto at = value.is_string() ? parseTime(value.get<std::string>()) : std::nullopt;
        if (!at) {
            throw DevApiError::validation(
                Json{{"next_game", Json::array({"Укажите дату и время игры в формате ISO 8601."})}});
        }
        // The current second counts as past, so the game has to be at least one second ahead.
        if (*at <= nowSeconds()) {
            throw DevApiError::validation(Json{{"next_game", Json::array({"Выберите время в будущем."})}});
        }
        checkVersion(body, "expected_version", who.lobby.version, "LOBBY_VERSION_MISMATCH", lobbyChanged);
        // Starts from the row read in this command, so saving the new time keeps the other
        // settings as they are.
        DevLobbyRow changed = who.lobby;
        changed.nextGame = *at;
        store.saveLobby(changed);
        // Added within the command's transaction. A repeated command id is answered before this
        // lambda runs, so a retry does not notify the members twice.
        DevNotificationStore notifications(m_database);
        const Json data{{"lobby_id", lobbyId}, {"lobby_name", changed.name}, {"scheduled_at", isoTimestamp(*at)}};
        for (const auto& member : store.members(lobbyId)) {
            // The master who sets the time needs no news of it.
            if (member.userId != userId) {
                static_cast<void>(notifications.add(member.userId, "lobby_game_scheduled", data));
            }
        }
        return Json{{"lobby", detailJson(store, lobbyId, userId)}};
    });
}

Json DevLobbyService::selectCharacter(std::int64_t userId, std::int64_t lobbyId, const Json& body)
{
    auto lock = m_database.lock();
    return runCommand(m_database, userId, body, "select " + lobbyPath(lobbyId), [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        // Masters and observers are both refused, since neither plays a character.
        if (who.self.role != "player") {
            throw DevApiError(403, "Выбирать персонажа могут только игроки лобби.");
        }
        // Stays empty when character_id is null or missing, which clears the current choice.
        std::optional<std::int64_t> characterId;
        const Json value = body.value("character_id", Json());
        if (!value.is_null()) {
            characterId = jsonInteger(value);
            // Only the player's own characters, and only finished ones: a draft has no sheet to play.
            const auto character =
                characterId ? DevCharacterStore(m_database).findOwned(userId, *characterId) : std::nullopt;
            if (!character) {
                throw DevApiError::validation(Json{{"character_id", Json::array({"Персонаж не найден."})}});
            }
            // A state without a status reads as an empty string and is refused like a draft.
            if (character->state.value("status", std::string()) != "completed") {
                throw DevApiError::validation(
                    Json{{"character_id", Json::array({"Выберите завершённого персонажа."})}});
            }
        }
        // Compared with the player's own membership version alone, so an edit of the lobby
        // settings made meanwhile does not block the choice.
        checkVersion(body, "expected_version", who.self.version, "MEMBERSHIP_VERSION_MISMATCH", memberChanged);
        store.setCharacter(who.self.id, characterId);
        return Json{{"membership", memberJson(*store.member(lobbyId, who.self.id))}};
    });
}

Json DevLobbyService::leave(std::int64_t userId, std::int64_t lobbyId, const Json& body)
{
    auto lock = m_database.lock();
    return runCommand(m_database, userId, body, "leave " + lobbyPath(lobbyId), [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        if (who.self.role == "master") {
            throw DevApiError(403, "Мастер не может покинуть лобби, не передав роль мастера.");
        }
        // The leaving user is also the affected member, so expected_membership_version refers to
        // their own membership.
        checkCommandVersions(body, who.lobby, who.self);
        store.removeMember(who.self.id);
        // The member list belongs to what others see of the lobby: a command started from the old
        // list must now fail its version check.
        store.raiseLobbyVersion(lobbyId);
        // A plain message, because the user is no longer a member whose role a lobby answer could
        // show.
        return Json{{"message", "Вы покинули лобби."}};
    });
}

Json DevLobbyService::transferMaster(std::int64_t userId, std::int64_t lobbyId, std::int64_t memberId, const Json& body)
{
    auto lock = m_database.lock();
    const std::string request = "transfer " + lobbyPath(lobbyId) + " to " + std::to_string(memberId);
    return runCommand(m_database, userId, body, request, [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        requireMaster(who, "Передать роль мастера может только мастер лобби.");
        const auto target = requireMember(store, lobbyId, memberId);
        // Without this check the two calls below would hit the same row, first "master" and then
        // "player", and leave the lobby with no master.
        if (target.id == who.self.id) {
            throw DevApiError::validation(Json{{"member", Json::array({"Вы уже мастер этого лобби."})}});
        }
        // The membership version is that of the member who receives the role, not of the asking
        // master.
        checkCommandVersions(body, who.lobby, target);
        // The lobby briefly has two masters between these calls; the transaction makes the
        // exchange one step.
        store.setRole(target.id, "master");
        store.setRole(who.self.id, "player");
        store.raiseLobbyVersion(lobbyId);
        return Json{{"lobby", detailJson(store, lobbyId, userId)}};
    });
}

Json DevLobbyService::removeMember(std::int64_t userId, std::int64_t lobbyId, std::int64_t memberId, const Json& body)
{
    auto lock = m_database.lock();
    const std::string request = "remove " + std::to_string(memberId) + " from " + lobbyPath(lobbyId);
    return runCommand(m_database, userId, body, request, [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        requireMaster(who, "Исключать участников может только мастер лобби.");
        const auto target = requireMember(store, lobbyId, memberId);
        // Comes before the version check, so an attempt on the master gets the immutability code
        // whatever versions were sent.
        refuseMasterChange(target);
        checkCommandVersions(body, who.lobby, target);
        store.removeMember(target.id);
        store.raiseLobbyVersion(lobbyId);
        return Json{{"lobby", detailJson(store, lobbyId, userId)}};
    });
}

Json DevLobbyService::changeRole(std::int64_t userId, std::int64_t lobbyId, std::int64_t memberId, const Json& body)
{
    auto lock = m_database.lock();
    const std::string request = "role of " + std::to_string(memberId) + " in " + lobbyPath(lobbyId);
    return runCommand(m_database, userId, body, request, [&](DevLobbyStore& store) {
        const Access who = access(store, userId, lobbyId);
        requireMaster(who, "Менять роли участников может только мастер лобби.");
        const auto target = requireMember(store, lobbyId, memberId);
        // The value() test has to come first: operator[] on a const Json requires the key to
        // exist. A missing or non-string role becomes empty and is refused below.
        const std::string role = body.value("role", Json()).is_string() ? body["role"].get<std::string>() : "";
        // "master" is refused too, because that role is handed over only by transferMaster.
        if (role != "player" && role != "observer") {
            throw DevApiError::validation(Json{{"role", Json::array({"Роль должна быть «player» или «observer»."})}});
        }
        refuseMasterChange(target);
        checkCommandVersions(body, who.lobby, target);
        // Asking for the role already held succeeds without a write, so versions held by other
        // clients stay good.
        if (target.role != role) {
            store.setRole(target.id, role);
            store.raiseLobbyVersion(lobbyId);
        }
        return Json{{"lobby", detailJson(store, lobbyId, userId)}};
    });
}

Json DevLobbyService::invitations(std::int64_t userId, std::int64_t lobbyId)
{
    auto lock = m_database.lock();
    DevLobbyStore store(m_database);
    requireMaster(access(store, userId, lobbyId), "Приглашения видит только мастер лобби.");
    Json list = Json::array();
    for (const auto& invitation : store.invitations(lobbyId)) {
        list.push_back(invitationJson(invitation));
    }
    return Json{{"invitations", list}};
}

Json DevLobbyService::createInvitation(std::int64_t userId, std::int64_t lobbyId, const Json& body)
{
    auto lock = m_database.lock();
    return runCommand(m_database, userId, body, "invite to " + lobbyPath(lobbyId), [&](DevLobbyStore& store) {
        requireMaster(access(store, userId, lobbyId), "Приглашать в лобби может только мастер.");
        DevFieldErrors errors;
        const Json role = body.value("role", Json());
        // Compared as JSON values, so a number or null is simply unequal and needs no type check
        // of its own.
        if (role != Json("player") && role != Json("observer")) {
            errors.add("role", "Роль должна быть «player» или «observer».");
        }
        const Json uses = body.value("max_uses", Json());
        // Without max_uses the invitation has no limit: acceptInvitation counts uses against it
        // only when it is set.
        const auto maxUses = uses.is_null() ? std::nullopt : jsonInteger(uses);
        if (!uses.is_null() && (!maxUses || *maxUses < 1)) {
            errors.add("max_uses", "Число использований должно быть положительным.");
        }
        const Json expires = body.value("expires_at", Json());
        // A value that is present but not a string also ends up empty here and is reported as a
        // bad format.
        const auto expiresAt = expires.is_string() ? parseTime(expires.get<std::string>()) : std::nullopt;
        if (!expires.is_null() && !expiresAt) {
            errors.add("expires_at", "Укажите срок действия в формате ISO 8601.");
        } else if (expiresAt && *expiresAt <= nowSeconds()) {
            errors.add("expires_at", "Срок действия должен быть в будущем.");
        }
        // Past this point the role is known to be one of the two strings, which the get below
        // relies on.
        errors.throwIfAny();
        const std::string token = newInvitationToken();
        // Only the hash is handed to the store, so the clear token cannot be read back later. If
        // this answer is lost, a new invitation has to be made.
        const auto id = store.createInvitation(lobbyId, role.get<std::string>(), invitationTokenHash(token), maxUses,
                                               expiresAt, userId);
        Json invitation = invitationJson(*store.invitation(lobbyId, id));
        invitation["token"] = token;
        return Json{{"invitation", invitation}};
    });
}

Json DevLobbyService::revokeInvitation(std::int64_t userId, std::int64_t lobbyId, std::int64_t invitationId,
                                       const Json& body)
{
    auto lock = m_database.lock();
    const std::string request = "revoke " + std::to_string(invitationId) + " of " + lobbyPath(lobbyId);
    return runCommand(m_database, userId, body, request, [&](DevLobbyStore& store) {
        requireMaster(access(store, userId, lobbyId), "Отзывать приглашения может только мастер лобби.");
        const auto invitation = store.invitation(lobbyId, invitationId);
        if (!invitation) {
            throw DevApiError::notFound(invitationNotFound);
        }
        checkVersion(body, "expected_version", invitation->version, "INVITATION_VERSION_MISMATCH", invitationChanged);
        // A second revocation with the current version succeeds but keeps the time of the first.
        if (!invitation->revokedAt) {
            store.revokeInvitation(invitation->id, nowSeconds());
        }
        return Json{{"invitation", invitationJson(*store.invitation(lobbyId, invitationId))}};
    });
}

Json DevLobbyService::acceptInvitation(std::int64_t userId, const std::string& token, const Json& body)
{
    const std::string hash = invitationTokenHash(token);
    auto lock = m_database.lock();
    // The request text is stored with the command, so it holds the hash in place of the clear
    // token.
    return runCommand(m_database, userId, body, "accept " + hash, [&](DevLobbyStore& store) {
        const auto invitation = store.invitationByTokenHash(hash);
        // Builds the error without throwing it; each refusal below throws the result. The code
        // under "token" lets a client tell the cases apart without reading the message.
        const auto refuse = [](int status, const char* message, const char* code) {
            return DevApiError(status, message, Json{{"token", Json::array({code})}});
        };
        if (!invitation) {
            throw refuse(404, invitationNotFound, "INVITATION_NOT_FOUND");
        }
        if (invitation->revokedAt) {
            throw refuse(422, "Приглашение было отозвано.", "INVITATION_REVOKED");
        }
        // The end is exclusive: in the very second of expiresAt the invitation is already expired.
        if (invitation->expiresAt && *invitation->expiresAt <= nowSeconds()) {
            throw refuse(422, "Срок действия приглашения истёк.", "INVITATION_EXPIRED");
        }
        // With a limit of 3, a used count of 0 to 2 passes and 3 is refused. No limit skips the
        // check.
        if (invitation->maxUses && invitation->usedCount >= *invitation->maxUses) {
            throw refuse(422, "У приглашения закончились доступные использования.", "INVITATION_EXHAUSTED");
        }
        const auto lobbyId = invitation->lobbyId;
        const auto existing = store.memberOfUser(lobbyId, userId);
        // Accepting would turn the master into a player or an observer and leave the lobby without
        // one.
        if (existing && existing->role == "master") {
            throw DevApiError(422, "Вы уже являетесь мастером этого лобби.",
                              Json{{"membership", Json::array({"MASTER_MEMBERSHIP_IMMUTABLE"})}});
        }
        // A member who already holds the invited role joins nothing new and spends no use.
        if (!existing || existing->role != invitation->role) {
            // An existing member is switched to the invited role, from player to observer as well
            // as the other way, and this costs a use just as joining does.
            if (existing) {
                store.setRole(existing->id, invitation->role);
            } else {
                static_cast<void>(store.addMember(lobbyId, userId, invitation->role));
            }
            store.useInvitation(invitation->id);
            store.raiseLobbyVersion(lobbyId);
        }
        // Present in each case by now: the user was a member before or has just been added.
        const auto member = *store.memberOfUser(lobbyId, userId);
        return Json{{"membership",
                     {{"id", member.id},
                      {"lobby_id", lobbyId},
                      {"role", member.role},
                      {"status", member.status},
                      {"version", member.version}}}};
    });
}

// Encodes 20 random bytes as text, five bits to a character: 160 bits give exactly 32 characters
// with none left over, so no padding is needed.
std::string DevLobbyService::newInvitationToken()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    unsigned char bytes[20];
    randombytes_buf(bytes, sizeof bytes);
    std::string token;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const unsigned char byte : bytes) {
        // Fewer than 5 bits remain from the previous byte, so at most 12 are in use; older ones
        // drift up and fall out of the 32-bit buffer.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            // Takes the oldest unused five bits. Bytes FF 00 give 11111 = 31, '7', with three bits
            // left; then 11100 = 28, '4'; then 00000 = 0, 'a', with one bit left.
            token += alphabet[(buffer >> (bits - 5)) & 31U];
            bits -= 5;
        }
    }
    // A plain memset on an array about to go out of scope may be optimised away; sodium_memzero is
    // not.
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

// Creation and acceptance both hash through here, so the two always agree. Trimming and lowering
// lose nothing, since the token alphabet has no spaces or capitals, and they let a token pasted
// with a stray space or in capitals still match.
std::string DevLobbyService::invitationTokenHash(std::string_view token)
{
    return DevAccessTokens::hash(asciiLower(trimmed(token)));
}

std::optional<std::int64_t> DevLobbyService::parseTime(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        // Text that ends too early counts as a mismatch, so callers may ask for positions beyond
        // the end.
        if (at + count > text.size()) {
            return std::nullopt;
        }
        int value = 0;
        // Only digits are accepted, so a sign or a space inside a number is refused.
        for (std::size_t index = at; index < at + count; ++index) {
            if (text[index] < '0' || text[index] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[index] - '0');
        }
        return value;
    };
    const auto at = [&](std::size_t index, char expected) { return index < text.size() && text[index] == expected; };
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !at(4, '-') || !at(7, '-') ||
        !(at(10, 'T') || at(10, 't') || at(10, ' ')) || !at(13, ':') || !at(16, ':')) {
        return std::nullopt;
    }
    // A coarse check only: day 31 passes for each month here, and the comparison after timegm
    // settles the rest.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    // The length of YYYY-MM-DDTHH:MM:SS, where the optional fraction or the zone begins.
    std::size_t position = 19;
    // The fraction needs at least one digit and is then dropped, as the result counts whole
    // seconds: 18:30:00.999 is read as 18:30:00.
    if (at(position, '.')) {
        ++position;
        const std::size_t start = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            ++position;
        }
        if (position == start) {
            return std::nullopt;
        }
    }
    int offset = 0;
    if (at(position, 'Z') || at(position, 'z')) {
        ++position;
    } else if (at(position, '+') || at(position, '-')) {
        const int sign = text[position] == '-' ? -1 : 1;
        const auto hours = digits(position + 1, 2), minutes = digits(position + 4, 2);
        if (!hours || !minutes || !at(position + 3, ':') || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        // +03:00 gives 10800 and -05:30 gives -19800: the seconds by which local time is ahead of
        // UTC.
        offset = sign * (*hours * 3600 + *minutes * 60);
        position += 6;
    } else {
        // Without a zone the instant is unknown.
        return std::nullopt;
    }
    // Anything after the zone makes the whole text invalid.
    if (position != text.size()) {
        return std::nullopt;
    }
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
    parts.tm_year = *year - 1900;
    parts.tm_mon = *month - 1;
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    // Reads the fields as UTC, where mktime would apply the server's own zone. It also writes the
    // normalised date back into parts, which the next check depends on.
    const std::time_t utc = timegm(&parts);
    // timegm normalises 31 February into March: such a date was never valid.
    if (parts.tm_mday != *day || parts.tm_mon != *month - 1) {
        return std::nullopt;
    }
    // The offset is subtracted to get back to UTC: 18:30:00+03:00 becomes 15:30:00 UTC.
    return static_cast<std::int64_t>(utc) - offset;
}
