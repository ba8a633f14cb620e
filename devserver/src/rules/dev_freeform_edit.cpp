/*
 * Turns an editor payload into a new character state. It copies the stored state, checks the
 * payload members it knows one after another and writes accepted values into the copy, while
 * faults gather in one DevFieldErrors. The copy may be half edited by then, but throwIfAny stands
 * between it and the caller. Current hit points and spent spell slots are adjusted only after that
 * point, because their limits depend on several members of the merged state. A known member that
 * is absent from the payload keeps its stored value, apart from those two adjustments.
 */
#include "rules/dev_freeform_edit.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"
#include "services/dev_field_errors.h"

#include <algorithm>
#include <limits>
#include <set>

using namespace devjson;

namespace {

// Kept as a 64-bit value so that an input such as 2147483648 compares as too large instead of
// wrapping.
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
// An edit refuses a larger count, while the add_item command caps a stack at its own constant of
// the same value. Change both together, or play could build a stack that the editor then refuses.
constexpr std::int64_t maxItemCount = 1000000;

// Both bounds are inclusive. The key names the member in the payload and in the state alike, so a
// new number field needs only a row in the table below.
struct Range {
    const char* key;
    std::int64_t min;
    std::int64_t max;
};

// The combat numbers of the editor and their allowed ranges.
constexpr Range numberFields[] = {
    {"hit_points", 0, int32Max},
    {"current_hp", 0, int32Max},
    {"temp_hp", 0, int32Max},
    {"initiative", -1000, int32Max},
    {"speed", 0, int32Max},
    {"passive_perception", -1000, int32Max},
    {"save_throw_difficulty", -1000, int32Max},
    {"mastery_bonus", -1000, int32Max},
};

// Optional texts: null and blank input are both stored as null.
constexpr const char* textFields[] = {"background", "personality_traits", "ideals", "bonds", "flaws"};

// Gives the user the same bounds that the check used, for example "Допустимо: 1…100.", so callers
// pass identical limits to this and to integerIn.
std::string rangeText(std::int64_t min, std::int64_t max)
{
    return "Допустимо: " + std::to_string(min) + "…" + std::to_string(max) + ".";
}

// Returns nullopt both for a value that is not an integer and for one outside the inclusive
// bounds, so a caller reports the two with one message.
std::optional<std::int64_t> integerIn(const Json& value, std::int64_t min, std::int64_t max)
{
    const auto number = jsonInteger(value);
    if (!number || *number < min || *number > max) {
        return std::nullopt;
    }
    return number;
}

// A list of catalogue ids; unknown ids and wrong types are field errors. Sorted and unique.
template <typename Lookup>
std::optional<Json> idList(const Json& value, const std::string& field, const std::string& what, Lookup lookup,
                           DevFieldErrors& errors)
{
    // Returning nullopt makes the caller leave its state member alone. An empty list is valid and
    // clears the member.
    if (!value.is_array()) {
        errors.add(field, "Ожидается список идентификаторов.");
        return std::nullopt;
    }
    // The set does the sorting and the removal of duplicates: [5, 2, 5] is stored as [2, 5].
    // Repeated ids are therefore not an error.
    std::set<std::int64_t> ids;
    for (const auto& element : value) {
        const auto id = jsonInteger(element);
        if (!id || !lookup(*id)) {
            // Stops at the first bad element, so a list yields at most one error, with the
            // offending value quoted as JSON.
            errors.add(field, what + ": " + dumpJson(element) + ".");
            return std::nullopt;
        }
        ids.insert(*id);
    }
    return Json(std::vector<std::int64_t>(ids.begin(), ids.end()));
}

// Merges instead of replacing: abilities that the payload does not name keep their scores. Each
// bad entry gets its own error under "abilities.<key>", so one wrong score does not hide another.
// The key is looked up exactly as sent, without the upper-casing that saving throws get.
void editAbilities(const Json& value, Json& state, DevFieldErrors& errors)
{
    if (!value.is_object()) {
        errors.add("abilities", "Характеристики передаются объектом.");
        return;
    }
    const auto& catalogue = DevRulesCatalogue::instance();
    for (const auto& [key, score] : value.items()) {
        if (!catalogue.ability(key)) {
            errors.add("abilities." + key, "Неизвестная характеристика.");
        } else if (const auto number = integerIn(score, -1000, 1000)) {
            state["abilities"][key] = *number;
        } else {
            errors.add("abilities." + key, rangeText(-1000, 1000));
        }
    }
}

// Replaces the whole list, so an ability left out loses its saving throw. The first unknown
// element ends the check and leaves the stored list as it was.
void editSavingThrows(const Json& value, Json& state, DevFieldErrors& errors)
{
    if (!value.is_array()) {
        errors.add("saving_throws", "Спасброски передаются списком.");
        return;
    }
    std::set<std::string> keys;
    for (const auto& element : value) {
        const std::string key = element.is_string() ? element.get<std::string>() : std::string();
        std::string upper = key;
        // Changes ASCII letters only, so "dex" becomes "DEX" whatever the locale, and the bytes of
        // multi-byte UTF-8 characters pass through unchanged.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        if (!DevRulesCatalogue::instance().ability(upper)) {
            errors.add("saving_throws", "Неизвестная характеристика: " + dumpJson(element) + ".");
            return;
        }
        keys.insert(upper);
    }
    // Rebuilding the list from the catalogue gives it the catalogue's order and drops repeats, so
    // the same choice is stored the same way in whatever order it was sent.
    Json list = Json::array();
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        if (keys.count(ability.key)) {
            list.push_back(ability.key);
        }
    }
    state["saving_throws"] = list;
}

// Changes levels in a copy of the class list and stores the copy only if the payload names each
// class of the character exactly once. Classes cannot be added or removed here, and other members
// of a class entry are kept.
void editClassLevels(const Json& value, Json& state, DevFieldErrors& errors)
{
    if (!value.is_array()) {
        errors.add("class_levels", "Уровни классов передаются списком.");
        return;
    }
    Json classes = state.value("classes", Json::array());
    std::set<std::int64_t> seen;
    // The size check finds classes left out; the loop finds the rest. For a character with classes
    // 1 and 4, [1] fails on size, [1, 1] on the repeated id and [1, 7] on the unknown one.
    bool mismatch = classes.size() != value.size();
    for (const auto& element : value) {
        const auto classId = element.is_object() ? jsonInteger(element.value("class_id", Json())) : std::nullopt;
        if (!classId || !seen.insert(*classId).second) {
            mismatch = true;
            continue;
        }
        auto current = std::find_if(classes.begin(), classes.end(), [&](const Json& entry) {
            return DevCharacterRules::integer(entry, "class_id") == *classId;
        });
        if (current == classes.end()) {
            mismatch = true;
            continue;
        }
        // A level out of range is a separate fault from a mismatch, and both can be reported for
        // one payload. The old level then stays in the copy, which throwIfAny later discards.
        if (const auto level = integerIn(element.value("level", Json()), 1, 100)) {
            (*current)["level"] = *level;
        } else {
            errors.add("class_levels", rangeText(1, 100));
        }
    }
    if (mismatch) {
        // The editor only changes levels of the classes the character has; anything else means it
        // worked from an outdated character.
        errors.add("class_levels", "CHARACTER_CLASSES_MISMATCH");
        return;
    }
    state["classes"] = classes;
}

// Replaces the whole list in the order sent. The first faulty attack ends the check, so the stored
// list is never replaced by part of the new one.
void editManualAttacks(const Json& value, Json& state, DevFieldErrors& errors)
{
    if (!value.is_array()) {
        errors.add("manual_attacks", "Атаки передаются списком.");
        return;
    }
    Json attacks = Json::array();
    for (const auto& element : value) {
        // Gives three outcomes: a string is trimmed, a missing or null member becomes an empty
        // text, and any other type gives nullopt, which refuses the attack.
        const auto text = [&element](const char* key) {
            const Json member = element.is_object() ? element.value(key, Json()) : Json();
            return member.is_string() ? std::optional<std::string>(trimmed(member.get<std::string>()))
                   : member.is_null() ? std::optional<std::string>(std::string())
                                      : std::nullopt;
        };
        const auto name = text("name");
        const auto attack = text("attack");
        const auto damage = text("damage");
        // The is_object test is needed although the three texts are checked too: for an element
        // such as 5 the lambda sees null members and returns empty texts, not nullopt.
        if (!element.is_object() || !name || !attack || !damage) {
            errors.add("manual_attacks", "Атака передаётся объектом с текстами name, attack и damage.");
            return;
        }
        if (name->empty()) {
            errors.add("manual_attacks", "Укажите название атаки");
            return;
        }
        // The limits apply to the trimmed texts. Attack and damage may be empty; only the name is
        // required.
        if (utf8Length(*name) > 255 || utf8Length(*attack) > 50 || utf8Length(*damage) > 100) {
            errors.add("manual_attacks", "Слишком длинный текст атаки.");
            return;
        }
        attacks.push_back({{"name", *name}, {"attack", *attack}, {"damage", *damage}});
    }
    state["manual_attacks"] = attacks;
}

// Replaces the whole inventory in the order sent, so an item missing from the payload is dropped.
// Only the four known members of an entry are stored.
void editInventory(const Json& value, Json& state, DevFieldErrors& errors)
{
    if (!value.is_array()) {
        errors.add("inventory", "Инвентарь передаётся списком.");
        return;
    }
    Json inventory = Json::array();
    // An item is identified by source and id together, since the same id may occur under two
    // sources.
    std::set<std::pair<std::string, std::int64_t>> seen;
    bool armorEquipped = false;
    for (const auto& element : value) {
        const Json source = element.is_object() ? element.value("source", Json()) : Json();
        const auto itemId = element.is_object() ? jsonInteger(element.value("item_id", Json())) : std::nullopt;
        // A missing count means 1. A bad count gets its own message below, after the shape of the
        // entry has been checked.
        const auto count =
            element.is_object() ? integerIn(element.value("count", Json(1)), 1, maxItemCount) : std::nullopt;
        const Json equipped = element.is_object() ? element.value("equipped", Json(false)) : Json();
        if (!source.is_string() || !itemId || !equipped.is_boolean()) {
            errors.add("inventory", "Предмет передаётся объектом source, item_id, count, equipped.");
            return;
        }
        if (!count) {
            errors.add("inventory", "Количество: " + rangeText(1, maxItemCount));
            return;
        }
        const auto item = DevCharacterRules::resolveItem(state, source.get<std::string>(), *itemId);
        if (!item) {
            errors.add("inventory",
                       "Неизвестный предмет " + source.get<std::string>() + ":" + std::to_string(*itemId) + ".");
            return;
        }
        if (!seen.insert({source.get<std::string>(), *itemId}).second) {
            errors.add("inventory", "Предмет " + item->name + " указан дважды.");
            return;
        }
        // Equipment is changed by its own command; here only flags that can hold survive.
        bool isEquipped = equipped.get<bool>() && DevCharacterRules::isEquippable(*item);
        // The first armour marked as equipped keeps the flag, and later ones are stored unequipped
        // without an error. With two marked, the first gets !false and sets armorEquipped, so the
        // second gets !true.
        if (isEquipped && item->type == "armor") {
            isEquipped = !armorEquipped;
            armorEquipped = true;
        }
        inventory.push_back({{"source", source}, {"item_id", *itemId}, {"count", *count}, {"equipped", isEquipped}});
    }
    state["inventory"] = inventory;
}

} // namespace

// Goes through all members before throwing, so the user sees faults from several fields at once
// instead of one per attempt.
Json DevFreeformEdit::apply(const Json& payload, const Json& current)
{
    // Edits go to this copy. The caller's state stays untouched, also when the edit is refused.
    Json state = current;
    DevFieldErrors errors;
    const auto& catalogue = DevRulesCatalogue::instance();

    if (payload.contains("name")) {
        const Json& name = payload["name"];
        // A name of the wrong type is treated as blank and gets the same message.
        const std::string text = name.is_string() ? trimmed(name.get<std::string>()) : std::string();
        if (text.empty()) {
            errors.add("name", "Введите имя персонажа.");
        } else if (utf8Length(text) > 255) {
            errors.add("name", "Имя должно быть не длиннее 255 символов.");
        } else {
            state["name"] = text;
        }
    }
    if (payload.contains("experience")) {
        if (const auto experience = integerIn(payload["experience"], 0, int32Max)) {
            state["experience"] = *experience;
        } else {
            errors.add("experience", rangeText(0, int32Max));
        }
    }
    if (payload.contains("abilities")) {
        editAbilities(payload["abilities"], state, errors);
    }
    // Here current_hp is checked only against its fixed range; its relation to hit_points is
    // settled after all members are in.
    for (const auto& field : numberFields) {
        if (!payload.contains(field.key)) {
            continue;
        }
        if (const auto number = integerIn(payload[field.key], field.min, field.max)) {
            state[field.key] = *number;
        } else {
            errors.add(field.key, "Введите целое число. " + rangeText(field.min, field.max));
        }
    }
    if (payload.contains("saving_throws")) {
        editSavingThrows(payload["saving_throws"], state, errors);
    }
    if (payload.contains("class_levels")) {
        editClassLevels(payload["class_levels"], state, errors);
    }
    if (payload.contains("skill_ids")) {
        if (auto ids = idList(
                payload["skill_ids"], "skill_ids", "Неизвестный навык",
                [&](std::int64_t id) { return catalogue.skill(id) != nullptr; }, errors)) {
            state["skill_ids"] = *ids;
        }
    }
    if (payload.contains("feature_ids")) {
        if (auto ids = idList(
                payload["feature_ids"], "feature_ids", "Неизвестное умение",
                [&](std::int64_t id) { return catalogue.feature(id) != nullptr; }, errors)) {
            state["feature_ids"] = *ids;
        }
    }
    if (payload.contains("spell_ids")) {
        if (auto ids = idList(
                payload["spell_ids"], "spell_ids", "Неизвестное заклинание",
                [&](std::int64_t id) { return catalogue.spell(id) != nullptr; }, errors)) {
            state["spell_ids"] = *ids;
        }
    }
    if (payload.contains("manual_attacks")) {
        editManualAttacks(payload["manual_attacks"], state, errors);
    }
    for (const char* key : textFields) {
        if (!payload.contains(key)) {
            continue;
        }
        const Json& value = payload[key];
        // The 2000 limit counts the text as sent, before trimming, whereas the name is trimmed
        // first and then measured.
        if (value.is_null()) {
            state[key] = nullptr;
        } else if (!value.is_string()) {
            errors.add(key, "Ожидается текст.");
        } else if (utf8Length(value.get<std::string>()) > 2000) {
            errors.add(key, "Текст должен быть не длиннее 2000 символов.");
        } else {
            const std::string text = trimmed(value.get<std::string>());
            state[key] = text.empty() ? Json(nullptr) : Json(text);
        }
    }
    if (payload.contains("inventory")) {
        editInventory(payload["inventory"], state, errors);
    }

    // Everything below may rely on a fully accepted edit. Any new check that can add an error
    // belongs above this call.
    errors.throwIfAny();

    // Current hit points never exceed the maximum the edit leaves.
    const auto hitPoints = DevCharacterRules::integer(state, "hit_points");
    // Needed even when the payload does not mention current_hp: with 30 stored, lowering
    // hit_points to 20 brings current_hp down to 20 as well.
    if (DevCharacterRules::integer(state, "current_hp") > hitPoints) {
        state["current_hp"] = hitPoints;
    }
    // Used slots of levels the new classes no longer have would never show; keep them in range.
    const auto slots = DevCharacterRules::spellSlots(state);
    // Only levels that spellSlots returns for the merged state are carried over. If {"1": 4, "3":
    // 2} is stored and the new classes give three slots of level 1 only, the result is {"1": 3}.
    Json used = Json::object();
    for (const auto& [level, total] : slots) {
        const std::string key = std::to_string(level);
        used[key] = std::clamp<std::int64_t>(
            DevCharacterRules::integer(state.value("used_spell_slots", Json::object()), key.c_str()), 0, total);
    }
    state["used_spell_slots"] = used;
    return state;
}
