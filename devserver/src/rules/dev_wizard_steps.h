#pragma once

#include "dev_json.h"
#include "rules/dev_rule_records.h"

#include <cstdint>
#include <optional>
#include <vector>

class DevFieldErrors;

// The wizard's steps one by one (see DevWizardRules). Each step has a function that builds what it
// offers to a draft in a given state, and one that checks a payload against that offer, adding
// Russian field texts to `errors`, and writes the choices into `state`. The caller keeps the new
// state only when no error was added.
namespace devwizard {

[[nodiscard]] const DevClass* draftClass(const Json& state);
[[nodiscard]] const DevRace* draftRace(const Json& state);
// The integers of a JSON array, or nothing when it is not an array of whole numbers.
[[nodiscard]] std::optional<std::vector<std::int64_t>> idArray(const Json& value);
// The ids of an array of {"id", ...} objects of an offer.
[[nodiscard]] std::vector<std::int64_t> offeredIds(const Json& objects);
[[nodiscard]] bool contains(const std::vector<std::int64_t>& ids, std::int64_t id);
// The member of an object, or null.
[[nodiscard]] const Json& member(const Json& object, const char* key);

[[nodiscard]] Json featuresData(const Json& state);
void applyFeatures(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
[[nodiscard]] Json skillsData(const Json& state);
void applySkills(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
[[nodiscard]] Json abilitiesData(const Json& state);
void applyAbilities(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
[[nodiscard]] Json spellsData(const Json& state);
void applySpells(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);

[[nodiscard]] Json inventoryData(const Json& state);
void applyInventory(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
[[nodiscard]] Json characteristicsData(const Json& state);
void applyCharacteristics(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
[[nodiscard]] Json languagesData(const Json& state);
void applyLanguages(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
[[nodiscard]] Json backgroundData(const Json& state);
void applyBackground(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);

} // namespace devwizard
