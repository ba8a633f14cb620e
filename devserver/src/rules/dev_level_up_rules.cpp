/*
 * Runs a character's level-up as a sequence of steps, each with a screen to show and an answer to
 * check. A run is resumed from the state's level_up member or started afresh, and each accepted
 * answer yields a new state. The class is chosen first because the remaining steps are planned
 * from it. Until the last answer only level_up changes, so the options of each step are worked out
 * from the character as it was before the level; then all the gains are applied at once. A refused
 * answer throws and leaves the caller's state untouched.
 */
#include "rules/dev_level_up_rules.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"
#include "services/dev_api_error.h"

#include <algorithm>
#include <map>
#include <set>

using namespace devjson;

namespace {

// The demo catalogue lists features without saying who has them, so the classes' own features
// (and the class level that brings each) are kept here, by catalogue id.
struct ClassFeature {
    int classId;
    // A level in this class, not the character's total; requiredFeatures compares it with the
    // level being gained.
    int level;
    int featureId;
};

constexpr ClassFeature classFeatures[] = {
    {1, 1, 1},  {1, 1, 2},  // Воин: второе дыхание, боевой стиль
    {2, 1, 3},              // Волшебник: магическое восстановление
    {3, 2, 6},              // Жрец: божественный канал
    {4, 1, 4},  {4, 1, 5},  // Плут: скрытая атака, воровской жаргон
    {5, 1, 7},              // Следопыт: избранный враг
    {6, 1, 9},              // Бард: вдохновение барда
    {7, 1, 10}, {7, 1, 11}, // Паладин: божественное чувство, наложение рук
    {8, 1, 14}, {8, 1, 15}, // Варвар: ярость, защита без доспехов
    {9, 1, 16}, {9, 2, 17}, // Друид: друидический язык, дикий облик
};

// Checked against the level being gained: the class level in featureOptions, the total level in
// languageOptions.
constexpr int talentLevels[] = {3, 6, 9, 12, 15, 18};
constexpr int asiLevels[] = {4, 8, 12, 16, 19};
constexpr int cantripLevels[] = {1, 4, 10};
constexpr std::size_t talentOptions = 4;
constexpr int maxAbility = 20;

template <std::size_t N> bool among(const int (&levels)[N], int level)
{
    return std::find(std::begin(levels), std::end(levels), level) != std::end(levels);
}

// Throws, so a caller may go on to use the value it has just checked without an else branch. The
// caller's state is still unchanged then, since the rules work on copies.
[[noreturn]] void refuse(const std::string& message)
{
    throw DevApiError(422, message);
}

std::vector<int> idsOf(const Json& state, const char* key)
{
    std::vector<int> ids;
    const auto found = state.find(key);
    if (found == state.end() || !found->is_array()) {
        return ids;
    }
    for (const auto& value : *found) {
        if (const auto id = jsonInteger(value)) {
            ids.push_back(static_cast<int>(*id));
        }
    }
    return ids;
}

bool contains(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void appendUnique(Json& state, const char* key, const std::vector<int>& ids)
{
    if (!state.contains(key) || !state[key].is_array()) {
        state[key] = Json::array();
    }
    // The list of known ids grows along with the array, so an id repeated within ids is added once
    // too.
    auto known = idsOf(state, key);
    for (const int id : ids) {
        if (!contains(known, id)) {
            state[key].push_back(id);
            known.push_back(id);
        }
    }
}

// Returns 0 for a class the character does not have, so callers can add one and get the level
// being gained: 1 for a new class, 4 for a class at 3.
int classLevelOf(const Json& state, int classId)
{
    const auto classes = state.find("classes");
    if (classes == state.end() || !classes->is_array()) {
        return 0;
    }
    for (const auto& entry : *classes) {
        if (DevCharacterRules::integer(entry, "class_id") == classId) {
            return static_cast<int>(DevCharacterRules::integer(entry, "level"));
        }
    }
    return 0;
}

// The state with one more level of the class (a new class starts at level 1).
Json withClassLevel(const Json& state, int classId)
{
    // Works on a copy: spellPlan uses it to look one level ahead while the player is still
    // choosing, and apply uses it to build the final state.
    Json result = state;
    if (!result.contains("classes") || !result["classes"].is_array()) {
        result["classes"] = Json::array();
    }
    for (auto& entry : result["classes"]) {
        if (DevCharacterRules::integer(entry, "class_id") == classId) {
            entry["level"] = DevCharacterRules::integer(entry, "level") + 1;
            return result;
        }
    }
    result["classes"].push_back({{"class_id", classId}, {"level", 1}});
    return result;
}

std::vector<const DevFeature*> requiredFeatures(const Json& state, int classId)
{
    const int level = classLevelOf(state, classId) + 1;
    const auto known = idsOf(state, "feature_ids");
    std::vector<const DevFeature*> result;
    // An entry counts when its level is at or below the one being gained, not just equal to it, so
    // a feature missed earlier is granted later. Class 9 going to level 2 gets features 16 and 17
    // if neither is known, and only 17 if 16 already is. An id the catalogue lacks is skipped.
    for (const auto& entry : classFeatures) {
        const auto* feature = DevRulesCatalogue::instance().feature(entry.featureId);
        if (entry.classId == classId && entry.level <= level && feature && !contains(known, feature->id) &&
            std::find(result.begin(), result.end(), feature) == result.end()) {
            result.push_back(feature);
        }
    }
    return result;
}

// Offers up to four features when the class reaches one of the talent levels, taken in catalogue
// order from those neither known nor about to be granted. An empty result means there is no choice
// to make, and checkFeatures then accepts only an empty list.
std::vector<const DevFeature*> featureOptions(const Json& state, int classId)
{
    std::vector<const DevFeature*> result;
    if (!among(talentLevels, classLevelOf(state, classId) + 1)) {
        return result;
    }
    const auto known = idsOf(state, "feature_ids");
    const auto required = requiredFeatures(state, classId);
    for (const auto& feature : DevRulesCatalogue::instance().features()) {
        if (result.size() == talentOptions) {
            break;
        }
        // The granted features are searched by address, which relies on the catalogue's feature
        // and features handing out the same objects.
        if (!contains(known, feature.id) && std::find(required.begin(), required.end(), &feature) == required.end()) {
            result.push_back(&feature);
        }
    }
    return result;
}

// The step is planned only if checkAsi could accept some answer: one score of at most 18 for a
// raise of 2, or two of at most 19 for a raise of 1 each. With a single 19 and the rest at 20 both
// conditions fail, and planning the step anyway would leave a level-up that cannot be finished.
bool asiApplies(const Json& state, int classId)
{
    if (!among(asiLevels, classLevelOf(state, classId) + 1)) {
        return false;
    }
    int belowNineteen = 0;
    int belowTwenty = 0;
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        const int score = DevCharacterRules::abilityScore(state, ability.key);
        belowNineteen += score <= maxAbility - 2 ? 1 : 0;
        belowTwenty += score <= maxAbility - 1 ? 1 : 0;
    }
    return belowNineteen > 0 || belowTwenty >= 2;
}

struct SpellLevel {
    int level = 0;
    std::vector<const DevSpell*> spells;
    // The exact number of spells to choose; spellPlan keeps it no larger than the list.
    int limit = 0;
};

// Plans which spell levels are open in this level-up and how many spells to take from each. Both
// screen and checkSpells call it, so what is shown and what is accepted stay in step.
std::vector<SpellLevel> spellPlan(const Json& state, int classId)
{
    const auto* characterClass = DevRulesCatalogue::instance().characterClass(classId);
    std::vector<SpellLevel> plan;
    if (!characterClass || characterClass->caster == DevCasterKind::None) {
        return plan;
    }
    // Slots are taken for the state after the level-up, so a spell level that opens with it can be
    // picked from right away.
    const auto slots = DevCharacterRules::spellSlots(withClassLevel(state, classId));
    if (slots.empty()) {
        return plan;
    }
    const auto known = idsOf(state, "spell_ids");
    const auto unknownOf = [&](int level) {
        std::vector<const DevSpell*> spells;
        for (const auto& spell : DevRulesCatalogue::instance().spells()) {
            if (spell.level == level && !contains(known, spell.id)) {
                spells.push_back(&spell);
            }
        }
        return spells;
    };

    const bool full = characterClass->caster == DevCasterKind::Full;
    // Cantrips are level 0 entries whose limit is set here. The picks handed out below skip them,
    // so a cantrip comes on top of the usual spells.
    if (full && among(cantripLevels, classLevelOf(state, classId) + 1)) {
        auto cantrips = unknownOf(0);
        if (!cantrips.empty()) {
            plan.push_back({0, std::move(cantrips), 1});
        }
    }
    for (const auto& [level, count] : slots) {
        auto spells = unknownOf(level);
        if (!spells.empty()) {
            plan.push_back({level, std::move(spells), 0});
        }
    }
    // Each pass gives one pick to the highest level that still has a spell to spare, which relies
    // on spellSlots listing levels in ascending order. For a full caster with one unknown spell of
    // level 2 and five of level 1, the first pick goes to level 2 and the second to level 1, so
    // both limits are 1. A pick with no room left is dropped.
    for (int learnt = 0; learnt < (full ? 2 : 1); ++learnt) {
        for (auto entry = plan.rbegin(); entry != plan.rend(); ++entry) {
            if (entry->level > 0 && entry->limit < static_cast<int>(entry->spells.size())) {
                ++entry->limit;
                break;
            }
        }
    }
    // A level that takes no spell this time is not offered at all: a list of spells none of which
    // may be chosen only confuses the player.
    std::erase_if(plan, [](const SpellLevel& entry) { return entry.limit <= 0; });
    return plan;
}

std::vector<const DevLanguage*> languageOptions(const Json& state)
{
    std::vector<const DevLanguage*> result;
    // Uses the total level, unlike featureOptions: a character of total level 5 is offered a
    // language whichever class is raised.
    if (!among(talentLevels, DevCharacterRules::totalLevel(state) + 1)) {
        return result;
    }
    const auto known = idsOf(state, "language_ids");
    for (const auto& language : DevRulesCatalogue::instance().languages()) {
        if (!contains(known, language.id)) {
            result.push_back(&language);
        }
    }
    return result;
}

std::vector<std::string> plannedSteps(const Json& state, const std::optional<int>& classId)
{
    std::vector<std::string> steps{DevLevelUpRules::chooseClass};
    if (classId) {
        if (!requiredFeatures(state, *classId).empty() || !featureOptions(state, *classId).empty()) {
            steps.emplace_back(DevLevelUpRules::features);
        }
        if (asiApplies(state, *classId)) {
            steps.emplace_back(DevLevelUpRules::asi);
        }
        if (!spellPlan(state, *classId).empty()) {
            steps.emplace_back(DevLevelUpRules::spells);
        }
    }
    // Languages depend on the total level only, so they are known before the class is chosen.
    if (!languageOptions(state).empty()) {
        steps.emplace_back(DevLevelUpRules::languages);
    }
    return steps;
}

Json featureJson(const DevFeature& feature)
{
    return Json{{"id", feature.id}, {"name", feature.name}, {"description", feature.description}};
}

// A list of distinct integer ids, or a refusal with `message`.
std::vector<int> idList(const Json& payload, const char* key, const std::string& message)
{
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_array()) {
        refuse(message);
    }
    std::vector<int> ids;
    for (const auto& value : *found) {
        const auto id = jsonInteger(value);
        // The range is tested before the cast, so the cast cannot change the value and the
        // duplicate search compares real ids. An empty list passes; the callers decide how many
        // ids are needed.
        if (!id || *id < 1 || *id > INT32_MAX || contains(ids, static_cast<int>(*id))) {
            refuse(message);
        }
        ids.push_back(static_cast<int>(*id));
    }
    return ids;
}

std::string textMember(const Json& payload, const char* key)
{
    const auto found = payload.find(key);
    return found != payload.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json checkClass(const Json& payload)
{
    const auto id = jsonIntegerMember(payload, "class_id");
    if (!id || !DevRulesCatalogue::instance().characterClass(*id)) {
        refuse("Такой класс выбрать нельзя.");
    }
    return Json{{"class_id", *id}};
}

Json checkFeatures(const Json& state, int classId, const Json& payload)
{
    const auto ids = idList(payload, "selected_feature_ids", "Выберите умения из предложенных.");
    const auto options = featureOptions(state, classId);
    for (const int id : ids) {
        if (std::none_of(options.begin(), options.end(), [id](const DevFeature* f) { return f->id == id; })) {
            refuse("Выберите умения из предложенных.");
        }
    }
    // One choice is required when there are options, and none otherwise. Granted features are not
    // part of the answer; apply adds them itself.
    if (ids.size() != (options.empty() ? 0U : 1U)) {
        refuse("Выберите по одному умению в каждой группе.");
    }
    return Json{{"selected_feature_ids", ids}};
}

Json checkAsi(const Json& state, const Json& payload)
{
    const std::string mode = textMember(payload, "mode");
    std::vector<std::string> stats;
    if (mode == "one") {
        stats = {textMember(payload, "stat")};
    } else if (mode == "two") {
        stats = {textMember(payload, "stat_one"), textMember(payload, "stat_two")};
    } else {
        refuse("Выберите способ увеличения характеристик.");
    }
    const int raise = mode == "one" ? 2 : 1;
    for (const auto& stat : stats) {
        if (!DevRulesCatalogue::instance().ability(stat)) {
            refuse("Выберите характеристику из предложенных.");
        }
        // The cap is tested on the result: 18 with a raise of 2 reaches 20 and passes, while 19
        // would reach 21 and is refused.
        if (DevCharacterRules::abilityScore(state, stat) + raise > maxAbility) {
            refuse("Характеристика не может быть больше 20.");
        }
    }
    // Two equal names would fall on one key in increases and give a single point instead of two.
    if (stats.size() == 2 && stats[0] == stats[1]) {
        refuse("Выберите две разные характеристики.");
    }
    Json increases = Json::object();
    for (const auto& stat : stats) {
        increases[stat] = raise;
    }
    return Json{{"increases", increases}};
}

Json checkSpells(const Json& state, int classId, const Json& payload)
{
    const std::string unknown = "Выберите заклинания из предложенных.";
    const auto selected = payload.find("selected_spells");
    if (selected == payload.end() || !selected->is_object()) {
        refuse(unknown);
    }
    const auto plan = spellPlan(state, classId);
    std::vector<int> chosen;
    std::map<int, std::size_t> perLevel;
    for (const auto& [key, value] : selected->items()) {
        // Keys are spell levels written as text. A key that does not parse leaves level empty and
        // matches no plan entry, so it is accepted only with an empty list.
        const auto level = parseInteger(key);
        const auto entry = std::find_if(plan.begin(), plan.end(),
                                        [&level](const SpellLevel& item) { return level && item.level == *level; });
        if (!value.is_array()) {
            refuse(unknown);
        }
        if (entry == plan.end()) {
            // Only an empty list may name a level that is not offered.
            if (!value.empty()) {
                refuse(unknown);
            }
            continue;
        }
        const auto ids = idList(*selected, key.c_str(), unknown);
        for (const int id : ids) {
            const bool offered = std::any_of(entry->spells.begin(), entry->spells.end(),
                                             [id](const DevSpell* spell) { return spell->id == id; });
            // idList rules out repeats inside one list; chosen does so across all the lists.
            if (!offered || contains(chosen, id)) {
                refuse(unknown);
            }
            chosen.push_back(id);
        }
        perLevel[entry->level] += ids.size();
    }
    // Walks the plan rather than the payload, so an offered level that was left out is caught:
    // perLevel gives 0 for it, while each limit in the plan is at least 1.
    for (const auto& entry : plan) {
        if (perLevel[entry.level] != static_cast<std::size_t>(entry.limit)) {
            refuse("Выберите столько заклинаний каждого уровня, сколько указано.");
        }
    }
    return Json{{"spell_ids", chosen}};
}

Json checkLanguages(const Json& state, const Json& payload)
{
    const auto ids = idList(payload, "selected_language_ids", "Выберите языки из предложенных.");
    const auto options = languageOptions(state);
    for (const int id : ids) {
        if (std::none_of(options.begin(), options.end(), [id](const DevLanguage* l) { return l->id == id; })) {
            refuse("Выберите языки из предложенных.");
        }
    }
    const std::size_t count = std::min<std::size_t>(1, options.size());
    if (ids.size() != count) {
        refuse("Выберите языков: " + std::to_string(count) + ".");
    }
    return Json{{"selected_language_ids", ids}};
}

// Save difficulty by formula: 8 + proficiency + the spell ability modifier of the first class that
// casts; 0 without one.
int saveDifficultyFormula(const Json& state)
{
    // With a proficiency bonus of 2 and a modifier of 3 the result is 13. The caller uses only the
    // change in this number between two states.
    for (const auto* characterClass : DevCharacterRules::classes(state)) {
        if (!characterClass->spellAbility.empty()) {
            return 8 + DevCharacterRules::proficiencyBonusForLevel(DevCharacterRules::totalLevel(state)) +
                   DevCharacterRules::abilityModifier(state, characterClass->spellAbility);
        }
    }
    return 0;
}

} // namespace

// Returns the first unanswered step in planned order, which is what forces the steps to be
// answered in sequence. No value means that the run is complete.
std::optional<std::string> DevLevelUpRules::Progress::currentStep() const
{
    for (const auto& step : steps) {
        if (!answers.contains(step)) {
            return step;
        }
    }
    return std::nullopt;
}

// progress reads this shape back; from_level lets it notice that the character's level has changed
// since the run began.
Json DevLevelUpRules::Progress::toJson() const
{
    return Json{{"from_level", fromLevel},
                {"class_id", classId ? Json(*classId) : Json(nullptr)},
                {"steps", steps},
                {"answers", answers}};
}

std::optional<DevLevelUpRules::Progress> DevLevelUpRules::progress(const Json& state)
{
    if (DevCharacterRules::pendingLevelUps(state) <= 0) {
        return std::nullopt;
    }
    Progress result;
    result.fromLevel = DevCharacterRules::totalLevel(state);
    const auto stored = state.find("level_up");
    // A stored run is resumed only if it began at the present total level. The default of -1 keeps
    // a record without from_level from matching a real level.
    if (stored != state.end() && stored->is_object() &&
        DevCharacterRules::integer(*stored, "from_level", -1) == result.fromLevel) {
        const auto classId = jsonIntegerMember(*stored, "class_id");
        const auto steps = stored->find("steps");
        const auto answers = stored->find("answers");
        if (classId && DevRulesCatalogue::instance().characterClass(*classId) && steps != stored->end() &&
            steps->is_array() && answers != stored->end() && answers->is_object()) {
            result.classId = static_cast<int>(*classId);
            for (const auto& step : *steps) {
                if (step.is_string()) {
                    result.steps.push_back(step.get<std::string>());
                }
            }
            result.answers = *answers;
            // A record with every step answered is not resumed, so a Progress returned from here
            // has an open step in it.
            if (!result.steps.empty() && result.steps.front() == chooseClass && result.currentStep()) {
                return result;
            }
        }
    }
    // No level-up running yet (or one left behind by a change of levels): the class choice.
    result.classId.reset();
    // Values already read from a rejected record are overwritten here, so no part of it carries
    // over into the new run.
    result.steps = plannedSteps(state, std::nullopt);
    result.answers = Json::object();
    return result;
}

Json DevLevelUpRules::stateJson(std::int64_t id, std::int64_t version, const Json& state)
{
    Json abilities = Json::object();
    for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
        abilities[ability.key] = DevCharacterRules::abilityScore(state, ability.key);
    }
    const Json character{{"id", id},
                         {"name", state.value("name", std::string())},
                         {"version", version},
                         {"pending_level_ups", DevCharacterRules::pendingLevelUps(state)},
                         {"abilities", abilities}};
    const auto running = progress(state);
    if (!running) {
        return Json{{"active", false},
                    {"character", character},
                    {"current_step", nullptr},
                    {"steps", Json::array()},
                    {"screen", nullptr}};
    }
    const auto current = running->currentStep().value_or(chooseClass);
    Json steps = Json::array();
    for (const auto& step : running->steps) {
        // Answered steps are completed, the first open one is active and the rest are pending.
        // With only the first of chooseClass, asi and languages answered, the states are
        // completed, active, pending.
        const char* stepState = running->answers.contains(step) ? "completed" : step == current ? "active" : "pending";
        steps.push_back({{"id", step}, {"state", stepState}});
    }
    return Json{{"active", true},
                {"character", character},
                {"current_step", current},
                {"steps", steps},
                {"screen", screen(state, *running, current)}};
}

// Features, spells and languages come from the same functions that the checks call, so for an
// unchanged state the screen offers what submit will accept.
Json DevLevelUpRules::screen(const Json& state, const Progress& progress, const std::string& step)
{
    Json screen{{"type", step}};
    if (step == chooseClass) {
        Json classes = Json::array();
        std::vector<int> current;
        for (const auto* characterClass : DevCharacterRules::classes(state)) {
            current.push_back(characterClass->id);
            classes.push_back({{"id", characterClass->id},
                               {"name", characterClass->name},
                               {"description", characterClass->description},
                               {"current", true},
                               {"current_level", classLevelOf(state, characterClass->id)}});
        }
        for (const auto& characterClass : DevRulesCatalogue::instance().classes()) {
            if (!contains(current, characterClass.id)) {
                classes.push_back({{"id", characterClass.id},
                                   {"name", characterClass.name},
                                   {"description", characterClass.description},
                                   {"current", false},
                                   {"current_level", 0}});
            }
        }
        screen["classes"] = classes;
        return screen;
    }
    if (step == languages) {
        Json fixed = Json::array();
        for (const int id : idsOf(state, "language_ids")) {
            if (const auto* language = DevRulesCatalogue::instance().language(id)) {
                fixed.push_back({{"id", language->id}, {"name", language->name}});
            }
        }
        Json options = Json::array();
        const auto offered = languageOptions(state);
        for (const auto* language : offered) {
            options.push_back({{"id", language->id}, {"name", language->name}, {"description", ""}});
        }
        screen["select_count"] = std::min<std::size_t>(1, offered.size());
        screen["fixed"] = fixed;
        screen["options"] = options;
        return screen;
    }
    const int classId = progress.classId.value_or(0);
    if (step == features) {
        Json required = Json::array();
        for (const auto* feature : requiredFeatures(state, classId)) {
            required.push_back(featureJson(*feature));
        }
        Json groups = Json::array();
        const auto options = featureOptions(state, classId);
        if (!options.empty()) {
            Json group = Json::array();
            for (const auto* feature : options) {
                group.push_back(featureJson(*feature));
            }
            groups.push_back({{"options", group}});
        }
        screen["required"] = required;
        screen["choice_groups"] = groups;
    } else if (step == asi) {
        Json abilities = Json::array();
        for (const auto& ability : DevRulesCatalogue::instance().abilities()) {
            abilities.push_back({{"id", ability.key},
                                 {"label", ability.name},
                                 {"value", DevCharacterRules::abilityScore(state, ability.key)}});
        }
        screen["abilities"] = abilities;
    } else if (step == spells) {
        Json levels = Json::array();
        Json limits = Json::array();
        for (const auto& entry : spellPlan(state, classId)) {
            Json list = Json::array();
            for (const auto* spell : entry.spells) {
                list.push_back({{"id", spell->id}, {"name", spell->name}, {"description", spell->description}});
            }
            levels.push_back({{"level", entry.level}, {"spells", list}});
            limits.push_back({{"level", entry.level}, {"count", entry.limit}});
        }
        screen["levels"] = levels;
        screen["limits"] = limits;
    }
    return screen;
}

Json DevLevelUpRules::submit(const Json& state, const std::string& step, const Json& payload)
{
    auto running = progress(state);
    if (!running) {
        refuse("У персонажа нет доступного повышения уровня.");
    }
    if (running->currentStep() != step) {
        refuse("Этот шаг повышения уровня сейчас недоступен.");
    }
    if (!payload.is_object()) {
        refuse("Ответ шага должен быть JSON-объектом.");
    }
    if (step == chooseClass) {
        const Json answer = checkClass(payload);
        running->classId = answer["class_id"].get<int>();
        // The list made before the class was known may hold chooseClass alone. Without planning
        // again here, the check below could find no open step and apply the level without asking
        // for features, increases or spells.
        running->steps = plannedSteps(state, running->classId);
        running->answers[step] = answer;
    } else {
        const int classId = running->classId.value_or(0);
        Json answer;
        if (step == features) {
            answer = checkFeatures(state, classId, payload);
        } else if (step == asi) {
            answer = checkAsi(state, payload);
        } else if (step == spells) {
            answer = checkSpells(state, classId, payload);
        } else if (step == languages) {
            answer = checkLanguages(state, payload);
        } else {
            refuse("Этот шаг повышения уровня сейчас недоступен.");
        }
        running->answers[step] = answer;
    }
    // The last answer applies the level at once and is not stored; earlier answers are kept under
    // level_up in a copy of the state.
    if (!running->currentStep()) {
        return apply(state, *running);
    }
    Json next = state;
    next["level_up"] = running->toJson();
    return next;
}

Json DevLevelUpRules::apply(const Json& state, const Progress& progress)
{
    const int classId = progress.classId.value_or(0);
    const auto* characterClass = DevRulesCatalogue::instance().characterClass(classId);
    if (!characterClass) {
        refuse("Такой класс выбрать нельзя.");
    }
    // A step that was not planned has no answer and yields null, which ids turns into an empty
    // list, so the code below needs no case for absent steps.
    const auto answer = [&progress](const char* step, const char* key) {
        const auto found = progress.answers.find(step);
        return found != progress.answers.end() && found->is_object() && found->contains(key) ? (*found)[key] : Json();
    };
    const auto ids = [](const Json& list) {
        std::vector<int> result;
        if (list.is_array()) {
            for (const auto& value : list) {
                if (const auto id = jsonInteger(value)) {
                    result.push_back(static_cast<int>(*id));
                }
            }
        }
        return result;
    };

    Json next = withClassLevel(state, classId);
    // With the finished run removed, a further pending level begins with a new class choice.
    next.erase("level_up");

    std::vector<int> gained;
    // requiredFeatures adds one to the class level itself, so it must get state and not next: at
    // class level 1 it looks up to level 2, while next would make it look up to 3.
    for (const auto* feature : requiredFeatures(state, classId)) {
        gained.push_back(feature->id);
    }
    for (const int id : ids(answer(features, "selected_feature_ids"))) {
        gained.push_back(id);
    }
    appendUnique(next, "feature_ids", gained);
    appendUnique(next, "spell_ids", ids(answer(spells, "spell_ids")));
    appendUnique(next, "language_ids", ids(answer(languages, "selected_language_ids")));

    const Json increases = answer(asi, "increases");
    if (increases.is_object()) {
        if (!next.contains("abilities") || !next["abilities"].is_object()) {
            next["abilities"] = Json::object();
        }
        for (const auto& [key, raise] : increases.items()) {
            const int score = DevCharacterRules::abilityScore(next, key);
            // The cap from checkAsi is applied again, since the score may have changed between
            // that answer and this point: a raise of 2 on 19 ends at 20.
            next["abilities"][key] = std::min(maxAbility, score + static_cast<int>(jsonInteger(raise).value_or(0)));
        }
    }

    // The new level's hit points: the die's rounded-up average plus the constitution modifier
    // after this level-up's increases, at least one. The wound taken stays as it was.
    const int gain = std::max(1, characterClass->hitDie / 2 + 1 + DevCharacterRules::abilityModifier(next, "CON"));
    // With a die of 10 and a modifier of 2 the gain is 5 + 1 + 2 = 8; with a die of 6 and a
    // modifier of -4 the sum is 0 and the minimum makes it 1. Both numbers grow by the same gain,
    // which keeps their difference.
    next["hit_points"] = DevCharacterRules::integer(state, "hit_points") + gain;
    next["current_hp"] = DevCharacterRules::integer(state, "current_hp") + gain;

    // Numbers the sheet stores rather than derives move by what the level-up changed in their
    // formula, so an adjustment the player made by hand survives.
    const int oldLevel = DevCharacterRules::totalLevel(state);
    const int newLevel = DevCharacterRules::totalLevel(next);
    const int masteryDelta =
        DevCharacterRules::proficiencyBonusForLevel(newLevel) - DevCharacterRules::proficiencyBonusForLevel(oldLevel);
    const auto modifierDelta = [&](const char* ability) {
        return DevCharacterRules::abilityModifier(next, ability) - DevCharacterRules::abilityModifier(state, ability);
    };
    // Skill id 4 decides whether passive_perception also follows the proficiency bonus.
    const bool perceptive = contains(idsOf(state, "skill_ids"), 4);
    // A bonus stored as 3 where the formula gave 2 becomes 4 when the formula moves to 3, so the
    // extra point stays.
    next["mastery_bonus"] = DevCharacterRules::integer(state, "mastery_bonus") + masteryDelta;
    next["initiative"] = DevCharacterRules::integer(state, "initiative") + modifierDelta("DEX");
    next["passive_perception"] = DevCharacterRules::integer(state, "passive_perception") + modifierDelta("WIS") +
                                 (perceptive ? masteryDelta : 0);
    // A first casting class moves the formula from 0 to its full value, so the stored number rises
    // by all of it, for example by 13.
    next["save_throw_difficulty"] = DevCharacterRules::integer(state, "save_throw_difficulty") +
                                    saveDifficultyFormula(next) - saveDifficultyFormula(state);
    return next;
}
