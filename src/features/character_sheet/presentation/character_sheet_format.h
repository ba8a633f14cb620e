#pragma once

#include "core/json/json.h"
#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/sheet_section_tabs.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct EquipmentWarning;

// The texts and rules of the character sheet that do not depend on widgets: section visibility,
// ability names, signed numbers, money, slot and death-save toggles. Kept apart so that they are
// tested as plain functions.
class CharacterSheetFormat {
public:
    // Every section of the sheet in display order, shown or not.
    [[nodiscard]] static const QList<SheetTabMeta>& sections();
    [[nodiscard]] static bool isTabVisible(const QString& key, const CharacterDetail& character);
    [[nodiscard]] static QList<SheetTabMeta> visibleSections(const CharacterDetail& character);

    // "STR", "DEX", "CON", "INT", "WIS", "CHA".
    [[nodiscard]] static const QStringList& abilityKeys();
    // "Сила" for "str"; an unknown key upper-cased.
    [[nodiscard]] static QString abilityLabel(const QString& key);
    // "СИЛ" for "str"; an unknown key upper-cased.
    [[nodiscard]] static QString abilityRussianAbbr(const QString& key);

    // "-2", "+0", "+3".
    [[nodiscard]] static QString signedNumber(qint64 value);
    // "15 зм, 3 мм"; "Нет" without coins.
    [[nodiscard]] static QString formatMoney(const CharacterMoney& money);
    [[nodiscard]] static bool hasMoney(const CharacterMoney& money);

    // The saving throw line of an ability: the first row named with its Russian abbreviation.
    [[nodiscard]] static std::optional<CharacterSavingThrowRow> savingThrowRow(const CharacterDetail& character,
                                                                               const QString& abilityKey);

    // The used count after tapping mark `mark` (from 1) of a track that has `count` marked: the mark
    // and those before it are taken, or, when it was already taken, it is given back.
    [[nodiscard]] static qint64 toggledCount(qint64 count, int mark);
    // The "used_spell_slots" value after tapping slot `slot` of spell level `level`.
    [[nodiscard]] static Json usedSlotsAfterToggle(const CharacterDetail& character, qint64 level, int slot);
    // The "death_saves" value with one counter replaced; both counters clamped to 0 … 3.
    [[nodiscard]] static Json deathSavesValue(const DeathSaves& current, std::optional<qint64> successes,
                                              std::optional<qint64> failures);

    // The skill lines grouped by ability in the order of the ability table, each group sorted by
    // name; lines of any other group are left out.
    [[nodiscard]] static QList<QPair<QString, QList<CharacterSkillRow>>> skillGroups(const CharacterDetail& character);
    // "Сила · СИЛ".
    [[nodiscard]] static QString skillGroupTitle(const QString& abilityKey);

    // "x2 / урон 1d8 / КЗ 14", each part only when it applies.
    [[nodiscard]] static QString inventoryDetails(const CharacterInventoryEntry& entry);
    // The text of the equipment confirmation.
    [[nodiscard]] static QString equipmentWarningText(const EquipmentWarning& warning);

    // The built-in portrait number held by an avatar text, if it holds one.
    [[nodiscard]] static std::optional<int> avatarNumber(const QString& avatar);
    // "Эльф / Волшебник"; "Неизвестно" without a race.
    [[nodiscard]] static QString raceAndClasses(const CharacterDetail& character);
    // The health bar's value text and fill.
    [[nodiscard]] static QString healthText(const CharacterDetail& character);
    [[nodiscard]] static qreal healthFraction(const CharacterDetail& character);
    [[nodiscard]] static QString experienceText(const CharacterDetail& character);
    [[nodiscard]] static qreal experienceFraction(const CharacterDetail& character);
    [[nodiscard]] static QString experienceNote(const CharacterDetail& character);
};
