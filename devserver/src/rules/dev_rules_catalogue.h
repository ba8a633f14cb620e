#pragma once

#include "rules/dev_rule_records.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The rules catalogue of the local backend: abilities, races, classes (hit dice, saving throws,
// proficiencies, spellcasting), skills, features, spells, items with proficiency kinds, languages
// and alignments. Immutable. It is read from a JSON text in the catalogue format the client
// downloads ("schema_version", "ruleset", "definitions"), with a few keys of the server's own that
// the client ignores: an attribute's "abbreviation", a class's "spellcasting" ({"progression":
// "full" or "half", "ability"}), a spell's "casting_time", "components" and "required_components",
// an item's "properties" "damage_type", "finesse" and "ranged", the lists "languages" and
// "alignments" under "definitions", and the top-level "component_labels".
class DevRulesCatalogue {
public:
    // The catalogue the server runs with: the one given to `use`, else the demo catalogue compiled
    // into the program (seed/demo_catalogue.json), parsed on first use.
    [[nodiscard]] static const DevRulesCatalogue& instance();
    // Makes `instance()` answer with `catalogue` from now on, or with the demo catalogue again when
    // given nothing. A process serves one catalogue at a time; every catalogue ever used stays
    // alive, so a reference a request still holds never dangles.
    static void use(std::optional<DevRulesCatalogue> catalogue);
    // Throws std::runtime_error naming the first unusable entry ("races[2]: ...").
    [[nodiscard]] static DevRulesCatalogue fromJson(const Json& catalogue);
    // A catalogue file; throws std::runtime_error naming the file and what is wrong with it.
    [[nodiscard]] static DevRulesCatalogue fromFile(const std::filesystem::path& file);

    [[nodiscard]] const std::vector<DevAbility>& abilities() const noexcept { return m_abilities; }
    [[nodiscard]] const std::vector<DevRace>& races() const noexcept { return m_races; }
    [[nodiscard]] const std::vector<DevClass>& classes() const noexcept { return m_classes; }
    [[nodiscard]] const std::vector<DevSkill>& skills() const noexcept { return m_skills; }
    [[nodiscard]] const std::vector<DevFeature>& features() const noexcept { return m_features; }
    [[nodiscard]] const std::vector<DevSpell>& spells() const noexcept { return m_spells; }
    [[nodiscard]] const std::vector<DevItem>& items() const noexcept { return m_items; }
    [[nodiscard]] const std::vector<DevLanguage>& languages() const noexcept { return m_languages; }
    [[nodiscard]] const std::vector<DevAlignment>& alignments() const noexcept { return m_alignments; }

    // Look-ups by id; nullptr when the id is not in the catalogue.
    [[nodiscard]] const DevAbility* ability(const std::string& key) const;
    [[nodiscard]] const DevRace* race(std::int64_t id) const;
    [[nodiscard]] const DevClass* characterClass(std::int64_t id) const;
    [[nodiscard]] const DevSkill* skill(std::int64_t id) const;
    [[nodiscard]] const DevFeature* feature(std::int64_t id) const;
    [[nodiscard]] const DevSpell* spell(std::int64_t id) const;
    [[nodiscard]] const DevItem* item(std::int64_t id) const;
    [[nodiscard]] const DevLanguage* language(std::int64_t id) const;
    [[nodiscard]] const DevAlignment* alignment(std::int64_t id) const;

    [[nodiscard]] const std::string& slug() const noexcept { return m_slug; }
    // Answer of GET /rulesets and of GET /rulesets/{slug}/definitions.
    [[nodiscard]] Json rulesetsJson() const;
    [[nodiscard]] Json definitionsJson() const;
    [[nodiscard]] Json spellJson(const DevSpell& spell) const;
    // Display names of spell component codes ("V", "S", "M").
    [[nodiscard]] Json componentLabels() const;

private:
    DevRulesCatalogue() = default;
    [[nodiscard]] Json descriptorJson() const;

    std::int64_t m_id = 0;
    std::string m_slug;
    std::string m_name;
    std::string m_version;
    std::int64_t m_contentVersion = 0;
    Json m_componentLabels = Json::object();

    std::vector<DevAbility> m_abilities;
    std::vector<DevRace> m_races;
    std::vector<DevClass> m_classes;
    std::vector<DevSkill> m_skills;
    std::vector<DevFeature> m_features;
    std::vector<DevSpell> m_spells;
    std::vector<DevItem> m_items;
    std::vector<DevLanguage> m_languages;
    std::vector<DevAlignment> m_alignments;
};
