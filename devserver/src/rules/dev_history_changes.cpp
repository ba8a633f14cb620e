/*
 * Compares two stored character states and lists the differences as JSON records for the history.
 * The walk covers the keys of both states, compares plain fields by value and treats the inventory
 * apart, matching its entries by source and item id instead of by position. The helpers hand out
 * references and pointers into the two states rather than copies, so both must stay alive and
 * unchanged while a comparison runs. An inventory that is missing or not an array counts as empty.
 */
#include "rules/dev_history_changes.h"

#include "rules/dev_character_rules.h"

#include <algorithm>
#include <utility>

using namespace devjson;

namespace {

const Json& memberOrNull(const Json& object, const std::string& key)
{
    // The static null gives the function something to return by reference for a missing key. A
    // stored null and a missing key therefore look alike to between, and going from one to the
    // other is no change.
    static const Json null;
    if (!object.is_object()) {
        return null;
    }
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

bool isEquipped(const Json& entry)
{
    const auto found = entry.find("equipped");
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

using ItemKey = std::pair<std::string, std::int64_t>;

// Inventory entries by (source, item id), in the order they are listed.
std::vector<std::pair<ItemKey, const Json*>> entriesOf(const Json& state)
{
    std::vector<std::pair<ItemKey, const Json*>> entries;
    const Json& inventory = memberOrNull(state, "inventory");
    if (!inventory.is_array()) {
        return entries;
    }
    for (const Json& entry : inventory) {
        if (!entry.is_object()) {
            continue;
        }
        entries.emplace_back(
            ItemKey{DevCharacterRules::inventorySource(entry), DevCharacterRules::integer(entry, "item_id")}, &entry);
    }
    return entries;
}

const Json* findEntry(const std::vector<std::pair<ItemKey, const Json*>>& entries, const ItemKey& key)
{
    for (const auto& [entryKey, entry] : entries) {
        if (entryKey == key) {
            return entry;
        }
    }
    return nullptr;
}

Json itemChange(const char* field, const ItemKey& key, const Json& state, Json from, Json to)
{
    // The name is looked up in the state passed in, so callers pass one that holds the item:
    // before for a removed item, after otherwise.
    const auto item = DevCharacterRules::resolveItem(state, key.first, key.second);
    return Json{{"field", field},          {"source", key.first},
                {"item_id", key.second},   {"name", item ? Json(item->name) : Json(nullptr)},
                {"from", std::move(from)}, {"to", std::move(to)}};
}

} // namespace

bool DevHistoryChanges::same(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float()) {
            return a.get<double>() == b.get<double>();
        }
        // The JSON library keeps signed and unsigned integers as separate types, so a 3 read from
        // text and a 3 computed from an int can differ in type yet must compare equal. Two
        // unsigned values compare at full 64-bit width; a mixed pair goes through jsonInteger.
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            return a.is_number_unsigned() == b.is_number_unsigned() ? a.get<std::uint64_t>() == b.get<std::uint64_t>()
                                                                    : jsonInteger(a) == jsonInteger(b);
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !same(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t index = 0; index < a.size(); ++index) {
            if (!same(a[index], b[index])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

Json DevHistoryChanges::between(const Json& before, const Json& after)
{
    Json changes = Json::array();
    // Keys of before come first, then those that only after has. Each is kept once, so a field
    // present in both states is compared a single time.
    std::vector<std::string> keys;
    for (const Json* state : {&before, &after}) {
        if (!state->is_object()) {
            continue;
        }
        for (const auto& [key, value] : state->items()) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
    for (const std::string& key : keys) {
        if (key == "level_up") {
            continue;
        }
        if (key == "inventory") {
            inventoryChanges(before, after, changes);
            continue;
        }
        const Json& from = memberOrNull(before, key);
        const Json& to = memberOrNull(after, key);
        if (!same(from, to)) {
            changes.push_back(Json{{"field", key}, {"from", from}, {"to", to}});
        }
    }
    return changes;
}

void DevHistoryChanges::inventoryChanges(const Json& before, const Json& after, Json& changes)
{
    const auto old = entriesOf(before);
    const auto now = entriesOf(after);
    for (const auto& [key, entry] : now) {
        const Json* previous = findEntry(old, key);
        const std::int64_t count = DevCharacterRules::integer(*entry, "count", 1);
        const bool equipped = isEquipped(*entry);
        // A new item gets one record from 0 to its count, and no equipped record even when it
        // arrives equipped.
        if (!previous) {
            changes.push_back(itemChange("item_count", key, after, 0, count));
            continue;
        }
        // A missing count reads as 1 on both sides. Going from 2 equipped to 1 unequipped gives
        // two records: item_count 2 to 1, then equipped true to false.
        const std::int64_t previousCount = DevCharacterRules::integer(*previous, "count", 1);
        if (previousCount != count) {
            changes.push_back(itemChange("item_count", key, after, previousCount, count));
        }
        const bool wasEquipped = isEquipped(*previous);
        if (wasEquipped != equipped) {
            changes.push_back(itemChange("equipped", key, after, wasEquipped, equipped));
        }
    }
    // Items that are gone can only be found from the old side, so their records follow those of
    // the items still present.
    for (const auto& [key, entry] : old) {
        if (!findEntry(now, key)) {
            changes.push_back(itemChange("item_count", key, before, DevCharacterRules::integer(*entry, "count", 1), 0));
        }
    }
}
