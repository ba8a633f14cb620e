/*
 * Carries a new character from the start form to a finished sheet, one step at a time. Nothing is
 * remembered between calls: the "status" text inside the JSON state says where a draft stands, and
 * each call works on the state it is given. A table of function pointers says how a step is
 * offered and applied, while steps() decides which steps a draft has and in what order;
 * startState, submit and draftJson all rely on it. Submitting the step just before "completed"
 * also runs finish, which fills the values for play.
 */
#include "rules/dev_wizard_rules.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"
#include "rules/dev_wizard_steps.h"
#include "services/dev_api_error.h"
#include "services/dev_field_errors.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace devjson;

namespace {

// Both the last entry of steps() and the stored status of a finished character, so changing the
// text would turn characters already finished into drafts. Keep it in lower case: isDraft lowers
// only the stored side before comparing. The demo seeding code writes the same text as a literal.
const char* const completedStep = "completed";

// A pair of plain function pointers, so that screenData and submit can run a step by its name
// without a branch for each one.
struct Step {
    Json (*offer)(const Json& state);
    void (*apply)(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors);
};

// Adding a step takes an entry here and a place in steps(). Without the entry screenData answers
// {} and submit refuses the name, which is also what happens to "completed". The map is sorted by
// name and says nothing about the order of the steps.
const std::map<std::string, Step>& stepTable()
{
    static const std::map<std::string, Step> table = {
        {"features", {devwizard::featuresData, devwizard::applyFeatures}},
        {"skills", {devwizard::skillsData, devwizard::applySkills}},
        {"abilities", {devwizard::abilitiesData, devwizard::applyAbilities}},
        {"spells", {devwizard::spellsData, devwizard::applySpells}},
        {"inventory", {devwizard::inventoryData, devwizard::applyInventory}},
        {"characteristics", {devwizard::characteristicsData, devwizard::applyCharacteristics}},
        {"languages", {devwizard::languagesData, devwizard::applyLanguages}},
        {"background", {devwizard::backgroundData, devwizard::applyBackground}},
    };
    return table;
}

// A status that is absent or not text counts as finished, so such a character is not taken for a
// draft. An empty string is text and does count as a draft.
std::string status(const Json& state)
{
    const Json& value = devwizard::member(state, "status");
    return value.is_string() ? value.get<std::string>() : completedStep;
}

// What a finished character starts play with, beyond the choices of the steps.
void finish(Json& state)
{
    // Null when no class is found for the draft; the saving throws then become an empty list.
    const auto* characterClass = devwizard::draftClass(state);
    state["status"] = completedStep;
    state["experience"] = 0;
    state["mastery_bonus"] = DevCharacterRules::proficiencyBonusForLevel(1);
    state["saving_throws"] = characterClass ? Json(characterClass->savingThrows) : Json::array();
    // Copied last, when the choices of the steps are already in the state: with hit_points at 12
    // the character starts at 12 of 12. startState had put 0 in both.
    state["current_hp"] = DevCharacterRules::integer(state, "hit_points");
    state["temp_hp"] = 0;
    state["death_saves"] = Json{{"successes", 0}, {"failures", 0}};
    state["used_spell_slots"] = Json::object();
}

} // namespace

bool DevWizardRules::isDraft(const Json& state)
{
    // Lowering the stored text lets "Completed" count as finished too; draftJson then reports it
    // in the lower-case form.
    return asciiLower(status(state)) != completedStep;
}

int DevWizardRules::abilityCost(std::int64_t score)
{
    // Indexed by score - 14, so 14 costs 7, 15 costs 9 and 20 costs 30. The two range checks keep
    // the index within 0 to 6.
    static constexpr int above13[] = {7, 9, 12, 15, 19, 24, 30}; // 14 to 20
    if (score <= 13) {
        // For example 8 costs 0, 10 costs 2, 13 costs 5, and 6 costs -2.
        return static_cast<int>(score - 8);
    }
    // A score above 20 yields 0, which is not a price. The range of a score is not checked here.
    return score <= 20 ? above13[score - 14] : 0;
}

Json DevWizardRules::bootstrap()
{
    const auto& catalogue = DevRulesCatalogue::instance();
    Json races = Json::array();
    for (const auto& race : catalogue.races()) {
        Json bonuses = Json::object();
        for (const auto& [key, value] : race.abilityBonuses.items()) {
            // A bonus that is not a whole number is sent as 0, so the client reads integers only.
            bonuses[key] = jsonInteger(value).value_or(0);
        }
        races.push_back({{"id", race.id},
                         {"name", race.name},
                         {"description", race.description.empty() ? Json(nullptr) : Json(race.description)},
                         {"speed", race.speed},
                         {"dark_vision", race.darkVision > 0},
                         {"ability_bonuses", bonuses}});
    }
    Json classes = Json::array();
    for (const auto& characterClass : catalogue.classes()) {
        classes.push_back(
            {{"id", characterClass.id},
             {"name", characterClass.name},
             {"description", characterClass.description.empty() ? Json(nullptr) : Json(characterClass.description)},
             {"base_hit_dice", characterClass.hitDie},
             {"base_ability", characterClass.baseAbility},
             {"saving_throws", characterClass.savingThrows}});
    }
    // The program draws its own portraits; the list only names the numbers it may send.
    Json avatars = Json::array();
    for (int index = 0; index < avatarCount; ++index) {
        avatars.push_back({{"index", index}, {"url", nullptr}});
    }
    return Json{{"start", {{"races", races}, {"classes", classes}, {"avatars", avatars}}}};
}

Json DevWizardRules::startState(const Json& body)
{
    const auto& catalogue = DevRulesCatalogue::instance();
    DevFieldErrors errors;
    const Json& nameValue = devwizard::member(body, "name");
    // A name that is missing, not text or made of blanks ends up empty here and gets the same
    // message.
    const std::string name = nameValue.is_string() ? trimmed(nameValue.get<std::string>()) : std::string();
    if (name.empty()) {
        errors.add("name", "Введите имя персонажа.");
    } else if (utf8Length(name) > 255) {
        errors.add("name", "Имя должно быть не длиннее 255 символов.");
    }
    const auto raceId = jsonIntegerMember(body, "race_id");
    const auto* race = raceId ? catalogue.race(*raceId) : nullptr;
    if (!race) {
        errors.add("race_id", "Выберите расу из списка.");
    }
    const auto classId = jsonIntegerMember(body, "class_id");
    const auto* characterClass = classId ? catalogue.characterClass(*classId) : nullptr;
    if (!characterClass) {
        errors.add("class_id", "Выберите класс из списка.");
    }
    const auto avatar = jsonIntegerMember(body, "avatar_index");
    if (!avatar || *avatar < 0 || *avatar >= avatarCount) {
        errors.add("avatar_index", "Выберите аватар из списка.");
    }
    // All four fields are checked before this throws, so one refusal lists every wrong field. It
    // must stay ahead of the code below, which dereferences race, characterClass and avatar
    // without another check.
    errors.throwIfAny();

    Json abilities = Json::object();
    for (const auto& ability : catalogue.abilities()) {
        abilities[ability.key] = 10;
    }
    // The avatar number is stored as text, since draftJson sends back "" for an avatar that is not
    // a string. The demo seeder's buildState writes the same set of keys, so a key added here
    // belongs there as well.
    Json state{{"name", name},
               {"avatar", std::to_string(*avatar)},
               {"status", ""},
               {"race_id", race->id},
               {"alignment_id", nullptr},
               {"classes", Json::array({{{"class_id", characterClass->id}, {"level", 1}}})},
               {"experience", 0},
               {"abilities", abilities},
               {"saving_throws", characterClass->savingThrows},
               {"hit_points", 0},
               {"current_hp", 0},
               {"temp_hp", 0},
               {"initiative", 0},
               {"speed", race->speed},
               {"passive_perception", 0},
               {"save_throw_difficulty", 0},
               {"mastery_bonus", DevCharacterRules::proficiencyBonusForLevel(1)},
               {"death_saves", {{"successes", 0}, {"failures", 0}}},
               {"skill_ids", Json::array()},
               {"feature_ids", Json::array()},
               {"spell_ids", Json::array()},
               {"language_ids", Json::array()},
               {"used_spell_slots", Json::object()},
               {"inventory", Json::array()},
               {"custom_items", Json::array()},
               {"manual_attacks", Json::array()},
               {"money", {{"gp", 0}, {"sp", 0}, {"cp", 0}, {"ep", 0}, {"pp", 0}}},
               {"background", nullptr},
               {"personality_traits", nullptr},
               {"ideals", nullptr},
               {"bonds", nullptr},
               {"flaws", nullptr}};
    // The empty status was a placeholder. steps() takes the state, so it is asked once the state
    // is complete; the first entry is "features" for each class.
    state["status"] = steps(state).front();
    return state;
}

std::vector<std::string> DevWizardRules::steps(const Json& state)
{
    std::vector<std::string> result = {"features", "skills", "abilities"};
    // Only a class with spell slots at the first level chooses spells now (a half caster begins
    // casting at the second level, which is the level-up's business), and only when the catalogue
    // has spells to offer.
    const Json spells = devwizard::spellsData(state);
    if (!DevCharacterRules::spellSlots(state).empty() && !spells["spell_levels"].empty()) {
        result.emplace_back("spells");
    }
    for (const char* step : {"inventory", "characteristics", "languages", "background", completedStep}) {
        result.emplace_back(step);
    }
    return result;
}

Json DevWizardRules::screenData(const std::string& step, const Json& state)
{
    const auto found = stepTable().find(step);
    return found == stepTable().end() ? Json::object() : found->second.offer(state);
}

Json DevWizardRules::submit(const std::string& step, const Json& payload, const Json& state)
{
    const auto found = stepTable().find(step);
    if (found == stepTable().end()) {
        throw DevApiError::validation(Json{{"step", Json::array({"Неизвестный шаг мастера: " + step + "."})}});
    }
    // The offer is rebuilt from the draft's own state, so the payload is judged by the server's
    // lists and not by what the client says it was shown.
    const Json offer = found->second.offer(state);
    // The choices go into a copy. When errors were added, throwIfAny leaves the function and the
    // half-changed copy is dropped.
    Json next = state;
    DevFieldErrors errors;
    found->second.apply(offer, payload, next, errors);
    errors.throwIfAny();

    const auto order = steps(next);
    const auto position = std::find(order.begin(), order.end(), step);
    // After "abilities" comes "spells" or "inventory", depending on the class; after "background"
    // comes "completed". The position + 1 test keeps the last entry from reading past the end.
    const std::string following =
        position == order.end() || position + 1 == order.end() ? completedStep : *(position + 1);
    next["status"] = following;
    if (following == completedStep) {
        finish(next);
    }
    return next;
}

Json DevWizardRules::draftJson(std::int64_t id, const Json& state)
{
    const auto& catalogue = DevRulesCatalogue::instance();
    const std::string current = isDraft(state) ? status(state) : completedStep;
    const auto order = steps(state);
    // Turned into an index to compare with the loop below. With status "abilities" it is 2:
    // features and skills read "completed", abilities "active" and the rest "pending".
    const auto position = std::find(order.begin(), order.end(), current) - order.begin();
    Json stepList = Json::array();
    for (std::size_t index = 0; index < order.size(); ++index) {
        const auto at = static_cast<std::ptrdiff_t>(index);
        // For a finished character the "completed" entry itself is also marked done, so no step is
        // left active.
        const bool done = current == completedStep || at < position;
        stepList.push_back({{"id", order[index]},
                            {"state", done             ? "completed"
                                      : at == position ? "active"
                                                       : "pending"}});
    }

    const auto* race = devwizard::draftRace(state);
    Json classes = Json::array();
    const Json& entries = devwizard::member(state, "classes");
    if (entries.is_array()) {
        for (const auto& entry : entries) {
            // An entry whose class is not in the catalogue is left out of the answer, as there is
            // no name to show for it.
            if (const auto* characterClass = catalogue.characterClass(DevCharacterRules::integer(entry, "class_id"))) {
                classes.push_back({{"id", characterClass->id},
                                   {"name", characterClass->name},
                                   {"level", DevCharacterRules::integer(entry, "level")}});
            }
        }
    }
    const Json& name = devwizard::member(state, "name");
    const Json& avatar = devwizard::member(state, "avatar");
    Json character{{"id", id},
                   {"name", name.is_string() ? name : Json("")},
                   {"avatar", avatar.is_string() ? avatar : Json("")},
                   {"status", current},
                   {"race", race ? Json{{"id", race->id}, {"name", race->name}} : Json(nullptr)},
                   {"classes", classes}};
    const Json data = current == completedStep ? Json::object() : screenData(current, state);
    return Json{{"character", character},
                {"current_step", current},
                {"steps", stepList},
                {"screen", {{"type", current}, {"data", data}}}};
}
