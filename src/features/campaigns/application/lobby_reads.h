#pragma once

#include "core/state/async_read.h"
#include "features/campaigns/domain/lobby_models.h"

#include <QList>

// The shared reads of the lobby screens. Each loads at once when created, keeps its last result
// visible while `invalidate()` reloads it, and is released when no screen holds it any more.

// The user's lobbies (lobbiesProvider).
using LobbiesRead = AsyncRead<LobbyLoadResult<QList<LobbySummary>>>;
// One lobby with its members, per lobby id (lobbyDetailProvider).
using LobbyDetailRead = AsyncRead<LobbyLoadResult<LobbyDetail>>;
// The invitations of one lobby, per lobby id (lobbyInvitationsProvider).
using LobbyInvitationsRead = AsyncRead<QList<LobbyInvitation>>;
