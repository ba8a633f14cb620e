/*
 * Computes character numbers from a JSON state passed in by the caller and keeps nothing between
 * calls. Plain numbers are read through integer(), so a missing or unreadable one becomes a
 * default. Class and item ids are resolved against the DevRulesCatalogue singleton, and an id it
 * does not know contributes no record. Larger results build on smaller ones: armour class uses
 * resolveItem, leadingNumber and the DEX modifier, while pending level-ups compare the experience
 * table with the summed class levels.
 */
#include "rules/dev_character_rules.h"

#include "rules/dev_rules_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

using namespace devjson;

namespace {

// Indexed by level minus one. The values must keep rising: levelForExperience stops at the first
// threshold that is not met, and the sheet's progress divides by the gap between two neighbours.
constexpr std::array<std::int64_t, DevCharacterRules::maxLevel> experienceThresholds = {
    0,     300,    900,    2700,   6500,   14000,  23000,  34000,  48000,  64000,
    85000, 100000, 120000, 140000, 165000, 195000, 225000, 265000, 305000, 355000};

// Slots per spell level of a full caster of levels 1 to 20.
constexpr std::array<std::array<int, 9>, DevCharacterRules::maxLevel> fullCasterSlots = {{
    {2, 0, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 2, 0, 0, 0, 0, 0, 0, 0}, {4, 3, 0, 0, 0, 0, 0, 0, 0},
    {4, 3, 2, 0, 0, 0, 0, 0, 0}, {4, 3, 3, 0, 0, 0, 0, 0, 0}, {4, 3, 3, 1, 0, 0, 0, 0, 0}, {4, 3, 3, 2, 0, 0, 0, 0, 0},
    {4, 3, 3, 3, 1, 0, 0, 0, 0}, {4, 3, 3, 3, 2, 0, 0, 0, 0}, {4, 3, 3, 3, 2, 1, 0, 0, 0}, {4, 3, 3, 3, 2, 1, 0, 0, 0},
    {4, 3, 3, 3, 2, 1, 1, 0, 0}, {4, 3, 3, 3, 2, 1, 1, 0, 0}, {4, 3, 3, 3, 2, 1, 1, 1, 0}, {4, 3, 3, 3, 2, 1, 1, 1, 0},
    {4, 3, 3, 3, 2, 1, 1, 1, 1}, {4, 3, 3, 3, 3, 1, 1, 1, 1}, {4, 3, 3, 3, 3, 2, 1, 1, 1}, {4, 3, 3, 3, 3, 2, 2, 1, 1},
}};

std::int64_t classLevel(const Json& entry)
{
    return entry.is_object() ? DevCharacterRules::integer(entry, "level") : 0;
}

// Leaves target ascending and without repeats: {1, 3} merged with {2, 3} becomes {1, 2, 3}. The
// search is linear because target is unsorted while values are being appended.
void addUnique(std::vector<int>& target, const std::vector<int>& values)
{
    for (const int value : values) {
        if (std::find(target.begin(), target.end(), value) == target.end()) {
            target.push_back(value);
        }
    }
    std::sort(target.begin(), target.end());
}

// A missing key and a value of another type both give nothing, so the caller picks a default with
// value_or or leaves the field empty.
std::optional<std::string> optionalText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

std::string DevCharacterRules::inventorySource(const Json& entry)
{
    // For an entry that is not an object, end() stands for a missing member, so the one test below
    // covers both cases.
    const auto found = entry.is_object() ? entry.find("source") : entry.end();
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string("base");
}

// A state that is not an object, a missing key and a value jsonInteger cannot read lead to the
// same fallback, which lets callers pass a null member straight in.
std::int64_t DevCharacterRules::integer(const Json& state, const char* key, std::int64_t fallback)
{
    if (!state.is_object()) {
        return fallback;
    }
    const auto found = state.find(key);
    if (found == state.end()) {
        return fallback;
    }
    return jsonInteger(*found).value_or(fallback);
}

// An absent score counts as 10, which abilityModifier turns into 0, so an incomplete state gets
// neither bonus nor penalty.
int DevCharacterRules::abilityScore(const Json& state, const std::string& key)
{
    const auto abilities = state.find("abilities");
    if (abilities == state.end() || !abilities->is_object()) {
        return 10;
    }
    return static_cast<int>(integer(*abilities, key.c_str(), 10));
}

int DevCharacterRules::abilityModifier(const Json& state, const std::string& key)
{
    const int score = abilityScore(state, key);
    // Integer division would cut -1 / 2 to 0 and a score of 9 would lose its penalty, hence the
    // division by 2.0 and the floor.
    return static_cast<int>(std::floor((score - 10) / 2.0));
}

// Counts each object entry's level, even when the catalogue does not know its class.
int DevCharacterRules::totalLevel(const Json& state)
{
    std::int64_t total = 0;
    const auto classes = state.find("classes");
    if (classes != state.end() && classes->is_array()) {
        for (const auto& entry : *classes) {
            total += classLevel(entry);
        }
    }
    // Clamped while still 64-bit so that narrowing to int cannot overflow. The upper bound is
    // 1000, not maxLevel, so code that indexes a table by this total has to clamp again.
    return static_cast<int>(std::clamp<std::int64_t>(total, 0, 1000));
}

std::int64_t DevCharacterRules::experienceForLevel(int level)
{
    return experienceThresholds[static_cast<std::size_t>(std::clamp(level, 1, maxLevel) - 1)];
}

int DevCharacterRules::levelForExperience(std::int64_t experience)
{
    int level = 1;
    // The maxLevel test is what ends the loop: experienceForLevel clamps, so level 21 would repeat
    // the level 20 threshold and be met again and again. With 2700 points levels 2, 3 and 4 are
    // met and 6500 is not, giving 4.
    while (level < maxLevel && experience >= experienceForLevel(level + 1)) {
        ++level;
    }
    return level;
}

int DevCharacterRules::pendingLevelUps(const Json& state)
{
    const int reachable = levelForExperience(integer(state, "experience"));
    // With 7000 points the table allows level 5, so a total level of 3 leaves 2 pending. A state
    // without classes has total level 0 and therefore at least 1 pending.
    return std::max(0, reachable - totalLevel(state));
}

int DevCharacterRules::proficiencyBonusForLevel(int level)
{
    // Integer division raises the bonus every four levels: 1 to 4 give 2, 5 gives 3, 17 to 20 give
    // 6.
    return 2 + (std::clamp(level, 1, maxLevel) - 1) / 4;
}

// Keeps stored order and repeats, and drops entries whose class the catalogue does not know. The
// pointers come from the catalogue, so callers must not delete them.
std::vector<const DevClass*> DevCharacterRules::classes(const Json& state)
{
    std::vector<const DevClass*> result;
    const auto entries = state.find("classes");
    if (entries == state.end() || !entries->is_array()) {
        return result;
    }
    for (const auto& entry : *entries) {
        if (const auto* found = DevRulesCatalogue::instance().characterClass(integer(entry, "class_id"))) {
            result.push_back(found);
        }
    }
    return result;
}

std::vector<int> DevCharacterRules::armorProficiencies(const Json& state)
{
    std::vector<int> result;
    for (const auto* characterClass : classes(state)) {
        addUnique(result, characterClass->armor);
    }
    return result;
}

std::vector<int> DevCharacterRules::weaponProficiencies(const Json& state)
{
    std::vector<int> result;
    for (const auto* characterClass : classes(state)) {
        addUnique(result, characterClass->weapons);
    }
    return result;
}

bool DevCharacterRules::hasSavingThrow(const Json& state, const std::string& key)
{
    const auto throws = state.find("saving_throws");
    if (throws == state.end() || !throws->is_array()) {
        return false;
    }
    return std::any_of(throws->begin(), throws->end(),
                       [&key](const Json& value) { return value.is_string() && value.get<std::string>() == key; });
}

// Adds up caster levels by kind, then reads one row of the full caster table. Full level 3 with
// half level 5 gives 3 + 5 / 2 = 5, the row {4, 3, 2}.
std::map<int, int> DevCharacterRules::spellSlots(const Json& state)
{
    int fullLevels = 0;
    int halfLevels = 0;
    int casterClasses = 0;
    const auto entries = state.find("classes");
    if (entries != state.end() && entries->is_array()) {
        for (const auto& entry : *entries) {
            const auto* characterClass = DevRulesCatalogue::instance().characterClass(integer(entry, "class_id"));
            if (!characterClass) {
                continue;
            }
            // Clamped per entry so that a negative level cannot take away from another class.
            const int level = static_cast<int>(std::clamp<std::int64_t>(classLevel(entry), 0, maxLevel));
            if (characterClass->caster == DevCasterKind::Full) {
                fullLevels += level;
                ++casterClasses;
            } else if (characterClass->caster == DevCasterKind::Half) {
                halfLevels += level;
                ++casterClasses;
            }
        }
    }
    int casterLevel = 0;
    // casterClasses counts entries, so two half casters take the other branch and round down
    // together. For a single one, level 1 must give 0 although (1 + 1) / 2 is 1; level 5 gives 3.
    if (casterClasses == 1 && fullLevels == 0) {
        // A single half caster gains its first slots at level 2 and rounds up afterwards.
        casterLevel = halfLevels >= 2 ? (halfLevels + 1) / 2 : 0;
    } else {
        casterLevel = fullLevels + halfLevels / 2;
    }
    std::map<int, int> slots;
    if (casterLevel <= 0) {
        return slots;
    }
    // Several classes can add up to more than 20, so the sum is capped before it becomes an index.
    const auto& row = fullCasterSlots[static_cast<std::size_t>(std::min(casterLevel, maxLevel) - 1)];
    for (std::size_t index = 0; index < row.size(); ++index) {
        if (row[index] > 0) {
            slots[static_cast<int>(index) + 1] = row[index];
        }
    }
    return slots;
}

// Returns a copy, so changing the result touches neither the state nor the catalogue. An unknown
// source or an unmatched id gives nothing.
std::optional<DevItem> DevCharacterRules::resolveItem(const Json& state, const std::string& source, std::int64_t itemId)
{
    if (source == "base") {
        if (const auto* item = DevRulesCatalogue::instance().item(itemId)) {
            return *item;
        }
        return std::nullopt;
    }
    if (source != "custom") {
        return std::nullopt;
    }
    const auto custom = state.find("custom_items");
    if (custom == state.end() || !custom->is_array()) {
        return std::nullopt;
    }
    for (const auto& entry : *custom) {
        // The first entry with the id wins; a later one with the same id is not reached.
        if (!entry.is_object() || integer(entry, "id") != itemId) {
            continue;
        }
        DevItem item;
        item.id = static_cast<int>(itemId);
        item.name = optionalText(entry, "name").value_or("Неизвестный предмет");
        item.description = optionalText(entry, "description").value_or("");
        item.type = optionalText(entry, "type").value_or("item");
        if (entry.contains("subtype") && jsonInteger(entry["subtype"])) {
            item.subtype = static_cast<int>(*jsonInteger(entry["subtype"]));
        }
        item.damage = optionalText(entry, "damage");
        item.damageType = optionalText(entry, "damage_type");
        item.armorClass = optionalText(entry, "armor_class");
        item.finesse = entry.value("finesse", false);
        item.ranged = entry.value("ranged", false);
        return item;
    }
    return std::nullopt;
}

bool DevCharacterRules::isEquippable(const DevItem& item)
{
    return item.type == "weapon" || item.type == "armor";
}

std::optional<std::string> DevCharacterRules::missingProficiency(const Json& state, const DevItem& item)
{
    // Without a subtype there is nothing to compare with the known kinds, so the item passes
    // without a confirmation.
    if (!item.subtype || !isEquippable(item)) {
        return std::nullopt;
    }
    const bool weapon = item.type == "weapon";
    const auto known = weapon ? weaponProficiencies(state) : armorProficiencies(state);
    if (std::find(known.begin(), known.end(), *item.subtype) != known.end()) {
        return std::nullopt;
    }
    return weapon ? "оружие без владения" : "броня без владения";
}

std::optional<int> DevCharacterRules::leadingNumber(const std::string& text)
{
    std::size_t index = 0;
    // The cast is needed because isdigit is undefined for negative values, which bytes of UTF-8
    // text can be as plain char.
    while (index < text.size() && !std::isdigit(static_cast<unsigned char>(text[index]))) {
        ++index;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    int value = 0;
    // The bound on value keeps a long run of digits from overflowing int: "1234567" gives 123456.
    while (index < text.size() && std::isdigit(static_cast<unsigned char>(text[index])) && value < 100000) {
        value = value * 10 + (text[index] - '0');
        ++index;
    }
    return value;
}

// The first equipped armour in inventory order whose text holds a number decides the result; later
// pieces add nothing.
int DevCharacterRules::armorClass(const Json& state)
{
    const int dexterity = abilityModifier(state, "DEX");
    const auto inventory = state.find("inventory");
    if (inventory != state.end() && inventory->is_array()) {
        for (const auto& entry : *inventory) {
            if (!entry.is_object() || !entry.value("equipped", false)) {
                continue;
            }
            const auto item = resolveItem(state, entry.value("source", std::string("base")), integer(entry, "item_id"));
            if (!item || item->type != "armor" || !item->armorClass) {
                continue;
            }
            const auto base = leadingNumber(*item->armorClass);
            if (!base) {
                continue;
            }
            // With base 13 and DEX 18 (+4), subtype 1 gives 17, subtype 2 gives 15 and others 13.
            // The min limits only a bonus: a modifier of -1 still lowers subtype 2 to 12.
            switch (item->subtype.value_or(0)) {
            case 1:
                return *base + dexterity;
            case 2:
                return *base + std::min(dexterity, 2);
            default:
                return *base;
            }
        }
    }
    return 10 + dexterity;
}

int DevCharacterRules::shortRestHealing(const Json& state)
{
    int die = 0;
    for (const auto* characterClass : classes(state)) {
        // The largest die among the classes is used for the whole rest. Level 5 with a d10 and CON
        // 14 heals 2 dice of 10 / 2 + 1 + 2 = 8, so 16.
        die = std::max(die, characterClass->hitDie);
    }
    // Without a known class no die was found, and a d8 is assumed.
    if (die == 0) {
        die = 8;
    }
    const int dice = std::max(1, totalLevel(state) / 2);
    const int perDie = std::max(1, die / 2 + 1 + abilityModifier(state, "CON"));
    return dice * perDie;
}
