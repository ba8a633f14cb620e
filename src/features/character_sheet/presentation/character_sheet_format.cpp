/*
 * Turns a character's data into display texts, bar fractions and JSON values. The functions depend
 * on their arguments alone, apart from constant tables, some of them built on first use. The
 * ability table is the shared base: findAbility() searches it for labels and abbreviations,
 * abilityKeys() lists it, and skillGroups() and savingThrowRow() match the character's rows
 * through those. The visible tabs are sections() filtered by isTabVisible(), and a tapped spell
 * slot gets its new count from toggledCount().
 */
#include "features/character_sheet/presentation/character_sheet_format.h"

#include "features/character_sheet/domain/equipment_warning.h"

#include <algorithm>

namespace {

struct AbilityNames {
    const char* key;
    const char* name;
    const char* abbreviation;
};

// Row order is the order of abilityKeys() and so of the skill groups. Keys and abbreviations must
// stay upper-case: findAbility() and savingThrowRow() upper-case the other side before comparing,
// so a lower-case entry here would never match.
constexpr AbilityNames abilityTable[] = {
    {"STR", "Сила", "СИЛ"},      {"DEX", "Ловкость", "ЛОВ"}, {"CON", "Телосложение", "ТЕЛ"},
    {"INT", "Интеллект", "ИНТ"}, {"WIS", "Мудрость", "МУД"}, {"CHA", "Харизма", "ХАР"},
};

// Ignores the case of the key; returns null for an unknown one, which the label functions answer
// with the key itself. The pointer leads into the constant table and stays valid for the whole
// run.
const AbilityNames* findAbility(const QString& key)
{
    const QString upper = key.toUpper();
    for (const AbilityNames& ability : abilityTable) {
        if (upper == QLatin1String(ability.key)) {
            return &ability;
        }
    }
    return nullptr;
}

} // namespace

const QList<SheetTabMeta>& CharacterSheetFormat::sections()
{
    // Each key needs a branch in isTabVisible(); a section added only here would stay hidden,
    // since an unknown key gives false there.
    static const QList<SheetTabMeta> table = {
        {QStringLiteral("stats"), QStringLiteral("Характеристики"), QStringLiteral("monitor_heart")},
        {QStringLiteral("skills"), QStringLiteral("Навыки"), QStringLiteral("psychology")},
        {QStringLiteral("features"), QStringLiteral("Умения"), QStringLiteral("auto_awesome")},
        {QStringLiteral("attacks"), QStringLiteral("Атаки"), QStringLiteral("gps_fixed")},
        {QStringLiteral("spells"), QStringLiteral("Заклинания"), QStringLiteral("local_fire_department")},
        {QStringLiteral("inventory"), QStringLiteral("Инвентарь"), QStringLiteral("backpack")},
        {QStringLiteral("info"), QStringLiteral("Бэкграунд"), QStringLiteral("menu_book")},
    };
    return table;
}

bool CharacterSheetFormat::isTabVisible(const QString& key, const CharacterDetail& character)
{
    if (key == QLatin1String("stats")) {
        return true;
    }
    if (key == QLatin1String("skills")) {
        return !character.skillRows.isEmpty();
    }
    if (key == QLatin1String("features")) {
        return !character.features.isEmpty();
    }
    if (key == QLatin1String("attacks")) {
        return !character.attackRows.isEmpty();
    }
    if (key == QLatin1String("spells")) {
        return !character.spells.isEmpty();
    }
    if (key == QLatin1String("inventory")) {
        return !character.inventoryGroups.isEmpty();
    }
    if (key == QLatin1String("info")) {
        // One filled part is enough to show the tab. The optional texts are tested for presence
        // only, so one that is present but empty still counts.
        return !character.languages.isEmpty() || hasMoney(character.money) || character.background.has_value() ||
               character.personalityTraits.has_value() || character.ideals.has_value() || character.bonds.has_value() ||
               character.flaws.has_value();
    }
    return false;
}

QList<SheetTabMeta> CharacterSheetFormat::visibleSections(const CharacterDetail& character)
{
    QList<SheetTabMeta> visible;
    for (const SheetTabMeta& meta : sections()) {
        if (isTabVisible(meta.key, character)) {
            visible << meta;
        }
    }
    return visible;
}

const QStringList& CharacterSheetFormat::abilityKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const AbilityNames& ability : abilityTable) {
            out << QLatin1String(ability.key);
        }
        return out;
    }();
    return keys;
}

QString CharacterSheetFormat::abilityLabel(const QString& key)
{
    const AbilityNames* ability = findAbility(key);
    // The names are Cyrillic literals, so they are read as UTF-8; QLatin1String suits only the
    // ASCII keys.
    return ability ? QString::fromUtf8(ability->name) : key.toUpper();
}

QString CharacterSheetFormat::abilityRussianAbbr(const QString& key)
{
    const AbilityNames* ability = findAbility(key);
    return ability ? QString::fromUtf8(ability->abbreviation) : key.toUpper();
}

QString CharacterSheetFormat::signedNumber(qint64 value)
{
    return value < 0 ? QString::number(value) : QLatin1Char('+') + QString::number(value);
}

bool CharacterSheetFormat::hasMoney(const CharacterMoney& money)
{
    return money.gp != 0 || money.sp != 0 || money.cp != 0 || money.ep != 0 || money.pp != 0;
}

// Coins come out in the order of this list, not by worth, and counts of zero or less are skipped:
// 2 pp and 5 sp give "5 см, 2 пм".
QString CharacterSheetFormat::formatMoney(const CharacterMoney& money)
{
    const QPair<qint64, QString> coins[] = {
        {money.gp, QStringLiteral(" зм")}, {money.sp, QStringLiteral(" см")}, {money.cp, QStringLiteral(" мм")},
        {money.ep, QStringLiteral(" эм")}, {money.pp, QStringLiteral(" пм")},
    };
    QStringList parts;
    for (const auto& [count, unit] : coins) {
        if (count > 0) {
            parts << QString::number(count) + unit;
        }
    }
    return parts.isEmpty() ? QStringLiteral("Нет") : parts.join(QStringLiteral(", "));
}

// Rows carry no ability key, so they are found by name: "dex" becomes "ЛОВ", which matches a row
// named "Лов" after upper-casing. Without such a row the result is empty, and the caller must
// handle that.
std::optional<CharacterSavingThrowRow> CharacterSheetFormat::savingThrowRow(const CharacterDetail& character,
                                                                            const QString& abilityKey)
{
    const QString abbreviation = abilityRussianAbbr(abilityKey);
    for (const CharacterSavingThrowRow& row : character.savingThrowRows) {
        if (row.name.toUpper() == abbreviation) {
            return row;
        }
    }
    return std::nullopt;
}

qint64 CharacterSheetFormat::toggledCount(qint64 count, int mark)
{
    // With 1 marked, tapping mark 3 gives 3. With 3 marked, tapping mark 3 gives 2 and tapping
    // mark 2 gives 1, so marks after the tapped one are released as well.
    return count >= mark ? mark - 1 : mark;
}

// Builds the whole object, not just the changed level, so the counts of the other levels are
// carried along. From {"1": 2, "2": 1}, tapping slot 3 of level 1 gives {"1": 3, "2": 1}. The slot
// is not checked against the number of slots the character has.
Json CharacterSheetFormat::usedSlotsAfterToggle(const CharacterDetail& character, qint64 level, int slot)
{
    const QString key = QString::number(level);
    const qint64 used = character.usedSpellSlots.value(key, 0);
    Json value = Json::object();
    bool replaced = false;
    for (auto it = character.usedSpellSlots.cbegin(); it != character.usedSpellSlots.cend(); ++it) {
        if (it.key() == key) {
            value[it.key().toStdString()] = toggledCount(used, slot);
            replaced = true;
        } else {
            value[it.key().toStdString()] = it.value();
        }
    }
    // A level without an entry counts as 0 used, so the loop never meets its key and it is added
    // here: slot 2 of such a level gives 2.
    if (!replaced) {
        value[key.toStdString()] = toggledCount(used, slot);
    }
    return value;
}

// A counter passed as nullopt keeps its current value, but is clamped too. With 2 successes and 1
// failure now, passing 5 successes and no failures gives 3 and 1.
Json CharacterSheetFormat::deathSavesValue(const DeathSaves& current, std::optional<qint64> successes,
                                           std::optional<qint64> failures)
{
    Json value = Json::object();
    value["successes"] = std::clamp<qint64>(successes.value_or(current.successes), 0, 3);
    value["failures"] = std::clamp<qint64>(failures.value_or(current.failures), 0, 3);
    return value;
}

QList<QPair<QString, QList<CharacterSkillRow>>> CharacterSheetFormat::skillGroups(const CharacterDetail& character)
{
    QList<QPair<QString, QList<CharacterSkillRow>>> groups;
    for (const QString& key : abilityKeys()) {
        QList<CharacterSkillRow> rows;
        // Walks all rows once per ability, which puts the groups in table order whatever the order
        // of the rows. The group is upper-cased because the keys are.
        for (const CharacterSkillRow& row : character.skillRows) {
            if (row.group.toUpper() == key) {
                rows << row;
            }
        }
        // An ability without skills gets no group, so callers never meet an empty list.
        if (rows.isEmpty()) {
            continue;
        }
        // Plain text order of the names, as the server spells them.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const CharacterSkillRow& a, const CharacterSkillRow& b) { return a.name < b.name; });
        // The pair holds the key, such as "STR", not a heading; skillGroupTitle() makes the
        // heading from it.
        groups.append({key, rows});
    }
    return groups;
}

// An unknown key falls back in both halves: "luck" gives "LUCK · LUCK".
QString CharacterSheetFormat::skillGroupTitle(const QString& abilityKey)
{
    return abilityLabel(abilityKey) + QStringLiteral(" · ") + abilityRussianAbbr(abilityKey);
}

// A count of 1 or less is not shown, and a damage or armour text that is present but empty is
// treated as missing. With no part left the result is an empty string.
QString CharacterSheetFormat::inventoryDetails(const CharacterInventoryEntry& entry)
{
    QStringList parts;
    if (entry.count > 1) {
        parts << QStringLiteral("x") + QString::number(entry.count);
    }
    if (entry.item.damage && !entry.item.damage->isEmpty()) {
        parts << QStringLiteral("урон ") + *entry.item.damage;
    }
    if (entry.item.armorClass && !entry.item.armorClass->isEmpty()) {
        parts << QStringLiteral("КЗ ") + *entry.item.armorClass;
    }
    return parts.join(QStringLiteral(" / "));
}

QString CharacterSheetFormat::equipmentWarningText(const EquipmentWarning& warning)
{
    return warning.itemName + QStringLiteral(" относится к типу \"") + warning.missingProficiency +
           QStringLiteral("\", которым персонаж может не владеть. Всё равно экипировать?");
}

std::optional<int> CharacterSheetFormat::avatarNumber(const QString& avatar)
{
    if (avatar.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // The whole text must be a number: "12" gives 12, "12a" gives nothing. The range is not
    // checked, so "-3" gives -3.
    const int number = avatar.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString CharacterSheetFormat::raceAndClasses(const CharacterDetail& character)
{
    const QString race = character.race ? character.race->name : QStringLiteral("Неизвестно");
    return race + QStringLiteral(" / ") + character.classNames();
}

// Shows the raw numbers, unlike the clamped fill of healthFraction(): 30 of 24 reads "30/24"
// beside a full bar.
QString CharacterSheetFormat::healthText(const CharacterDetail& character)
{
    return QString::number(character.currentHp) + QLatin1Char('/') + QString::number(character.hitPoints);
}

qreal CharacterSheetFormat::healthFraction(const CharacterDetail& character)
{
    // Guards the division below: a maximum of zero or less means an empty bar.
    if (character.hitPoints <= 0) {
        return 0;
    }
    // The cast to qreal comes before the division, since integers would give 0 for anything below
    // the maximum. 18 of 24 gives 0.75; negative health gives 0.
    return std::clamp(qreal(character.currentHp) / qreal(character.hitPoints), 0.0, 1.0);
}

QString CharacterSheetFormat::experienceText(const CharacterDetail& character)
{
    const ExperienceProgress& progress = character.experienceProgress;
    // At the top level "max" replaces the threshold, so nextLevelXp is not read there.
    return QString::number(progress.currentXp) + (progress.isMaxLevel
                                                      ? QStringLiteral(" / max")
                                                      : QStringLiteral(" / ") + QString::number(progress.nextLevelXp));
}

qreal CharacterSheetFormat::experienceFraction(const CharacterDetail& character)
{
    // The percentage runs from 0 to 100 and the fill from 0 to 1: 45 gives 0.45, and 120 is held
    // at 1.
    return std::clamp(character.experienceProgress.progressPercent / 100.0, 0.0, 1.0);
}

QString CharacterSheetFormat::experienceNote(const CharacterDetail& character)
{
    const ExperienceProgress& progress = character.experienceProgress;
    if (progress.isMaxLevel) {
        return QStringLiteral("Максимальный уровень");
    }
    // With next level 5 and 600 points remaining this reads "До 5: 600 XP".
    return QStringLiteral("До ") + QString::number(progress.nextLevel) + QStringLiteral(": ") +
           QString::number(progress.remainingXp) + QStringLiteral(" XP");
}
