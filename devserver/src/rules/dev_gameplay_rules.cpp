/*
 * Checks and carries out the gameplay commands sent for a character. The work has two steps:
 * validate looks only at the command type and the shape of the payload, then apply changes the
 * given state in place. Since apply reads payload members without checking them again, it must run
 * only after validate has accepted the same type and payload. Refusals that depend on the
 * character, such as a missing item or an unconfirmed proficiency, come from apply before it has
 * changed anything. Hit points, experience, spent slots and item counts are brought into range
 * instead of being refused.
 */
#include "rules/dev_gameplay_rules.h"

#include "rules/dev_character_rules.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace devjson;

namespace {

// Does not fit in 32 bits, so temporary hit points must be carried as 64-bit values. It applies
// only when temp_hp is set directly; the freeform edit has its own, lower bound.
constexpr std::int64_t maxTempHp = 4294967296LL;
// The same upper bound that the freeform edit accepts for experience, so a total reached in play
// can still be saved there.
constexpr std::int64_t maxExperience = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t maxItemCount = 1000000;

// A new command needs its name here, with the array size raised, and a branch in both validate and
// apply. Without the branches it is known and yet refused as UNSUPPORTED_COMMAND.
const std::array<std::string, 8> knownTypes = {"update_gameplay", "rest",       "toggle_equipment",
                                               "apply_damage",    "heal",       "gain_experience",
                                               "add_item",        "remove_item"};

DevCommandRejection invalid(const std::string& message)
{
    return {"INVALID_PAYLOAD", message};
}

// Returns nullptr only for an absent member; a member holding JSON null gives a valid pointer, so
// callers test is_null themselves. The pointer refers into the object and must not outlive it or a
// change to it.
const Json* find(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The amount of damage, healing or experience: a non-negative integer.
std::optional<DevCommandRejection> validateAmount(const Json& payload)
{
    const Json* amount = find(payload, "amount");
    // Zero is accepted and adds or takes nothing. No upper limit is set here, so the arithmetic in
    // apply has to cope with any 64-bit amount.
    if (!amount || !jsonInteger(*amount) || *jsonInteger(*amount) < 0) {
        return invalid("Поле amount должно быть неотрицательным целым числом.");
    }
    return std::nullopt;
}

// Index of the first inventory entry with this source and item id.
std::optional<std::size_t> findEntry(const Json& state, const std::string& source, std::int64_t itemId)
{
    const auto inventory = state.find("inventory");
    // A missing or malformed inventory is treated as an empty one.
    if (inventory == state.end() || !inventory->is_array()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < inventory->size(); ++index) {
        const Json& entry = (*inventory)[index];
        // An entry without a source counts as "base"; applyToggle uses the same default when it
        // reads entries.
        if (entry.is_object() && entry.value("source", std::string("base")) == source &&
            DevCharacterRules::integer(entry, "item_id") == itemId) {
            return index;
        }
    }
    return std::nullopt;
}

// For an item the character does not hold. applyAddItem uses the same reason code with another
// text when the item itself is unknown.
DevCommandRejection itemNotFound(const std::string& source, std::int64_t itemId)
{
    return {"ITEM_NOT_FOUND", "Предмет " + source + ":" + std::to_string(itemId) + " не найден в инвентаре персонажа."};
}

} // namespace

bool DevGameplayRules::isKnownType(const std::string& type)
{
    return std::find(knownTypes.begin(), knownTypes.end(), type) != knownTypes.end();
}

// Returns nullopt when the payload is acceptable. It never sees the state, so an accepted command
// can still be refused by apply. The dereferences in apply rest on the checks made here, and
// loosening one means revisiting the matching branch there.
std::optional<DevCommandRejection> DevGameplayRules::validate(const std::string& type, const Json& payload)
{
    if (!payload.is_object()) {
        return invalid("Данные команды должны быть JSON-объектом.");
    }
    if (type == "update_gameplay") {
        return validateGameplay(payload);
    }
    if (type == "rest") {
        const Json* kind = find(payload, "type");
        if (!kind || !kind->is_string() || (*kind != "short" && *kind != "long")) {
            return invalid("Тип отдыха должен быть short или long.");
        }
        return std::nullopt;
    }
    if (type == "toggle_equipment") {
        // Equipping must name its source, while adding and removing below may leave it out.
        if (auto rejection = validateItemPayload(payload, true)) {
            return rejection;
        }
        const Json* confirm = find(payload, "confirm");
        // A null confirm passes and later counts as not confirmed, the same as leaving it out.
        if (confirm && !confirm->is_null() && !confirm->is_boolean()) {
            return invalid("Поле confirm должно быть логическим значением.");
        }
        return std::nullopt;
    }
    if (type == "apply_damage" || type == "heal" || type == "gain_experience") {
        return validateAmount(payload);
    }
    if (type == "add_item" || type == "remove_item") {
        if (auto rejection = validateItemPayload(payload, false)) {
            return rejection;
        }
        const Json* count = find(payload, "count");
        // A null count passes like a missing one, but the two commands read it differently:
        // add_item takes one item, remove_item the whole stack.
        if (count && !count->is_null() && (!jsonInteger(*count) || *jsonInteger(*count) < 1)) {
            return invalid("Поле count должно быть целым числом не меньше 1.");
        }
        return std::nullopt;
    }
    return DevCommandRejection{"UNSUPPORTED_COMMAND", "Команда " + type + " не поддерживается."};
}

// The type of value depends on the field, so the field is checked first and each branch then
// checks value for itself.
std::optional<DevCommandRejection> DevGameplayRules::validateGameplay(const Json& payload)
{
    const Json* field = find(payload, "field");
    if (!field || !field->is_string()) {
        return invalid("Не указано изменяемое поле.");
    }
    const Json* value = find(payload, "value");
    const std::string name = field->get<std::string>();
    if (name == "current_hp" || name == "temp_hp") {
        // Any integer passes, whatever its sign or size, because applyGameplay clamps it: -5 for
        // current_hp is accepted here and stored as 0.
        if (!value || !jsonInteger(*value)) {
            return invalid("Значение " + name + " должно быть целым числом.");
        }
        return std::nullopt;
    }
    if (name == "used_spell_slots") {
        if (!value || !value->is_object()) {
            return invalid("Значение used_spell_slots должно быть объектом.");
        }
        for (const auto& [level, count] : value->items()) {
            // Levels arrive as object keys and therefore as text. "3" passes, while "0", "10" and
            // "x" refuse the whole command. The counts may be any integers and are clamped later.
            const auto number = parseInteger(level);
            if (!number || *number < 1 || *number > 9 || !jsonInteger(count)) {
                return invalid("Ячейки заклинаний задаются как уровень 1–9 и целое число.");
            }
        }
        return std::nullopt;
    }
    if (name == "death_saves") {
        // The contains tests must come before the index access, because operator[] on a const Json
        // requires the key to exist.
        if (!value || !value->is_object() || !value->contains("successes") || !value->contains("failures") ||
            !jsonInteger((*value)["successes"]) || !jsonInteger((*value)["failures"])) {
            return invalid("Значение death_saves должно содержать целые successes и failures.");
        }
        return std::nullopt;
    }
    // Refusing other fields here is what lets applyGameplay end without a final else.
    return invalid("Поле " + name + " нельзя изменить этой командой.");
}

std::optional<DevCommandRejection> DevGameplayRules::validateItemPayload(const Json& payload, bool requireSource)
{
    const Json* source = find(payload, "source");
    // An absent source is a fault only when requireSource is set. A source that is present must be
    // a non-empty string in either case, so null is refused too.
    if ((requireSource && !source) || (source && (!source->is_string() || source->get<std::string>().empty()))) {
        return invalid("Не указан источник предмета.");
    }
    const Json* itemId = find(payload, "item_id");
    if (!itemId || !jsonInteger(*itemId)) {
        return invalid("Поле item_id должно быть целым числом.");
    }
    return std::nullopt;
}

// Changes state in place and returns nullopt on success. Every refusal is returned before the
// first write, so a refused command leaves the state as it was.
std::optional<DevCommandRejection> DevGameplayRules::apply(const std::string& type, const Json& payload, Json& state)
{
    if (type == "update_gameplay") {
        applyGameplay(payload, state);
        return std::nullopt;
    }
    if (type == "rest") {
        applyRest(payload["type"].get<std::string>(), state);
        return std::nullopt;
    }
    if (type == "toggle_equipment") {
        return applyToggle(payload, state);
    }
    const auto hitPoints = DevCharacterRules::integer(state, "hit_points");
    if (type == "apply_damage") {
        auto damage = *jsonInteger(payload["amount"]);
        const auto temp = DevCharacterRules::integer(state, "temp_hp");
        // Temporary hit points absorb damage first and only the rest reaches current_hp. With temp
        // 5, current 20 and damage 8, absorbed is 5, temp becomes 0, the remaining 3 leave current
        // at 17. Damage beyond zero is dropped.
        const auto absorbed = std::min(temp, damage);
        state["temp_hp"] = temp - absorbed;
        damage -= absorbed;
        state["current_hp"] = std::max<std::int64_t>(0, DevCharacterRules::integer(state, "current_hp") - damage);
        return std::nullopt;
    }
    if (type == "heal") {
        const auto current = DevCharacterRules::integer(state, "current_hp");
        const auto amount = *jsonInteger(payload["amount"]);
        // The amount is capped before the addition so that a huge one cannot overflow 64 bits. The
        // result stays the same: with current 7 and maximum 30, any amount of 30 or more gives
        // min(30, 37) = 30.
        state["current_hp"] = std::min(hitPoints, current + std::min(amount, hitPoints));
        return std::nullopt;
    }
    if (type == "gain_experience") {
        const auto experience = DevCharacterRules::integer(state, "experience");
        // Capped twice for the same reason as healing: the inner min prevents overflow, the outer
        // one holds the total. 2147483000 plus 1000 ends at 2147483647.
        state["experience"] =
            std::min(maxExperience, experience + std::min(*jsonInteger(payload["amount"]), maxExperience));
        return std::nullopt;
    }
    if (type == "add_item") {
        return applyAddItem(payload, state);
    }
    if (type == "remove_item") {
        return applyRemoveItem(payload, state);
    }
    return DevCommandRejection{"UNSUPPORTED_COMMAND", "Команда " + type + " не поддерживается."};
}

// Sets the field to the given value, with no addition to what was stored. Relies on
// validateGameplay for the type of value.
void DevGameplayRules::applyGameplay(const Json& payload, Json& state)
{
    const std::string field = payload["field"].get<std::string>();
    const Json& value = payload["value"];
    if (field == "current_hp") {
        // The inner max keeps the upper bound at zero or above, because std::clamp is undefined
        // when the upper bound is below the lower. A value of 50 with 38 hit points is stored as
        // 38.
        state["current_hp"] = std::clamp<std::int64_t>(
            *jsonInteger(value), 0, std::max<std::int64_t>(0, DevCharacterRules::integer(state, "hit_points")));
    } else if (field == "temp_hp") {
        state["temp_hp"] = std::clamp<std::int64_t>(*jsonInteger(value), 0, maxTempHp);
    } else if (field == "used_spell_slots") {
        // The sheet sends every level it knows; a level without slots has nothing to spend.
        const auto slots = DevCharacterRules::spellSlots(state);
        // The stored object is replaced, not merged: a level that has slots but is missing from
        // the payload goes back to 0 spent.
        Json used = Json::object();
        for (const auto& [level, total] : slots) {
            const std::string key = std::to_string(level);
            std::int64_t count = 0;
            // Payload keys are text and slot levels are numbers, so the keys are parsed for the
            // comparison. Should two keys parse to the same level, the last one visited counts.
            for (const auto& [given, givenCount] : value.items()) {
                if (parseInteger(given) == level) {
                    count = *jsonInteger(givenCount);
                }
            }
            // With three slots of this level, a count of 4 is stored as 3 and a count of -1 as 0.
            used[key] = std::clamp<std::int64_t>(count, 0, total);
        }
        state["used_spell_slots"] = used;
    } else if (field == "death_saves") {
        state["death_saves"] = Json{{"successes", std::clamp<std::int64_t>(*jsonInteger(value["successes"]), 0, 3)},
                                    {"failures", std::clamp<std::int64_t>(*jsonInteger(value["failures"]), 0, 3)}};
    }
}

void DevGameplayRules::applyRest(const std::string& type, Json& state)
{
    const auto hitPoints = std::max<std::int64_t>(0, DevCharacterRules::integer(state, "hit_points"));
    if (type == "long") {
        state["current_hp"] = hitPoints;
        state["temp_hp"] = 0;
        // An empty object stands for nothing spent at any level, so code that reads the slots has
        // to accept missing levels.
        state["used_spell_slots"] = Json::object();
        state["death_saves"] = Json{{"successes", 0}, {"failures", 0}};
        return;
    }
    // A short rest spends hit dice; a character who rests is stable, so the death saves clear.
    const auto current = DevCharacterRules::integer(state, "current_hp");
    // Temporary hit points and spent slots stay as they are; only a long rest resets them. With
    // current 25, healing 10 and a maximum of 30, the result is 30.
    state["current_hp"] = std::min(hitPoints, current + DevCharacterRules::shortRestHealing(state));
    state["death_saves"] = Json{{"successes", 0}, {"failures", 0}};
}

// Flips the stored flag, so sending the command twice is not the same as sending it once. Taking
// an armour off again also does not bring back the one it had displaced.
std::optional<DevCommandRejection> DevGameplayRules::applyToggle(const Json& payload, Json& state)
{
    const std::string source = payload["source"].get<std::string>();
    const auto itemId = *jsonInteger(payload["item_id"]);
    const Json* confirmValue = find(payload, "confirm");
    const bool confirm = confirmValue && confirmValue->is_boolean() && confirmValue->get<bool>();

    const auto index = findEntry(state, source, itemId);
    // The item is resolved only if the character has an entry for it, and both failures give the
    // same refusal.
    const auto item = index ? DevCharacterRules::resolveItem(state, source, itemId) : std::nullopt;
    if (!index || !item) {
        return itemNotFound(source, itemId);
    }
    if (!DevCharacterRules::isEquippable(*item)) {
        return DevCommandRejection{"ITEM_NOT_EQUIPPABLE", "Предмет «" + item->name + "» нельзя экипировать."};
    }
    // Indexing is fine here because findEntry has already shown that inventory exists and is an
    // array; operator[] would otherwise insert a null member.
    Json& inventory = state["inventory"];
    const bool equipping = !inventory[*index].value("equipped", false);
    // Taking an item off never asks for confirmation. When putting one on is refused here, nothing
    // has been written yet, so the client can repeat the command with confirm set to true.
    if (equipping && !confirm) {
        if (const auto missing = DevCharacterRules::missingProficiency(state, *item)) {
            return DevCommandRejection{"EQUIPMENT_CONFIRMATION_REQUIRED",
                                       item->name + " относится к типу \"" + *missing +
                                           "\", которым персонаж может не владеть. Подтвердите экипировку."};
        }
    }
    inventory[*index]["equipped"] = equipping;
    if (equipping && item->type == "armor") {
        // One armour at a time: putting one on takes off the other.
        for (std::size_t other = 0; other < inventory.size(); ++other) {
            Json& entry = inventory[other];
            // Skips the item just put on, which would otherwise take itself off again. Entries
            // that are not equipped need no lookup.
            if (other == *index || !entry.is_object() || !entry.value("equipped", false)) {
                continue;
            }
            const auto otherItem = DevCharacterRules::resolveItem(state, entry.value("source", std::string("base")),
                                                                  DevCharacterRules::integer(entry, "item_id"));
            // An entry whose item cannot be resolved keeps its flag, since its type is unknown.
            // Equipped items of other types are left alone.
            if (otherItem && otherItem->type == "armor") {
                entry["equipped"] = false;
            }
        }
    }
    return std::nullopt;
}

std::optional<DevCommandRejection> DevGameplayRules::applyAddItem(const Json& payload, Json& state)
{
    // The payload may lack a source, so it is not read directly. applyRemoveItem uses the same
    // helper, so equal payloads address the same entry in both commands.
    const std::string source = DevCharacterRules::inventorySource(payload);
    const auto itemId = *jsonInteger(payload["item_id"]);
    const Json* countValue = find(payload, "count");
    const auto count = countValue && !countValue->is_null() ? *jsonInteger(*countValue) : 1;
    // Asks whether such an item exists at all, not whether the character holds it, and does so
    // before an inventory is created below.
    if (!DevCharacterRules::resolveItem(state, source, itemId)) {
        return DevCommandRejection{"ITEM_NOT_FOUND",
                                   "Предмет " + source + ":" + std::to_string(itemId) + " не найден."};
    }
    if (!state.contains("inventory") || !state["inventory"].is_array()) {
        state["inventory"] = Json::array();
    }
    // An item already held grows its stack and keeps its equipped flag, so one source and id do
    // not get a second entry.
    if (const auto index = findEntry(state, source, itemId)) {
        Json& entry = state["inventory"][*index];
        // An entry without a count is taken as one item. 999990 plus 25 is stored as 1000000, and
        // the inner min keeps a huge count from overflowing the sum.
        entry["count"] =
            std::min(maxItemCount, DevCharacterRules::integer(entry, "count", 1) + std::min(count, maxItemCount));
    } else {
        state["inventory"].push_back(
            {{"source", source}, {"item_id", itemId}, {"count", std::min(count, maxItemCount)}, {"equipped", false}});
    }
    return std::nullopt;
}

// Unlike adding, this does not resolve the item, so an entry can be removed even if its item is no
// longer known.
std::optional<DevCommandRejection> DevGameplayRules::applyRemoveItem(const Json& payload, Json& state)
{
    const std::string source = DevCharacterRules::inventorySource(payload);
    const auto itemId = *jsonInteger(payload["item_id"]);
    const auto index = findEntry(state, source, itemId);
    if (!index) {
        return itemNotFound(source, itemId);
    }
    Json& inventory = state["inventory"];
    const auto have = DevCharacterRules::integer(inventory[*index], "count", 1);
    const Json* countValue = find(payload, "count");
    // Without a count the whole stack goes, since count then equals have.
    const auto count = countValue && !countValue->is_null() ? *jsonInteger(*countValue) : have;
    // Removing more than is held is not an error. From a stack of 5, a count of 2 leaves 3, while
    // 5 or 9 erases the entry, so removal never leaves a count of zero.
    if (count >= have) {
        inventory.erase(*index);
    } else {
        inventory[*index]["count"] = have - count;
    }
    return std::nullopt;
}
