/*
 * Builds the JSON that describes a character: a short row for lists and a full sheet for one
 * character. detail() assembles the sheet from section builders, which read the state through the
 * small helpers at the top and DevCharacterRules and take names from DevRulesCatalogue. The state
 * is only read, and no section depends on another having been built first. Stored ids the
 * catalogue does not know are left out or shown as null, and missing members become defaults such
 * as 0, empty text or null, so the sheet has the same top-level keys for a partial state.
 */
#include "rules/dev_character_sheet.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"

#include <algorithm>
#include <cmath>

using namespace devjson;

namespace {

// Returns a reference so that callers can read nested members without copying them. A missing key,
// or a state that is not an object, gives one shared static null; a local null would leave the
// caller with a dangling reference. A reference into the state is valid only while that state
// lives unchanged, so do not pass a temporary and keep the result.
const Json& member(const Json& state, const char* key)
{
    static const Json null;
    if (!state.is_object()) {
        return null;
    }
    const auto found = state.find(key);
    return found == state.end() ? null : *found;
}

// Keeps stored order and repeats and skips values jsonInteger cannot read, so [4, null, 2] gives 4
// and 2. A member that is not an array gives an empty list.
std::vector<std::int64_t> idList(const Json& state, const char* key)
{
    std::vector<std::int64_t> ids;
    const Json& list = member(state, key);
    if (list.is_array()) {
        for (const auto& value : list) {
            if (const auto id = jsonInteger(value)) {
                ids.push_back(*id);
            }
        }
    }
    return ids;
}

// A stored empty string stays an empty string, while a missing or non-text value becomes null, so
// the two remain distinct in the answer.
Json textOrNull(const Json& state, const char* key)
{
    const Json& value = member(state, key);
    return value.is_string() ? value : Json(nullptr);
}

// The fallback covers a missing member and one of another type, but not an empty string, which is
// returned as it is. attackRows handles empty text itself for that reason.
std::string text(const Json& state, const char* key, const std::string& fallback)
{
    const Json& value = member(state, key);
    return value.is_string() ? value.get<std::string>() : fallback;
}

bool proficientInSkill(const Json& state, std::int64_t skillId)
{
    // The list is read anew on each call, and skillRows calls this once per catalogue skill.
    const auto ids = idList(state, "skill_ids");
    return std::find(ids.begin(), ids.end(), skillId) != ids.end();
}

Json optionalText(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

std::string DevCharacterSheet::name(const Json& state)
{
    return text(state, "name", "");
}

// Joins the names in the order of the class entries, with the separator added only once there is
// text before it. A character without a known class gets an empty string.
std::string DevCharacterSheet::classNames(const Json& state)
{
    std::string result;
    for (const auto* characterClass : DevCharacterRules::classes(state)) {
        if (!result.empty()) {
            result += " / ";
        }
        result += characterClass->name;
    }
    return result;
}

Json DevCharacterSheet::listItem(std::int64_t id, std::int64_t version, const Json& state)
{
    // A state without race_id looks up id 0. The result may be null, so the name is guarded below.
    const auto* race = DevRulesCatalogue::instance().race(DevCharacterRules::integer(state, "race_id"));
    // A state without a status counts as completed here and in detail(). The two defaults must
    // stay equal, or the list and the sheet would disagree about the same character.
    const std::string status = text(state, "status", "completed");
    return Json{{"id", id},
                {"name", name(state)},
                {"level", DevCharacterRules::totalLevel(state)},
                {"class_name", classNames(state)},
                {"race_name", race ? Json(race->name) : Json(nullptr)},
                {"status", status},
                {"avatar", text(state, "avatar", "")},
                {"version", version}};
}

// Mixes two kinds of values. Total level, armour, proficiencies, spell slots, progress and weapon
// attacks are worked out from the state on each call. Hit points, initiative, speed, passive
// perception, save difficulty and the mastery bonus are given as stored, so a change of classes or
// abilities does not reach them through this code.
Json DevCharacterSheet::detail(std::int64_t id, std::int64_t version, const Json& state)
{
    const std::string status = text(state, "status", "completed");

    Json abilities = Json::object();
    // Walks the catalogue's abilities rather than the stored ones, so an ability without a stored
    // score still appears, with 10, and stored keys the catalogue lacks stay out.
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        abilities[ability.key] = DevCharacterRules::abilityScore(state, ability.key);
    }
    Json savingThrows = Json::array();
    // Asking per catalogue ability gives catalogue order whatever the stored order, and a key
    // stored twice is not listed twice.
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        if (DevCharacterRules::hasSavingThrow(state, ability.key)) {
            savingThrows.push_back(ability.key);
        }
    }
    const Json& deathSaves = member(state, "death_saves");

    const auto slots = DevCharacterRules::spellSlots(state);
    // This may be the shared null when nothing is stored; integer() then answers 0 for each level.
    const Json& storedUsed = member(state, "used_spell_slots");
    Json spellSlots = Json::object();
    Json usedSlots = Json::object();
    Json slotRows = Json::object();
    // Only spell levels that have slots are visited, so use stored for a level the character has
    // no slots for does not show.
    for (const auto& [level, total] : slots) {
        const std::string key = std::to_string(level);
        // Stored use is looked up under the spell level as text, such as "1", and limited to the
        // current total. With 5 used of 3 slots, used is 3 and available 0. Without the clamp,
        // available could turn negative or exceed the total.
        const auto used = std::clamp<std::int64_t>(DevCharacterRules::integer(storedUsed, key.c_str()), 0, total);
        spellSlots[key] = total;
        usedSlots[key] = used;
        slotRows[key] = Json{{"total", total}, {"used", used}, {"available", total - used}};
    }

    const Json& money = member(state, "money");
    Json moneyJson = Json::object();
    // The five coins are present even when money itself is missing, each with 0 for an amount that
    // is not stored.
    for (const char* coin : {"gp", "sp", "cp", "ep", "pp"}) {
        moneyJson[coin] = DevCharacterRules::integer(money, coin);
    }

    return Json{{"id", id},
                {"name", name(state)},
                {"avatar", text(state, "avatar", "")},
                {"status", status},
                {"is_completed", status == "completed"},
                {"version", version},
                {"race", raceJson(state)},
                {"classes", classesJson(state)},
                {"total_level", DevCharacterRules::totalLevel(state)},
                {"experience", DevCharacterRules::integer(state, "experience")},
                {"alignment", alignmentJson(state)},
                {"abilities", abilities},
                {"armor", DevCharacterRules::armorClass(state)},
                {"hit_points", DevCharacterRules::integer(state, "hit_points")},
                {"current_hp", DevCharacterRules::integer(state, "current_hp")},
                {"temp_hp", DevCharacterRules::integer(state, "temp_hp")},
                {"initiative", DevCharacterRules::integer(state, "initiative")},
                {"speed", DevCharacterRules::integer(state, "speed")},
                {"passive_perception", DevCharacterRules::integer(state, "passive_perception")},
                {"save_throw_difficulty", DevCharacterRules::integer(state, "save_throw_difficulty")},
                {"mastery_bonus", DevCharacterRules::integer(state, "mastery_bonus")},
                {"saving_throws", savingThrows},
                {"saving_throw_rows", savingThrowRows(state)},
                {"death_saves",
                 {{"successes", DevCharacterRules::integer(deathSaves, "successes")},
                  {"failures", DevCharacterRules::integer(deathSaves, "failures")}}},
                {"skills", skillsJson(state)},
                {"skill_rows", skillRows(state)},
                {"features", featuresJson(state)},
                {"spells", spellsJson(state)},
                {"component_labels", DevRulesCatalogue::instance().componentLabels()},
                {"spell_slots", spellSlots},
                {"used_spell_slots", usedSlots},
                {"spell_slot_rows", slotRows},
                {"languages", languagesJson(state)},
                {"money", moneyJson},
                {"background", textOrNull(state, "background")},
                {"personality_traits", textOrNull(state, "personality_traits")},
                {"ideals", textOrNull(state, "ideals")},
                {"bonds", textOrNull(state, "bonds")},
                {"flaws", textOrNull(state, "flaws")},
                {"mastery",
                 {{"armor", DevCharacterRules::armorProficiencies(state)},
                  {"weapons", DevCharacterRules::weaponProficiencies(state)},
                  {"tools", Json::array()}}},
                {"pending_level_ups", DevCharacterRules::pendingLevelUps(state)},
                {"experience_progress", experienceProgress(state)},
                {"attack_rows", attackRows(state)},
                {"inventory_groups", inventoryGroups(state)}};
}

Json DevCharacterSheet::raceJson(const Json& state)
{
    const auto* race = DevRulesCatalogue::instance().race(DevCharacterRules::integer(state, "race_id"));
    if (!race) {
        return nullptr;
    }
    return Json{{"id", race->id}, {"name", race->name}, {"speed", race->speed}, {"dark_vision", race->darkVision}};
}

Json DevCharacterSheet::alignmentJson(const Json& state)
{
    const auto* alignment = DevRulesCatalogue::instance().alignment(DevCharacterRules::integer(state, "alignment_id"));
    if (!alignment) {
        return nullptr;
    }
    return Json{{"id", alignment->id}, {"name", alignment->name}, {"short_name", alignment->shortName}};
}

Json DevCharacterSheet::classesJson(const Json& state)
{
    Json result = Json::array();
    const Json& entries = member(state, "classes");
    if (!entries.is_array()) {
        return result;
    }
    for (const auto& entry : entries) {
        const auto* characterClass =
            DevRulesCatalogue::instance().characterClass(DevCharacterRules::integer(entry, "class_id"));
        // An entry with an unknown class is left out here although totalLevel still counts its
        // level, so the listed levels may add up to less than total_level.
        if (!characterClass) {
            continue;
        }
        // The level is passed on as stored, without the limits that totalLevel and spellSlots
        // apply.
        result.push_back({{"id", characterClass->id},
                          {"name", characterClass->name},
                          {"level", DevCharacterRules::integer(entry, "level")},
                          {"hit_dice", "d" + std::to_string(characterClass->hitDie)}});
    }
    return result;
}

Json DevCharacterSheet::savingThrowRows(const Json& state)
{
    // The bonus is the stored one, not proficiencyBonusForLevel, so these rows agree with the
    // mastery_bonus shown on the sheet.
    const auto mastery = DevCharacterRules::integer(state, "mastery_bonus");
    Json rows = Json::array();
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        const bool proficient = DevCharacterRules::hasSavingThrow(state, ability.key);
        // With DEX 14 and a mastery bonus of 2, a proficient throw gets 2 + 2 = 4 and any other
        // gets 2.
        const auto value = DevCharacterRules::abilityModifier(state, ability.key) + (proficient ? mastery : 0);
        rows.push_back({{"name", ability.abbreviation}, {"value", signedNumber(value)}, {"proficient", proficient}});
    }
    return rows;
}

// Lists only the skills stored for the character, in stored order and with a description;
// skillRows covers the catalogue's skills instead.
Json DevCharacterSheet::skillsJson(const Json& state)
{
    Json result = Json::array();
    for (const auto id : idList(state, "skill_ids")) {
        const auto* skill = DevRulesCatalogue::instance().skill(id);
        if (!skill) {
            continue;
        }
        // When the catalogue has no such ability, the description falls back to the key held by
        // the skill, so the sentence stays complete.
        const auto* ability = DevRulesCatalogue::instance().ability(skill->ability);
        result.push_back({{"id", skill->id},
                          {"name", skill->name},
                          {"description", "Проверки навыка основаны на характеристике «" +
                                              (ability ? ability->name : skill->ability) + "»."}});
    }
    return result;
}

Json DevCharacterSheet::skillRows(const Json& state)
{
    const auto mastery = DevCharacterRules::integer(state, "mastery_bonus");
    Json rows = Json::array();
    for (const auto& skill : DevRulesCatalogue::instance().skills()) {
        // Skills the character lacks get a row too, since their checks still use the ability
        // modifier. With a modifier of -1 and a bonus of 3, a proficient skill gets 2 and any
        // other -1.
        const bool proficient = proficientInSkill(state, skill.id);
        const auto value = DevCharacterRules::abilityModifier(state, skill.ability) + (proficient ? mastery : 0);
        rows.push_back({{"id", skill.id},
                        {"name", skill.name},
                        {"group", skill.ability},
                        {"value", signedNumber(value)},
                        {"proficient", proficient}});
    }
    return rows;
}

Json DevCharacterSheet::featuresJson(const Json& state)
{
    Json result = Json::array();
    // Order and repeats follow feature_ids; an id without a catalogue record is dropped.
    for (const auto id : idList(state, "feature_ids")) {
        if (const auto* feature = DevRulesCatalogue::instance().feature(id)) {
            result.push_back({{"id", feature->id}, {"name", feature->name}, {"description", feature->description}});
        }
    }
    return result;
}

Json DevCharacterSheet::spellsJson(const Json& state)
{
    // Pointers are collected first so that sorting moves only pointers; the JSON is built once the
    // order is settled.
    std::vector<const DevSpell*> spells;
    for (const auto id : idList(state, "spell_ids")) {
        if (const auto* spell = DevRulesCatalogue::instance().spell(id)) {
            spells.push_back(spell);
        }
    }
    // Cantrips first, then by level; the catalogue order within a level.
    std::stable_sort(spells.begin(), spells.end(), [](const DevSpell* a, const DevSpell* b) {
        // Stored spells 7 (level 1), 3 (level 1) and 9 (level 0) come out as 9, 3, 7. Level and id
        // are equal only for a repeated spell, and repeats stay in the list.
        return a->level != b->level ? a->level < b->level : a->id < b->id;
    });
    Json result = Json::array();
    for (const auto* spell : spells) {
        result.push_back(DevRulesCatalogue::instance().spellJson(*spell));
    }
    return result;
}

Json DevCharacterSheet::languagesJson(const Json& state)
{
    Json result = Json::array();
    for (const auto id : idList(state, "language_ids")) {
        if (const auto* language = DevRulesCatalogue::instance().language(id)) {
            // Each inner pair starts with a string, which is what makes the JSON library read the
            // braces as an object; a differently shaped element would turn the whole into an
            // array.
            result.push_back({{"id", language->id}, {"name", language->name}});
        }
    }
    return result;
}

Json DevCharacterSheet::experienceProgress(const Json& state)
{
    const auto experience = DevCharacterRules::integer(state, "experience");
    // Held within 1 to 20 so that the threshold lookups work for a character without classes.
    // currentLevel still reports the raw total, so total level 0 gives currentLevel 0 and
    // nextLevel 2.
    const int level = std::clamp(DevCharacterRules::totalLevel(state), 1, DevCharacterRules::maxLevel);
    // Handled apart because no threshold follows level 20: experienceForLevel would clamp level 21
    // to the same value, and the ratio below would divide by zero.
    if (DevCharacterRules::totalLevel(state) >= DevCharacterRules::maxLevel) {
        return Json{{"currentLevel", DevCharacterRules::totalLevel(state)},
                    {"nextLevel", DevCharacterRules::maxLevel},
                    {"currentXp", experience},
                    {"nextLevelXp", DevCharacterRules::experienceForLevel(DevCharacterRules::maxLevel)},
                    {"remainingXp", 0},
                    {"progressPercent", 100.0},
                    {"isMaxLevel", true}};
    }
    const auto from = DevCharacterRules::experienceForLevel(level);
    const auto to = DevCharacterRules::experienceForLevel(level + 1);
    // At level 3 the span runs from 900 to 2700, so 1800 points give 0.5. The clamp holds the
    // ratio at 0 when experience lies below the current level's threshold, and at 1 when it is
    // already past the next one, as happens while a level-up is pending.
    const double ratio = std::clamp(static_cast<double>(experience - from) / static_cast<double>(to - from), 0.0, 1.0);
    // Rounding the ratio times 1000 and dividing by 10 leaves one decimal: level 1 with 100 points
    // gives 0.3333, then 333, then 33.3. remainingXp stops at 0 once the next threshold is passed.
    return Json{{"currentLevel", DevCharacterRules::totalLevel(state)},
                {"nextLevel", level + 1},
                {"currentXp", experience},
                {"nextLevelXp", to},
                {"remainingXp", std::max<std::int64_t>(0, to - experience)},
                {"progressPercent", std::round(ratio * 1000.0) / 10.0},
                {"isMaxLevel", false}};
}

// Equipped weapons come first, then the manual attacks, both in stored order. Weapon numbers are
// calculated here, while manual texts are passed through.
Json DevCharacterSheet::attackRows(const Json& state)
{
    Json rows = Json::array();
    const auto mastery = DevCharacterRules::integer(state, "mastery_bonus");
    const auto weapons = DevCharacterRules::weaponProficiencies(state);
    const Json& inventory = member(state, "inventory");
    if (inventory.is_array()) {
        for (const auto& entry : inventory) {
            if (!entry.is_object() || !entry.value("equipped", false)) {
                continue;
            }
            const auto item = DevCharacterRules::resolveItem(state, entry.value("source", std::string("base")),
                                                             DevCharacterRules::integer(entry, "item_id"));
            if (!item || item->type != "weapon") {
                continue;
            }
            const int strength = DevCharacterRules::abilityModifier(state, "STR");
            const int dexterity = DevCharacterRules::abilityModifier(state, "DEX");
            // Ranged is tested first, so a weapon that is both ranged and finesse uses dexterity
            // even when strength is higher.
            const int modifier = item->ranged ? dexterity : item->finesse ? std::max(strength, dexterity) : strength;
            // A weapon without a subtype counts as not proficient here, although
            // missingProficiency asks for no confirmation when it is equipped.
            const bool proficient =
                item->subtype && std::find(weapons.begin(), weapons.end(), *item->subtype) != weapons.end();
            std::string damage = "-";
            // The ability modifier joins the dice text without the mastery bonus, and a modifier
            // of 0 adds nothing. The damage type is shown only along with a damage text; otherwise
            // the dash stays alone.
            if (item->damage) {
                damage = *item->damage + (modifier != 0 ? signedNumber(modifier) : "");
                if (item->damageType) {
                    damage += " " + *item->damageType;
                }
            }
            rows.push_back({{"name", item->name},
                            {"attack", signedNumber(modifier + (proficient ? mastery : 0))},
                            {"damage", damage},
                            {"kind", "weapon"},
                            {"manual_index", nullptr}});
        }
    }
    const Json& manual = member(state, "manual_attacks");
    if (manual.is_array()) {
        // Counts each element of manual_attacks, so manual_index is the position in the stored
        // array. Skipping an element without counting it would shift the later positions. An
        // element that is not an object still gives a row, with an empty name and dashes.
        std::int64_t index = 0;
        for (const auto& attack : manual) {
            const std::string attackText = text(attack, "attack", "");
            const std::string damageText = text(attack, "damage", "");
            rows.push_back({{"name", text(attack, "name", "")},
                            {"attack", attackText.empty() ? "-" : attackText},
                            {"damage", damageText.empty() ? "-" : damageText},
                            {"kind", "manual"},
                            {"manual_index", index++}});
        }
    }
    return rows;
}

// Scans the inventory once per known kind, which puts the groups in the order of the table and
// keeps inventory order within a group. An entry that resolves to an item lands in exactly one
// group, others are left out, and a group without entries is not sent.
Json DevCharacterSheet::inventoryGroups(const Json& state)
{
    struct Group {
        const char* key;
        const char* label;
    };
    // The keys are compared with the item's type. The "item" row has to stay, because unknown
    // kinds are assigned to it and would match no group without it.
    static const Group known[] = {{"weapon", "Оружие"},   {"armor", "Броня"}, {"tool", "Инструменты"},
                                  {"gear", "Снаряжение"}, {"pack", "Наборы"}, {"item", "Предметы"}};
    Json groups = Json::array();
    const Json& inventory = member(state, "inventory");
    if (!inventory.is_array()) {
        return groups;
    }
    // Known kinds in a fixed order; any other kind a character's own item may have goes to "item".
    for (const auto& group : known) {
        Json entries = Json::array();
        for (const auto& entry : inventory) {
            if (!entry.is_object()) {
                continue;
            }
            const std::string source = entry.value("source", std::string("base"));
            const auto itemId = DevCharacterRules::integer(entry, "item_id");
            const auto item = DevCharacterRules::resolveItem(state, source, itemId);
            if (!item) {
                continue;
            }
            const bool knownKind = std::any_of(std::begin(known), std::end(known),
                                               [&item](const Group& g) { return item->type == g.key; });
            // Only the grouping changes: an item of type "ring" goes under "item", while its
            // "type" in the answer still says "ring".
            const std::string groupKey = knownKind ? item->type : "item";
            if (groupKey != group.key) {
                continue;
            }
            // A missing count means one piece. The equipped flag is passed on only for weapons and
            // armour, so a flag stored on another kind reads as false. An empty description
            // becomes null, like an absent damage or armour class. Damage and its type are joined
            // by a space, so "1d6" with "fire" gives "1d6 fire".
            entries.push_back(
                {{"source", source},
                 {"id", itemId},
                 {"count", DevCharacterRules::integer(entry, "count", 1)},
                 {"equipped", DevCharacterRules::isEquippable(*item) && entry.value("equipped", false)},
                 {"type", item->type},
                 {"item",
                  {{"name", item->name},
                   {"description", item->description.empty() ? Json(nullptr) : Json(item->description)},
                   {"damage", item->damage ? Json(*item->damage + (item->damageType ? " " + *item->damageType : ""))
                                           : Json(nullptr)},
                   {"armor_class", optionalText(item->armorClass)},
                   {"subtype", item->subtype ? Json(*item->subtype) : Json(nullptr)}}}});
        }
        if (!entries.empty()) {
            groups.push_back({{"key", group.key}, {"label", group.label}, {"entries", entries}});
        }
    }
    return groups;
}
