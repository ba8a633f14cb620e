#pragma once

#include "core/json/json.h"
#include "features/character_sheet/domain/character_detail.h"

#include <qcoro/qcorotask.h>

// One full character and its freeform edit as the sheet reads and saves them
// (characterSheetRepositoryProvider). Gameplay changes never pass through here: they travel as
// queued commands.
class CharacterSheetRepository {
public:
    virtual ~CharacterSheetRepository() = default;

    // The character as the server holds it; offline, the last one the server gave.
    virtual QCoro::Task<CharacterDetail> fetchCharacter(qint64 characterId) = 0;
    // Saves a freeform edit made against `current` and returns the character as the server saved
    // it. Never queued for later: any failure, offline included, reaches the caller.
    virtual QCoro::Task<CharacterDetail> updateFreeform(CharacterDetail current, Json payload) = 0;
};
