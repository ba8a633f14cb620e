#pragma once

#include "dev_json.h"

#include <optional>
#include <string>
#include <vector>

// Plain records of the sample rules catalogue (see DevRulesCatalogue).

struct DevAbility {
    std::string key;          // "STR"
    std::string name;         // "Сила"
    std::string abbreviation; // "СИЛ"
};

struct DevRace {
    int id = 0;
    std::string name;
    std::string description;
    int speed = 30;
    int darkVision = 0;
    Json abilityBonuses = Json::object();
    int skillsCount = 0;
    std::vector<int> selectSkillsFrom;
    std::vector<int> traits; // features every character of the race has (server-own key "traits")
};

// A choice of one feature among several, offered when a character of the class is created.
struct DevFeatureChoice {
    std::string group;
    std::vector<int> options;
};

enum class DevCasterKind { None, Full, Half };

struct DevClass {
    int id = 0;
    std::string name;
    std::string description;
    int hitDie = 8;
    std::string baseAbility;
    std::vector<std::string> savingThrows;
    DevCasterKind caster = DevCasterKind::None;
    std::string spellAbility; // empty for classes without spells
    std::vector<int> armor;   // armour kinds (item subtypes) the class is proficient with
    std::vector<int> weapons; // weapon kinds
    int skillsCount = 2;
    std::vector<int> selectSkillsFrom;
    // Features of the first level (server-own keys "starting_features" and "feature_choices").
    std::vector<int> startingFeatures;
    std::vector<DevFeatureChoice> featureChoices;
};

struct DevSkill {
    int id = 0;
    std::string name;
    std::string ability;
};

struct DevFeature {
    int id = 0;
    std::string name;
    std::string description;
};

struct DevSpell {
    int id = 0;
    std::string name;
    int level = 0;
    std::string description;
    std::vector<std::string> components;
    std::optional<std::string> requiredComponents;
    std::optional<int> distance; // feet; none for self and touch
    std::string duration;
    bool concentration = false;
    std::string castingTime;
};

// Weapon kinds: 1 simple melee, 2 simple ranged, 3 martial melee, 4 martial ranged.
// Armour kinds: 1 light, 2 medium, 3 heavy.
struct DevItem {
    int id = 0;
    std::string name;
    std::string description;
    std::string type; // "weapon", "armor", "tool", "gear", "pack", "item"
    std::optional<int> subtype;
    std::optional<std::string> damage;     // dice, "1d8"
    std::optional<std::string> damageType; // "рубящий"
    std::optional<std::string> armorClass; // "12 + модификатор Ловкости"
    bool finesse = false;
    bool ranged = false;
    double weight = 0;
};

struct DevLanguage {
    int id = 0;
    std::string name;
};

struct DevAlignment {
    int id = 0;
    std::string name;
    std::string shortName;
};
