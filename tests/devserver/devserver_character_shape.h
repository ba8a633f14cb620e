/*
 * Small checkers walk a parsed answer and describe a fault as a dotted path plus a reason, such as
 * "item.level is missing". listItem and detail are the entry points for a roster element and a
 * full character; they combine the member checkers through SHAPE_CHECK, which leaves the calling
 * function at the first non-empty text. Lists of objects are checked as containers before the
 * loops over their elements, and that order has to stay because the element checks look up
 * members. No state is kept between calls, and members that no check names are ignored.
 */
#pragma once

// Checks that answers of the character endpoints read cleanly by the client's rules: every text
// member that the client reads strictly is a text or null (anything else fails the client's whole
// parse), and every number is a real JSON integer (the client would read texts leniently, but a
// backend that sends them hides mistakes). Returns the first problem found, or an empty text.

#include "dev_json.h"

#include <initializer_list>
#include <string>

namespace shape {

// An empty path stands for the top level of the character, so "armor" is reported as "armor" and
// not as ".armor".
inline std::string at(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

// Null is accepted but absence is not: {"name": null} passes, while {} gives "item.name is
// missing". Keys are tested in the order given, so the first bad one decides the message.
inline std::string texts(const Json& object, const std::string& path, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        // The presence test has to come first, because the lookups below expect the key to exist.
        if (!object.contains(key)) {
            return at(path, key) + " is missing";
        }
        if (!object[key].is_string() && !object[key].is_null()) {
            return at(path, key) + " is not a text: " + object[key].dump();
        }
    }
    return {};
}

// With nullable set, a null value also passes, but the key itself must still be present.
inline std::string integers(const Json& object, const std::string& path, std::initializer_list<const char*> keys,
                            bool nullable = false)
{
    for (const char* key : keys) {
        if (!object.contains(key)) {
            return at(path, key) + " is missing";
        }
        // The test looks at the JSON type and not at the value, so 5 passes while 5.0 and "5" are
        // refused.
        if (!object[key].is_number_integer() && !(nullable && object[key].is_null())) {
            return at(path, key) + " is not an integer: " + object[key].dump();
        }
    }
    return {};
}

// Absence and a wrong type share one message here. Null is refused too, so a flag has no "unknown"
// state.
inline std::string flags(const Json& object, const std::string& path, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (!object.contains(key) || !object[key].is_boolean()) {
            return at(path, key) + " is not a boolean";
        }
    }
    return {};
}

// An empty array passes. Callers run this before looping over the same list, so that each element
// they pass on is known to be an object.
inline std::string objectsIn(const Json& list, const std::string& path)
{
    if (!list.is_array()) {
        return path + " is not an array";
    }
    for (const auto& element : list) {
        if (!element.is_object()) {
            return path + " holds a non-object";
        }
    }
    return {};
}

// Returns from the function that uses it, so it fits only functions whose result can be built from
// a std::string. The variable lives inside the if, which lets the macro be repeated in one scope.
// Commas in the key lists do no harm because they sit inside the parentheses of the checker call.
// It is undefined again below so that it does not reach the files that include this header.
#define SHAPE_CHECK(expression)                                                                                        \
    if (auto problem = (expression); !problem.empty()) {                                                               \
        return problem;                                                                                                \
    }

// One element of "characters" (the roster).
inline std::string listItem(const Json& item)
{
    if (!item.is_object()) {
        return "character list element is not an object";
    }
    SHAPE_CHECK(integers(item, "item", {"id", "level", "version"}));
    // The avatar counts as a text even when it holds a portrait number: "4" passes, 4 does not.
    SHAPE_CHECK(texts(item, "item", {"name", "class_name", "race_name", "status", "avatar"}));
    return {};
}

// Keys are free and only the values are checked, so {"1": 4, "2": 3} passes, and so does the empty
// map of a character without spell slots.
inline std::string intMap(const Json& object, const std::string& path)
{
    if (!object.is_object()) {
        return path + " is not an object";
    }
    for (const auto& [key, value] : object.items()) {
        if (!value.is_number_integer()) {
            return at(path, key) + " is not an integer";
        }
    }
    return {};
}

// The full character object.
inline std::string detail(const Json& c)
{
    if (!c.is_object()) {
        return "character is not an object";
    }
    // The path is empty for members of the character itself, which keeps their names bare in the
    // message.
    SHAPE_CHECK(integers(c, "",
                         {"id", "version", "total_level", "experience", "armor", "hit_points", "current_hp", "temp_hp",
                          "initiative", "speed", "passive_perception", "save_throw_difficulty", "mastery_bonus",
                          "pending_level_ups"}));
    SHAPE_CHECK(
        texts(c, "", {"name", "avatar", "status", "background", "personality_traits", "ideals", "bonds", "flaws"}));
    SHAPE_CHECK(flags(c, "", {"is_completed"}));
    // Either of these may be null as a whole. Otherwise it must have a "name"; a plain text in
    // place of the object is reported as "race.name is missing".
    for (const char* key : {"race", "alignment"}) {
        if (!c[key].is_null()) {
            SHAPE_CHECK(texts(c[key], key, {"name"}));
        }
    }
    SHAPE_CHECK(objectsIn(c["classes"], "classes"));
    for (const auto& entry : c["classes"]) {
        SHAPE_CHECK(integers(entry, "classes", {"id", "level"}));
        SHAPE_CHECK(texts(entry, "classes", {"name"}));
    }
    // The ability codes are not compared with a fixed set; each value only has to be an integer.
    SHAPE_CHECK(intMap(c["abilities"], "abilities"));
    for (const auto& value : c["saving_throws"]) {
        if (!value.is_string()) {
            return "saving_throws holds a non-text";
        }
    }
    SHAPE_CHECK(objectsIn(c["saving_throw_rows"], "saving_throw_rows"));
    for (const auto& row : c["saving_throw_rows"]) {
        SHAPE_CHECK(texts(row, "saving_throw_rows", {"name", "value"}));
        SHAPE_CHECK(flags(row, "saving_throw_rows", {"proficient"}));
    }
    SHAPE_CHECK(integers(c["death_saves"], "death_saves", {"successes", "failures"}));
    SHAPE_CHECK(objectsIn(c["skills"], "skills"));
    for (const auto& skill : c["skills"]) {
        SHAPE_CHECK(integers(skill, "skills", {"id"}));
    }
    SHAPE_CHECK(objectsIn(c["skill_rows"], "skill_rows"));
    for (const auto& row : c["skill_rows"]) {
        SHAPE_CHECK(texts(row, "skill_rows", {"name", "group", "value"}));
        SHAPE_CHECK(flags(row, "skill_rows", {"proficient"}));
    }
    SHAPE_CHECK(objectsIn(c["features"], "features"));
    for (const auto& feature : c["features"]) {
        SHAPE_CHECK(integers(feature, "features", {"id"}));
        SHAPE_CHECK(texts(feature, "features", {"name", "description"}));
    }
    SHAPE_CHECK(objectsIn(c["spells"], "spells"));
    for (const auto& spell : c["spells"]) {
        SHAPE_CHECK(integers(spell, "spells", {"id", "level"}));
        // Distance is checked apart from id and level because it alone may be null, as for a spell
        // without a range.
        SHAPE_CHECK(integers(spell, "spells", {"distance"}, true));
        SHAPE_CHECK(texts(spell, "spells", {"name", "description", "required_components", "duration", "casting_time"}));
        SHAPE_CHECK(flags(spell, "spells", {"concentration"}));
        if (!spell["components"].is_array()) {
            return "spells.components is not an array";
        }
    }
    if (!c["component_labels"].is_object()) {
        return "component_labels is not an object";
    }
    SHAPE_CHECK(intMap(c["spell_slots"], "spell_slots"));
    SHAPE_CHECK(intMap(c["used_spell_slots"], "used_spell_slots"));
    if (!c["spell_slot_rows"].is_object()) {
        return "spell_slot_rows is not an object";
    }
    // The rows are keyed by spell level, so the level becomes part of the path:
    // "spell_slot_rows.1.used is missing".
    for (const auto& [level, row] : c["spell_slot_rows"].items()) {
        SHAPE_CHECK(integers(row, "spell_slot_rows." + level, {"total", "used"}));
    }
    SHAPE_CHECK(objectsIn(c["languages"], "languages"));
    for (const auto& language : c["languages"]) {
        SHAPE_CHECK(texts(language, "languages", {"name"}));
    }
    SHAPE_CHECK(integers(c["money"], "money", {"gp", "sp", "cp", "ep", "pp"}));
    // The lists hold bare ids and not objects, so objectsIn does not fit and each element is
    // tested directly.
    for (const char* key : {"armor", "weapons"}) {
        if (!c["mastery"][key].is_array()) {
            return std::string("mastery.") + key + " is not an array";
        }
        for (const auto& id : c["mastery"][key]) {
            if (!id.is_number_integer()) {
                return std::string("mastery.") + key + " holds a non-integer";
            }
        }
    }
    const Json& progress = c["experience_progress"];
    SHAPE_CHECK(integers(progress, "experience_progress", {"nextLevel", "currentXp", "nextLevelXp", "remainingXp"}));
    SHAPE_CHECK(flags(progress, "experience_progress", {"isMaxLevel"}));
    // A percentage may have a fraction, so any JSON number is accepted here and integers() would
    // be too strict.
    if (!progress["progressPercent"].is_number()) {
        return "experience_progress.progressPercent is not a number";
    }
    SHAPE_CHECK(objectsIn(c["attack_rows"], "attack_rows"));
    for (const auto& row : c["attack_rows"]) {
        SHAPE_CHECK(texts(row, "attack_rows", {"name", "attack", "damage", "kind"}));
        // The index may be null, but the key has to be there in every row, whatever its kind.
        SHAPE_CHECK(integers(row, "attack_rows", {"manual_index"}, true));
    }
    SHAPE_CHECK(objectsIn(c["inventory_groups"], "inventory_groups"));
    for (const auto& group : c["inventory_groups"]) {
        SHAPE_CHECK(texts(group, "inventory_groups", {"key", "label"}));
        // The inner list gets its own container check, because a well-formed group says nothing
        // about its entries.
        SHAPE_CHECK(objectsIn(group["entries"], "inventory_groups.entries"));
        for (const auto& entry : group["entries"]) {
            SHAPE_CHECK(texts(entry, "entries", {"source", "type"}));
            SHAPE_CHECK(integers(entry, "entries", {"id", "count"}));
            SHAPE_CHECK(flags(entry, "entries", {"equipped"}));
            SHAPE_CHECK(texts(entry["item"], "entries.item", {"name", "description", "damage", "armor_class"}));
            // Subtype may be null, unlike the id and count of the entry around it.
            SHAPE_CHECK(integers(entry["item"], "entries.item", {"subtype"}, true));
        }
    }
    return {};
}

#undef SHAPE_CHECK

} // namespace shape
