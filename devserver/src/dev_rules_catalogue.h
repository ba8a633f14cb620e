#pragma once

#include "dev_rule_records.h"

#include <string>
#include <vector>

// The sample rules catalogue of the local backend: abilities, races, classes (hit dice, saving
// throws, proficiencies, spellcasting), skills, features, spells, items with proficiency kinds,
// languages and alignments. Immutable; one shared instance.
class DevRulesCatalogue {
public:
    [[nodiscard]] static const DevRulesCatalogue& instance();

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

    [[nodiscard]] static const std::string& slug();
    // Answer of GET /rulesets and of GET /rulesets/{slug}/definitions.
    [[nodiscard]] Json rulesetsJson() const;
    [[nodiscard]] Json definitionsJson() const;
    [[nodiscard]] Json spellJson(const DevSpell& spell) const;
    // Display names of spell component codes ("V", "S", "M").
    [[nodiscard]] Json componentLabels() const;

private:
    DevRulesCatalogue();
    [[nodiscard]] Json descriptorJson() const;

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
