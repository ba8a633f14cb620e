#pragma once

#include "core/state/async_read.h"
#include "features/campaigns/application/lobby_reads.h"
#include "features/characters/domain/character_list_item.h"

#include <QList>

#include <functional>
#include <memory>

class AppLogController;
class AuthController;
class LobbyRepository;
class NotificationInboxController;

// What the lobby screens and dialogs work with; every service outlives the screens. The read a
// screen shows is handed to it on its own; these reach the others, to reload them after a change.
struct LobbyServices {
    AppLogController* log = nullptr;
    AuthController* auth = nullptr;
    LobbyRepository* repository = nullptr;
    // The roster: the player's characters to choose from; reloaded after a lobby change.
    AsyncRead<QList<CharacterListItem>>* characters = nullptr;
    // The inbox behind the main navigation's bell.
    std::function<std::shared_ptr<NotificationInboxController>()> inbox;
    std::function<std::shared_ptr<LobbyInvitationsRead>(qint64)> invitations;
    // Reloads the lobby list while a screen shows it.
    std::function<void()> invalidateLobbies;
};
