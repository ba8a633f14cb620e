#pragma once

#include "features/characters/domain/character_list_item.h"

#include <QList>

#include <qcoro/qcorotask.h>

// The signed-in user's roster as the rest of the program reads it (charactersRepositoryProvider).
class CharactersRepository {
public:
    virtual ~CharactersRepository() = default;

    // The characters in the order the server lists them; offline, the last list the server gave.
    virtual QCoro::Task<QList<CharacterListItem>> fetchCharacters() = 0;
    // Deletes the character on the server and forgets what is cached of it. Never queued for later:
    // any failure, offline included, reaches the caller.
    virtual QCoro::Task<> deleteCharacter(qint64 characterId) = 0;
};
