// The first steps of the creation wizard: features, skills, abilities (point-buy) and spells.
#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"
#include "rules/dev_wizard_rules.h"
#include "rules/dev_wizard_steps.h"
#include "services/dev_field_errors.h"

#include <algorithm>
#include <set>

using namespace devjson;

namespace devwizard {

namespace {

// An empty description is sent as null instead of an empty string. The "id" key does more than
// label the entry: offeredIds reads it back when applyFeatures checks an answer against the offer.
Json featureJson(const DevFeature& feature)
{
    return Json{{"id", feature.id},
                {"name", feature.name},
                {"description", feature.description.empty() ? Json(nullptr) : Json(feature.description)}};
}

// Features every character of the class and race gets at once. A catalogue that lists no
// creation features for a class (the SRD file) still names its casting rule as the feature
// "Spellcasting: <class name>", which a caster gets.
std::vector<int> requiredFeatures(const Json& state)
{
    std::vector<int> ids;
    // Skips ids already collected and ids the catalogue does not know. featuresData dereferences
    // the look-up of every returned id without a null check, so this filter must stay.
    const auto add = [&ids](int id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end() && DevRulesCatalogue::instance().feature(id)) {
            ids.push_back(id);
        }
    };
    if (const auto* characterClass = draftClass(state)) {
        for (const int id : characterClass->startingFeatures) {
            add(id);
        }
        // The search by name runs only when the class lists neither starting features nor choices.
        // The match is exact, so a class named "Wizard" needs a feature named "Spellcasting:
        // Wizard".
        if (characterClass->startingFeatures.empty() && characterClass->featureChoices.empty()) {
            const std::string name = "Spellcasting: " + characterClass->name;
            for (const auto& feature : DevRulesCatalogue::instance().features()) {
                if (feature.name == name) {
                    add(feature.id);
                }
            }
        }
    }
    // Race traits follow the class features; a trait the class already gave keeps its earlier
    // place and is not repeated.
    if (const auto* race = draftRace(state)) {
        for (const int id : race->traits) {
            add(id);
        }
    }
    return ids;
}

// Keeps the order of the ids but drops unknown and repeated ones, so the result can be shorter
// than the input: [3, 3, 99] without a skill 99 gives one entry. skillsData therefore caps its
// counts by the length of this list.
Json skillList(const std::vector<int>& ids)
{
    Json result = Json::array();
    std::set<int> seen;
    for (const int id : ids) {
        const auto* skill = DevRulesCatalogue::instance().skill(id);
        if (!skill || !seen.insert(id).second) {
            continue;
        }
        const auto* ability = DevRulesCatalogue::instance().ability(skill->ability);
        result.push_back({{"id", skill->id},
                          {"name", skill->name},
                          {"description", "Характеристика: " + (ability ? ability->name : skill->ability) + "."}});
    }
    return result;
}

// A list of distinct ids, each of them offered; adds a field error otherwise.
std::optional<std::vector<std::int64_t>> chosenIds(const Json& value, const std::vector<std::int64_t>& offered,
                                                   const std::string& field, DevFieldErrors& errors)
{
    // An empty array is a valid list here; whether it holds enough ids is left to the caller's
    // size check.
    const auto ids = idArray(value);
    if (!ids) {
        errors.add(field, "Ожидается список идентификаторов.");
        return std::nullopt;
    }
    std::set<std::int64_t> seen;
    // Stops at the first bad id, so one call adds at most one error. The accepted ids keep the
    // order in which they were sent.
    for (const auto id : *ids) {
        if (!contains(offered, id)) {
            errors.add(field, "Этот вариант не предлагается на этом шаге: " + std::to_string(id) + ".");
            return std::nullopt;
        }
        if (!seen.insert(id).second) {
            errors.add(field, "Вариант выбран дважды: " + std::to_string(id) + ".");
            return std::nullopt;
        }
    }
    return ids;
}

// Levels are numbers in the offer but object keys, hence strings, in the answer. Both comparisons
// in applySpells go through this one spelling.
std::string levelText(int level)
{
    return std::to_string(level);
}

} // namespace

// Builds the offer in the shape applyFeatures reads: the required features, then one group for
// each choice of the class that still has something to choose.
Json featuresData(const Json& state)
{
    Json required = Json::array();
    const auto requiredIds = requiredFeatures(state);
    for (const int id : requiredIds) {
        required.push_back(featureJson(*DevRulesCatalogue::instance().feature(id)));
    }
    Json groups = Json::array();
    if (const auto* characterClass = draftClass(state)) {
        for (const auto& choice : characterClass->featureChoices) {
            Json options = Json::array();
            for (const int id : choice.options) {
                const auto* feature = DevRulesCatalogue::instance().feature(id);
                // A feature the character gets anyway is not offered again. With options 5 and 6
                // where 5 is required, the group offers only 6, and the player still has to pick
                // it.
                if (feature && std::find(requiredIds.begin(), requiredIds.end(), id) == requiredIds.end()) {
                    options.push_back(featureJson(*feature));
                }
            }
            // applyFeatures demands one pick from every group, so a group without options could
            // never be answered and is left out.
            if (!options.empty()) {
                groups.push_back({{"group", choice.group}, {"options", options}});
            }
        }
    }
    return Json{{"required_features", required}, {"selectable_feature_groups", groups}};
}

// Checks both lists before touching the draft, so one answer can report errors in each. The draft
// changes only when the shared error list is empty, which includes errors recorded before this
// call.
void applyFeatures(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    const auto required = offeredIds(offer["required_features"]);
    const auto sent = chosenIds(member(payload, "required_features"), required, "required_features", errors);
    // chosenIds has already proved the ids distinct and offered, so equal sizes mean equal sets.
    // With 1 and 2 required, sending [2] gives 1 against 2 and fails.
    if (sent && sent->size() != required.size()) {
        errors.add("required_features", "Отметьте все обязательные особенности.");
    }

    const Json& groups = offer["selectable_feature_groups"];
    // The options of all groups are pooled to check the flat list of picks; the loop below then
    // sorts the picks back into their groups.
    std::vector<std::int64_t> options;
    for (const auto& group : groups) {
        const auto ids = offeredIds(group["options"]);
        options.insert(options.end(), ids.begin(), ids.end());
    }
    const auto selected = chosenIds(member(payload, "selectable_features"), options, "selectable_features", errors);
    std::vector<std::int64_t> picks;
    if (selected) {
        for (const auto& group : groups) {
            const auto ids = offeredIds(group["options"]);
            const auto count = std::count_if(selected->begin(), selected->end(),
                                             [&ids](std::int64_t id) { return contains(ids, id); });
            // Both no pick and several picks in a group are refused. The return leaves before the
            // draft is written.
            if (count != 1) {
                errors.add("selectable_features",
                           "Выберите один вариант в группе «" + group["group"].get<std::string>() + "».");
                return;
            }
            // Picks are stored in group order, not in the order sent: groups {10, 11} and {20, 21}
            // with [21, 10] give 10, 21.
            picks.push_back(*std::find_if(selected->begin(), selected->end(),
                                          [&ids](std::int64_t id) { return contains(ids, id); }));
        }
    }
    if (errors.empty()) {
        // Starts from the offer's required ids, so their stored order does not depend on the
        // payload. The parentheses turn the vector into a JSON array; braces could nest it inside
        // another one.
        Json features(required);
        for (const auto id : picks) {
            features.push_back(id);
        }
        state["feature_ids"] = features;
    }
}

Json skillsData(const Json& state)
{
    const auto* characterClass = draftClass(state);
    const auto* race = draftRace(state);
    Json classSkills = characterClass ? skillList(characterClass->selectSkillsFrom) : Json::array();
    Json raceSkills = race ? skillList(race->selectSkillsFrom) : Json::array();
    // The count never exceeds the skills really listed, so the step can be completed: a count of 4
    // with three known skills becomes 3. The max comes first because a negative int converted to
    // size_t would be huge, and min would then demand the whole list.
    const auto classCount =
        std::min<std::size_t>(characterClass ? std::max(0, characterClass->skillsCount) : 0, classSkills.size());
    const auto raceCount = std::min<std::size_t>(race ? std::max(0, race->skillsCount) : 0, raceSkills.size());
    return Json{{"class_skills", classSkills},
                {"class_skills_count", classCount},
                {"race_skills", raceSkills},
                {"race_skills_count", raceCount}};
}

// Class and race picks are checked separately, then against each other, and stored as one list
// with the class picks first.
void applySkills(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    const auto classCount = offer["class_skills_count"].get<std::size_t>();
    const auto raceCount = offer["race_skills_count"].get<std::size_t>();
    const auto classPicks =
        chosenIds(member(payload, "class_skills"), offeredIds(offer["class_skills"]), "class_skills", errors);
    // The number must match exactly. A count of 0 still needs an empty array in the payload,
    // because a missing list is refused by chosenIds.
    if (classPicks && classPicks->size() != classCount) {
        errors.add("class_skills", "Выберите навыков класса: " + std::to_string(classCount) + ".");
    }
    const auto racePicks =
        chosenIds(member(payload, "race_skills"), offeredIds(offer["race_skills"]), "race_skills", errors);
    if (racePicks && racePicks->size() != raceCount) {
        errors.add("race_skills", "Выберите навыков расы: " + std::to_string(raceCount) + ".");
    }
    // Both offers may contain the same skill, but it must not be stored twice: class picks [1, 2]
    // with race pick [2] fail. Only the first overlap is reported.
    if (classPicks && racePicks) {
        for (const auto id : *racePicks) {
            if (contains(*classPicks, id)) {
                errors.add("race_skills", "Навык уже выбран для класса: " + std::to_string(id) + ".");
                break;
            }
        }
    }
    if (errors.empty()) {
        // chosenIds adds an error whenever it returns nothing, so an empty error list guarantees
        // that both optionals hold a value.
        Json skills(*classPicks);
        for (const auto id : *racePicks) {
            skills.push_back(id);
        }
        state["skill_ids"] = skills;
    }
}

Json abilitiesData(const Json& state)
{
    const auto* characterClass = draftClass(state);
    const auto* race = draftRace(state);
    // A point-buy spread that spends the whole budget: the best score to the class's main ability,
    // then constitution and dexterity, then its saving throws, then the rest in catalogue order.
    std::vector<std::string> order;
    // Ignores unknown keys and keys already ranked, so the order of the calls below is the order
    // of priority. A class with base ability STR and saving throws STR and CON ranks STR, CON,
    // DEX, then the rest, which get 15, 14, 13 and then 12, 10, 8.
    const auto add = [&order](const std::string& key) {
        if (DevRulesCatalogue::instance().ability(key) && std::find(order.begin(), order.end(), key) == order.end()) {
            order.push_back(key);
        }
    };
    if (characterClass) {
        add(characterClass->baseAbility);
    }
    add("CON");
    add("DEX");
    if (characterClass) {
        for (const auto& key : characterClass->savingThrows) {
            add(key);
        }
    }
    // Appends every ability not ranked yet, so the search for a position below always finds its
    // key.
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        add(ability.key);
    }
    static constexpr int spread[] = {15, 14, 13, 12, 10, 8};
    Json recommended = Json::object();
    Json labels = Json::object();
    Json bonuses = Json::object();
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        const auto position =
            static_cast<std::size_t>(std::find(order.begin(), order.end(), ability.key) - order.begin());
        // A rank past the sixth, possible when the catalogue has more abilities than the spread,
        // gets 8.
        recommended[ability.key] = position < std::size(spread) ? spread[position] : 8;
        labels[ability.key] = ability.name;
        // Only abilities the race lists get a key here; applyAbilities reads a missing bonus as 0.
        if (race && race->abilityBonuses.contains(ability.key)) {
            bonuses[ability.key] = jsonInteger(race->abilityBonuses[ability.key]).value_or(0);
        }
    }
    return Json{{"recommended", recommended}, {"bonuses", bonuses}, {"abilities", labels}};
}

// Reads the scores, checks that none is missing, prices them, and only then adds the race bonuses.
// The budget therefore counts the score before the bonus: a 15 with a bonus of 2 is charged as 15
// and stored as 17.
void applyAbilities(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    const Json& sent = member(payload, "abilities");
    if (!sent.is_object()) {
        errors.add("abilities", "Характеристики передаются объектом.");
        return;
    }
    Json scores = Json::object();
    for (const auto& [key, value] : sent.items()) {
        std::string upper = key;
        // Keys are accepted in either case, so "str" means "STR". The lambda takes unsigned char
        // because std::toupper is undefined for negative char values.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (!offer["abilities"].contains(upper)) {
            errors.add("abilities", "Неизвестная характеристика: " + key + ".");
            return;
        }
        const auto score = jsonInteger(value);
        // A score out of range does not end the loop, unlike an unknown key, so every bad score
        // gets its own error.
        if (!score || *score < 3 || *score > 20) {
            errors.add("abilities." + upper, "Значение должно быть от 3 до 20.");
            continue;
        }
        scores[upper] = *score;
    }
    int cost = 0;
    for (const auto& [key, label] : offer["abilities"].items()) {
        if (!scores.contains(key)) {
            // A score refused above is also absent from the list, so this check keeps it from
            // getting a second message that it is missing.
            if (!errors.has("abilities." + key)) {
                errors.add("abilities." + key, "Укажите значение характеристики «" + label.get<std::string>() + "».");
            }
            continue;
        }
        cost += DevWizardRules::abilityCost(scores[key].get<std::int64_t>());
    }
    // Must come before the budget check: refused or missing scores added nothing to the cost, so
    // the sum would be incomplete.
    if (!errors.empty()) {
        return;
    }
    if (cost > DevWizardRules::pointBuyBudget) {
        errors.add("abilities", "Распределено больше " + std::to_string(DevWizardRules::pointBuyBudget) +
                                    " очков: " + std::to_string(cost) + ".");
        return;
    }
    Json abilities = Json::object();
    for (const auto& [key, score] : scores.items()) {
        const Json& bonus = member(offer["bonuses"], key.c_str());
        abilities[key] = score.get<std::int64_t>() + (bonus.is_number_integer() ? bonus.get<std::int64_t>() : 0);
    }
    state["abilities"] = abilities;
}

// The two arrays of the result run in parallel: each level is added to both or to neither, and
// applySpells reads them with one index.
Json spellsData(const Json& state)
{
    // Cantrips, and the spells of each level the character has slots for; a catalogue gives no
    // class spell lists, so every spell of those levels is offered.
    std::vector<std::pair<int, int>> limits = {{0, 3}};
    for (const auto& [level, slots] : DevCharacterRules::spellSlots(state)) {
        limits.emplace_back(level, slots);
    }
    Json levels = Json::array();
    Json counts = Json::array();
    // Without any spell slots the cantrip entry goes too, so the offer holds no levels at all.
    if (DevCharacterRules::spellSlots(state).empty()) {
        limits.clear();
    }
    for (const auto& [level, limit] : limits) {
        Json spells = Json::array();
        for (const auto& spell : DevRulesCatalogue::instance().spells()) {
            if (spell.level == level) {
                spells.push_back(DevRulesCatalogue::instance().spellJson(spell));
            }
        }
        if (spells.empty()) {
            continue;
        }
        // The limit is cut to what the catalogue holds: two slots of a level with a single spell
        // ask for one pick.
        counts.push_back({{"level", level}, {"count", std::min<std::size_t>(limit, spells.size())}});
        levels.push_back({{"level", level}, {"spells", spells}});
    }
    return Json{{"spell_levels", levels},
                {"spells_count", counts},
                {"component_labels", DevRulesCatalogue::instance().componentLabels()}};
}

// Expects an object keyed by level, with a list for every offered level. When no levels are
// offered, an empty object passes and stores an empty spell list.
void applySpells(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    const Json& sent = member(payload, "selected_spells");
    if (!sent.is_object()) {
        errors.add("selected_spells", "Заклинания передаются объектом по уровням.");
        return;
    }
    for (const auto& item : sent.items()) {
        // A plain name, not a structured binding: clang before 16 cannot capture those in a lambda.
        const std::string& key = item.key();
        const bool offered =
            std::any_of(offer["spell_levels"].begin(), offer["spell_levels"].end(),
                        [&key](const Json& level) { return levelText(level["level"].get<int>()) == key; });
        // An unoffered level is refused instead of ignored. Keys are compared as text, so "01"
        // does not stand for level 1.
        if (!offered) {
            errors.add("selected_spells", "Заклинания этого уровня не предлагаются: " + key + ".");
            return;
        }
    }
    // Ids of all levels go into one flat list in the order of the offer. Picks of a level with a
    // wrong count are added too, but the list is stored only when there are no errors.
    Json spellIds = Json::array();
    for (std::size_t index = 0; index < offer["spell_levels"].size(); ++index) {
        const Json& level = offer["spell_levels"][index];
        const std::string key = levelText(level["level"].get<int>());
        const auto limit = offer["spells_count"][index]["count"].get<std::size_t>();
        const std::string field = "selected_spells." + key;
        const auto picks = chosenIds(member(sent, key.c_str()), offeredIds(level["spells"]), field, errors);
        if (picks && picks->size() != limit) {
            errors.add(field, (key == "0" ? "Выберите заговоров: " : "Выберите заклинаний уровня " + key + ": ") +
                                  std::to_string(limit) + ".");
        }
        if (picks) {
            for (const auto id : *picks) {
                spellIds.push_back(id);
            }
        }
    }
    if (errors.empty()) {
        state["spell_ids"] = spellIds;
    }
}

} // namespace devwizard
