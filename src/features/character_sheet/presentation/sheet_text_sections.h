#pragma once

#include "features/character_sheet/domain/character_detail.h"

class SheetSectionCard;

// The sections of the sheet that only show text: skills grouped by ability, features, attacks, and
// the background with languages and money. Each builds its card from the character.
class SheetTextSections {
public:
    [[nodiscard]] static SheetSectionCard* skills(const CharacterDetail& character);
    [[nodiscard]] static SheetSectionCard* features(const CharacterDetail& character);
    [[nodiscard]] static SheetSectionCard* attacks(const CharacterDetail& character);
    [[nodiscard]] static SheetSectionCard* info(const CharacterDetail& character);
};
