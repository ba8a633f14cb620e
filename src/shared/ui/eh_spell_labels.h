#pragma once

#include <QString>

// Texts of spell levels and components, shared by the spell lists and the spell details sheet.

// 0 gives "Заговор"; n gives "n уровень".
[[nodiscard]] QString spellLevelMeta(qint64 level);
// 0 gives "Заговоры"; n gives "Заклинания n уровня" (a heading of a list of spells).
[[nodiscard]] QString spellLevelLabel(qint64 level);
// "verbal", "somatic" and "material" in any case give "В", "С" and "М"; any other code is returned
// unchanged.
[[nodiscard]] QString spellComponentLabel(const QString& code);
