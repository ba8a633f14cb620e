#include "features/characters/application/characters_list_read.h"

#include "features/characters/domain/characters_repository.h"

std::unique_ptr<CharactersListRead> makeCharactersListRead(CharactersRepository& repository)
{
    // Not a coroutine: each load only starts the repository's own task.
    return std::make_unique<CharactersListRead>([&repository] { return repository.fetchCharacters(); });
}
