#pragma once

#include "core/state/async_read.h"
#include "features/characters/domain/character_list_item.h"

#include <QList>

#include <memory>

class CharactersRepository;

// The shared roster (charactersListProvider): loading, data or error, loaded from the repository as
// soon as it is created. `invalidate()` reloads while the last list (or the last error) stays shown,
// marked refreshing; when reloads overlap, the one started last decides what is shown.
using CharactersListRead = AsyncRead<QList<CharacterListItem>>;

// The roster read over `repository`, which must outlive it.
[[nodiscard]] std::unique_ptr<CharactersListRead> makeCharactersListRead(CharactersRepository& repository);
