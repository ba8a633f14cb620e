#pragma once

#include "dev_json.h"

#include <cstdint>

// Builds the answers of the character endpoints from a stored state: the roster item and the full
// character object with every derived value (modifiers, skill and saving-throw rows, spell slots,
// attack rows from equipped weapons, inventory groups, experience progress, pending level-ups).
//
// Keys of a stored state: "name", "avatar", "status", "race_id", "alignment_id", "classes"
// ([{"class_id", "level"}]), "experience", "abilities", "saving_throws" (ability keys),
// "hit_points", "current_hp", "temp_hp", "initiative", "speed", "passive_perception",
// "save_throw_difficulty", "mastery_bonus", "death_saves", "skill_ids", "feature_ids",
// "spell_ids", "language_ids", "used_spell_slots" (level text to count), "inventory"
// ([{"source", "item_id", "count", "equipped"}]), "custom_items", "manual_attacks"
// ([{"name", "attack", "damage"}]), "money", and the texts "background", "personality_traits",
// "ideals", "bonds", "flaws" (text or null).
class DevCharacterSheet {
public:
    [[nodiscard]] static Json detail(std::int64_t id, std::int64_t version, const Json& state);
    [[nodiscard]] static Json listItem(std::int64_t id, std::int64_t version, const Json& state);
    // Class names joined by " / ".
    [[nodiscard]] static std::string classNames(const Json& state);
    [[nodiscard]] static std::string name(const Json& state);

private:
    [[nodiscard]] static Json raceJson(const Json& state);
    [[nodiscard]] static Json alignmentJson(const Json& state);
    [[nodiscard]] static Json classesJson(const Json& state);
    [[nodiscard]] static Json savingThrowRows(const Json& state);
    [[nodiscard]] static Json skillsJson(const Json& state);
    [[nodiscard]] static Json skillRows(const Json& state);
    [[nodiscard]] static Json featuresJson(const Json& state);
    [[nodiscard]] static Json spellsJson(const Json& state);
    [[nodiscard]] static Json languagesJson(const Json& state);
    [[nodiscard]] static Json experienceProgress(const Json& state);
    [[nodiscard]] static Json attackRows(const Json& state);
    [[nodiscard]] static Json inventoryGroups(const Json& state);
};
