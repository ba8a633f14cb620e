#pragma once

#include "dev_json.h"
#include "rules/dev_rule_records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The numbers the server derives from a stored character state: ability modifiers, levels and
// experience thresholds, proficiencies, spell slots, items of the inventory and armour class.
//
// A stored state is a JSON object written only by the server (see DevCharacterSheet for its keys);
// the readers still tolerate missing members so that an older state never breaks an answer.
class DevCharacterRules {
public:
    static constexpr int maxLevel = 20;

    [[nodiscard]] static std::int64_t integer(const Json& state, const char* key, std::int64_t fallback = 0);
    // The "source" of an inventory entry or an inventory command; the character's own items are "base".
    [[nodiscard]] static std::string inventorySource(const Json& entry);
    [[nodiscard]] static int abilityScore(const Json& state, const std::string& key);
    // floor((score - 10) / 2): 9 and 8 give -1, 12 gives +1.
    [[nodiscard]] static int abilityModifier(const Json& state, const std::string& key);

    [[nodiscard]] static int totalLevel(const Json& state);
    // Experience needed for a level (1 needs 0, 2 needs 300 ... 20 needs 355000).
    [[nodiscard]] static std::int64_t experienceForLevel(int level);
    [[nodiscard]] static int levelForExperience(std::int64_t experience);
    // Levels the experience allows beyond the current level.
    [[nodiscard]] static int pendingLevelUps(const Json& state);
    [[nodiscard]] static int proficiencyBonusForLevel(int level);

    [[nodiscard]] static std::vector<const DevClass*> classes(const Json& state);
    [[nodiscard]] static std::vector<int> armorProficiencies(const Json& state);
    [[nodiscard]] static std::vector<int> weaponProficiencies(const Json& state);
    [[nodiscard]] static bool hasSavingThrow(const Json& state, const std::string& key);

    // Slot count per spell level (levels without slots are left out).
    [[nodiscard]] static std::map<int, int> spellSlots(const Json& state);

    // The item an inventory entry points at: a catalogue item for the source "base", or one of
    // the character's own items for the source "custom".
    [[nodiscard]] static std::optional<DevItem> resolveItem(const Json& state, const std::string& source,
                                                            std::int64_t itemId);
    [[nodiscard]] static bool isEquippable(const DevItem& item);
    // True when equipping the item needs a confirmation (a weapon or armour kind the character is
    // not proficient with); the text names the missing proficiency.
    [[nodiscard]] static std::optional<std::string> missingProficiency(const Json& state, const DevItem& item);

    [[nodiscard]] static int armorClass(const Json& state);
    // The first run of digits of an armour class text ("13 + ..." gives 13).
    [[nodiscard]] static std::optional<int> leadingNumber(const std::string& text);

    // Hit points a short rest gives back: half the level in hit dice (at least one), each healing
    // the die's average plus the constitution modifier (at least 1).
    [[nodiscard]] static int shortRestHealing(const Json& state);
};
