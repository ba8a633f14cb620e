/*
 * Gives a new database its demo accounts, each with ready characters and an inbox that looks used,
 * and returns a line of text per account. A character starts as a table of choices; buildState
 * derives the rest of its stored state through the rules catalogue, and addSampleCharacter saves
 * it with its pending level-ups. Rows in the meta table decide what runs: accounts are made while
 * the demo_seeded row is absent. The lobby seeding has a row of its own and is called on each
 * start, after the accounts it looks up by email.
 */
#include "seed/dev_demo_seeder.h"

#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"
#include "seed/dev_demo_lobbies.h"
#include "services/dev_auth_service.h"
#include "services/dev_password_hasher.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_notification_store.h"
#include "store/dev_transaction.h"
#include "store/dev_user_store.h"

#include <array>
#include <stdexcept>

using namespace devjson;

namespace {

// An inventory line. With source "custom" the itemId is an "id" in the same blueprint's
// customItems; with "base" it refers to the catalogue's items.
struct Entry {
    const char* source;
    int itemId;
    int count;
    bool equipped;
};

// The choices behind one sample character; what follows from them is computed in buildState. The
// tables in blueprints() fill the fields by position, and many neighbours share a type, so
// swapping raceId with alignmentId, or skills with features, would still compile and give a wrong
// character.
struct Blueprint {
    const char* name;
    const char* avatar;
    int raceId;
    int alignmentId;
    // At least one entry is needed, and the order matters: the first class gives the saving throws
    // and the full first hit die.
    std::vector<std::pair<int, int>> classes; // class id, level
    std::int64_t experience;
    std::array<int, 6> abilities; // STR DEX CON INT WIS CHA
    std::vector<int> skills;
    std::vector<int> features;
    std::vector<int> spells;
    std::vector<int> languages;
    std::vector<Entry> inventory;
    Json customItems;
    Json manualAttacks;
    std::array<int, 5> money;         // gp sp cp ep pp
    std::array<const char*, 5> texts; // background, traits, ideals, bonds, flaws
    Json usedSlots;
    // Subtracted from the computed maximum, with the result held at 0 or more, so a large number
    // simply means a character who is down.
    int damageTaken;
    int tempHp;
    // Successes and failures; only a character at 0 hit points has any.
    std::array<int, 2> deathSaves{};
};

// In the same order as Blueprint::abilities, since buildState pairs the two by index.
const std::array<const char*, 6> abilityKeys = {"STR", "DEX", "CON", "INT", "WIS", "CHA"};

// The position in this list is the sample number that samplesOf and sampleState use, so new
// samples go at the end. Race and class ids must exist in the rules catalogue in use, because
// buildState reads the records it looks up directly.
std::vector<Blueprint> blueprints()
{
    return {
        {"Торин Дубощит",
         "4",
         3,
         4,
         {{1, 3}},
         1200,
         {16, 12, 16, 8, 13, 10},
         {3, 7},
         {1, 2, 12},
         {},
         {1, 3},
         {{"base", 9, 1, true},
          {"base", 24, 1, true},
          {"base", 10, 1, false},
          {"base", 25, 1, false},
          {"custom", 1, 1, false},
          {"base", 39, 1, false},
          {"base", 33, 1, false},
          {"base", 36, 2, false}},
         // A war trophy of a kind no class here is trained with: equipping it asks for a confirmation.
         Json::array({{{"id", 1},
                       {"name", "Трофейный гноллий цеп"},
                       {"description", "Тяжёлый цеп с тремя шипастыми гирями, снятый с вождя гноллов."},
                       {"type", "weapon"},
                       {"subtype", 5},
                       {"damage", "1d10"},
                       {"damage_type", "дробящий"}}}),
         Json::array(),
         {45, 12, 30, 0, 0},
         {"Сын кузнеца из Железных холмов, ушедший в наёмники после набега на родной клан.",
          "Говорит мало и по делу; никогда не отступает первым.", "Долг перед кланом превыше всего.",
          "Поклялся вернуть кузнечный молот отца.", "Не доверяет магии и тем, кто ею владеет."},
         Json::object(),
         5,
         0},
        {"Элара Звёздный Свет",
         "2",
         2,
         2,
         {{2, 4}},
         7000,
         {8, 14, 12, 17, 12, 10},
         {10, 8, 2},
         {3, 8},
         {1, 2, 3, 5, 6, 9, 10, 11},
         {1, 2, 5},
         {{"base", 3, 1, true},
          {"base", 1, 1, false},
          {"base", 35, 1, false},
          {"base", 6, 1, false},
          {"base", 20, 1, false},
          {"base", 36, 1, false},
          {"custom", 1, 1, false}},
         Json::array({{{"id", 1},
                       {"name", "Амулет наставницы"},
                       {"description", "Серебряный амулет с гравировкой созвездия. Тёплый на ощупь."},
                       {"type", "item"}}}),
         Json::array(
             {{{"name", "Удар посохом с вложенной магией"}, {"attack", "+5"}, {"damage", "1d6+3 силовое поле"}}}),
         {120, 5, 0, 0, 2},
         {"Выросла в библиотеке лунного храма, где переписывала звёздные карты.",
          "Задаёт слишком много вопросов и записывает ответы.", "Знание должно быть доступно всем.",
          "Ищет пропавшую наставницу.", "Уверена, что всегда права."},
         Json{{"1", 1}},
         0,
         0},
        {"Мирра Тихая Тень",
         "20",
         7,
         6,
         {{4, 2}, {5, 1}},
         1000,
         {10, 16, 12, 13, 14, 12},
         {16, 9, 1, 4, 5},
         {4, 5, 7},
         {},
         {1, 2},
         {{"base", 7, 1, true},
          {"base", 5, 1, true},
          {"base", 20, 1, true},
          {"base", 34, 1, false},
          {"base", 39, 1, false}},
         Json::array(),
         Json::array(),
         {30, 40, 12, 3, 0},
         {"Бывшая разведчица пограничной стражи.", "Спокойна, наблюдательна, шутит без улыбки.",
          "Свобода дороже золота.", "Должна жизнь старому следопыту.", "Не умеет просить о помощи."},
         Json::object(),
         3,
         0},
        {"Брат Аларик",
         "0",
         1,
         1,
         {{3, 5}},
         6500,
         {14, 10, 14, 10, 16, 12},
         {11, 15},
         {6},
         {4, 7, 8, 16, 11, 13},
         {1, 8},
         {{"base", 2, 1, true},
          {"base", 22, 1, true},
          {"base", 24, 1, false},
          {"base", 37, 1, false},
          {"base", 36, 3, false}},
         Json::array(),
         Json::array(),
         {60, 20, 0, 0, 0},
         {"Странствующий жрец Утренней Зари, лечивший больных в чумных кварталах.", "Терпелив и добр даже к врагам.",
          "Каждая жизнь достойна спасения.", "Храм, что дал ему приют.", "Слишком легко прощает."},
         Json{{"1", 2}, {"2", 1}},
         12,
         0},
        {"Вейра Драконья Кровь",
         "14",
         5,
         1,
         {{7, 2}},
         2800,
         {16, 10, 14, 8, 10, 15},
         {3, 17},
         {10, 11, 13},
         {8, 7},
         {1, 5},
         {{"base", 6, 1, true}, {"base", 25, 1, true}, {"base", 2, 1, false}},
         Json::array(),
         Json::array(),
         {15, 0, 3, 0, 0},
         {"Наследница древнего рода, принёсшая клятву защищать слабых.", "Прямолинейна и горда.",
          "Честь — это то, что делаешь, когда никто не смотрит.", "Её клятва и орден.",
          "Не терпит лжи даже во спасение."},
         Json::object(),
         0,
         5},
        {"Зуко Пепельный",
         "22",
         8,
         3,
         {{6, 1}},
         0,
         {8, 14, 12, 12, 10, 16},
         {6, 12, 17},
         {9},
         {15, 16, 7},
         {1, 7},
         {{"base", 38, 1, false}, {"base", 11, 1, true}, {"base", 21, 1, true}, {"base", 8, 1, false}},
         Json::array(),
         Json::array(),
         {0, 0, 0, 0, 0},
         {nullptr, nullptr, nullptr, nullptr, nullptr},
         Json::object(),
         0,
         0},
        {"Грокк Громовой Кулак",
         "18",
         6,
         6,
         {{8, 3}},
         2900,
         {17, 13, 16, 8, 12, 9},
         {3, 7},
         {14, 15},
         {},
         {1, 6},
         {{"base", 12, 1, true}, {"base", 13, 2, false}, {"base", 33, 1, false}, {"base", 32, 3, false}},
         Json::array(),
         Json::array(),
         {18, 7, 25, 0, 0},
         {"Вырос в кочевом клане степных орков и ушёл искать славы в чужих землях.",
          "Громко смеётся и первым бросается в бой.", "Сила рождается в испытаниях.", "Побратим, спасший его в буране.",
          "Не выносит, когда над ним насмехаются."},
         Json::object(),
         // Down after the last fight, between life and death.
         1000,
         0,
         {1, 2}},
        {"Фенвик Мшистый Корень",
         "6",
         4,
         2,
         {{9, 2}},
         450,
         {9, 14, 14, 12, 16, 11},
         {11, 13},
         {16, 17},
         {17, 18, 7, 16},
         {1, 4},
         {{"base", 3, 1, true}, {"base", 20, 1, true}, {"base", 40, 1, false}, {"base", 36, 1, false}},
         Json::array(),
         Json::array(),
         {25, 10, 5, 0, 0},
         {"Хранитель рощи у Туманного озера, говорящий с барсуками и пчёлами.",
          "Рассеян, пока речь не заходит о растениях.", "Всё живое связано одной нитью.",
          "Роща, которую он поклялся беречь.", "Доверяет зверям больше, чем людям."},
         Json{{"1", 1}},
         0,
         3},
    };
}

// Samples of each demo account, by the account's position: the first, third... account gets five
// characters of different races and classes, the others three.
std::vector<int> samplesOf(std::size_t accountIndex)
{
    // Positions in blueprints(): two neighbouring accounts cover all eight samples between them.
    // The first number of each list matters, as that character gets the inbox history with
    // level-ups to 2 and 3; samples 0 and 3 have levels 3 and 5, which fits.
    return accountIndex % 2 == 0 ? std::vector<int>{0, 1, 2, 6, 7} : std::vector<int>{3, 4, 5};
}

constexpr std::int64_t day = 24 * 3600;

// The inbox an account has before its first sign-in: games of its lobbies, some already read, and
// level-ups its characters took long ago (the pending ones come with the characters themselves).
// Times are relative to `now`, oldest first, so the ids follow the order of events.
void seedInboxHistory(DevNotificationStore& notifications, std::int64_t userId, const std::string& characterName,
                      std::int64_t characterId, std::int64_t now)
{
    // The same three keys as the game notice built in seedIfFirstStart. The ids and names have to
    // match the lobbies DevDemoLobbies creates, which do not exist yet when a new database gets
    // these rows.
    const auto lobby = [](int id, const char* name, std::int64_t scheduledAt) {
        return Json{{"lobby_id", id}, {"lobby_name", name}, {"scheduled_at", isoTimestamp(scheduledAt)}};
    };
    const auto levelUp = [&](int level) {
        return Json{{"character_id", characterId}, {"character_name", characterName}, {"available_level", level}};
    };
    // The last two arguments are when the notice appeared and when it was read, here a little over
    // a day later.
    notifications.addAt(userId, "level_up_available", levelUp(2), now - 20 * day - 9 * 3600, now - 19 * day);
    notifications.addAt(userId, "lobby_game_scheduled", lobby(2, "Курганы Северной марки", now - 10 * day),
                        now - 14 * day, now - 13 * day);
    notifications.addAt(userId, "level_up_available", levelUp(3), now - 9 * day, now - 8 * day);
    notifications.addAt(userId, "lobby_game_scheduled", lobby(1, "Тени над Элморой", now - 3 * day), now - 6 * day,
                        now - 5 * day);
    // No read time is given, so this one stays unread. It appeared two days ago for a game still
    // six days ahead.
    notifications.addAt(userId, "lobby_game_scheduled", lobby(2, "Курганы Северной марки", now + 6 * day),
                        now - 2 * day);
}

Json textOrNull(const char* text)
{
    // Building the JSON text straight from a null pointer is not allowed, and one sample has no
    // texts at all.
    return text ? Json(text) : Json(nullptr);
}

// Builds the full stored state of a finished character. The order of the steps matters: classes
// and abilities go into the state first, because the rule functions called further down read them
// from there. The keys are the same ones DevWizardRules::startState writes, so the two should
// change together.
Json buildState(const Blueprint& blueprint)
{
    const auto& catalogue = DevRulesCatalogue::instance();
    Json state = Json::object();
    state["name"] = blueprint.name;
    state["avatar"] = blueprint.avatar;
    // DevDemoLobbies looks for exactly this text when it picks a player's character.
    state["status"] = "completed";
    state["race_id"] = blueprint.raceId;
    state["alignment_id"] = blueprint.alignmentId;
    state["classes"] = Json::array();
    for (const auto& [classId, level] : blueprint.classes) {
        state["classes"].push_back({{"class_id", classId}, {"level", level}});
    }
    state["experience"] = blueprint.experience;
    state["abilities"] = Json::object();
    for (std::size_t index = 0; index < abilityKeys.size(); ++index) {
        state["abilities"][abilityKeys[index]] = blueprint.abilities[index];
    }
    // Only the first class counts, so the sample with classes 4 and 5 gets the saving throws of
    // class 4.
    const auto* firstClass = catalogue.characterClass(blueprint.classes.front().first);
    state["saving_throws"] = firstClass->savingThrows;

    // Hit points: the full first die, then the rounded-up average of each further level's die.
    const int constitution = DevCharacterRules::abilityModifier(state, "CON");
    int hitPoints = 0;
    // True for a single level of the whole character, not once per class: the first level of a
    // second class already uses the average.
    bool first = true;
    for (const auto& [classId, level] : blueprint.classes) {
        const int die = catalogue.characterClass(classId)->hitDie;
        for (int step = 0; step < level; ++step) {
            // With a die of 10 and a Constitution modifier of +3, three levels give 13 + 9 + 9 =
            // 31. A level adds at least 1 even when a low Constitution would eat up the die: 4 - 5
            // counts as 1.
            hitPoints += std::max(1, (first ? die : die / 2 + 1) + constitution);
            first = false;
        }
    }
    // Summed over the classes, so levels 2 and 1 make a level 3 character, and the mastery bonus
    // follows that total.
    const int level = DevCharacterRules::totalLevel(state);
    const int mastery = DevCharacterRules::proficiencyBonusForLevel(level);
    state["hit_points"] = hitPoints;
    // The sample with 1000 damage ends at 0 rather than below it, which is the case where its
    // death saves mean something.
    state["current_hp"] = std::max(0, hitPoints - blueprint.damageTaken);
    state["temp_hp"] = blueprint.tempHp;
    state["initiative"] = DevCharacterRules::abilityModifier(state, "DEX");
    state["speed"] = catalogue.race(blueprint.raceId)->speed;
    // Skill 4 is the one that adds the mastery bonus to passive perception; of the samples only
    // the third has it. With a Wisdom modifier of +2 and a mastery of 2 the value is 10 + 2 + 2 =
    // 14.
    const bool perceptive = std::find(blueprint.skills.begin(), blueprint.skills.end(), 4) != blueprint.skills.end();
    state["passive_perception"] = 10 + DevCharacterRules::abilityModifier(state, "WIS") + (perceptive ? mastery : 0);
    // Remains 0 for a character none of whose classes has a spell ability.
    int saveDifficulty = 0;
    for (const auto& [classId, classLevel] : blueprint.classes) {
        const auto* characterClass = catalogue.characterClass(classId);
        if (!characterClass->spellAbility.empty()) {
            // With a mastery of 2 and a modifier of +3 this is 13. The first class that casts
            // decides, in the blueprint's order, and later ones are not looked at.
            saveDifficulty = 8 + mastery + DevCharacterRules::abilityModifier(state, characterClass->spellAbility);
            break;
        }
    }
    state["save_throw_difficulty"] = saveDifficulty;
    state["mastery_bonus"] = mastery;
    state["death_saves"] = Json{{"successes", blueprint.deathSaves[0]}, {"failures", blueprint.deathSaves[1]}};
    state["skill_ids"] = blueprint.skills;
    state["feature_ids"] = blueprint.features;
    state["spell_ids"] = blueprint.spells;
    state["language_ids"] = blueprint.languages;
    state["used_spell_slots"] = blueprint.usedSlots;
    state["inventory"] = Json::array();
    for (const auto& entry : blueprint.inventory) {
        state["inventory"].push_back({{"source", entry.source},
                                      {"item_id", entry.itemId},
                                      {"count", entry.count},
                                      {"equipped", entry.equipped}});
    }
    state["custom_items"] = blueprint.customItems;
    state["manual_attacks"] = blueprint.manualAttacks;
    state["money"] = Json{{"gp", blueprint.money[0]},
                          {"sp", blueprint.money[1]},
                          {"cp", blueprint.money[2]},
                          {"ep", blueprint.money[3]},
                          {"pp", blueprint.money[4]}};
    // Same order as Blueprint::texts, since the two are paired by index.
    const char* textKeys[] = {"background", "personality_traits", "ideals", "bonds", "flaws"};
    for (std::size_t index = 0; index < 5; ++index) {
        state[textKeys[index]] = textOrNull(blueprint.texts[index]);
    }
    return state;
}

bool isSeeded(DevDatabase& database)
{
    // A row is enough, whatever its value, so deleting the row is what would make seeding run
    // again.
    auto statement = database.prepare("SELECT value FROM meta WHERE key = 'demo_seeded'");
    return statement.step();
}

} // namespace

DevDemoSeeder::DevDemoSeeder(DevDatabase& database, const DevPasswordHasher& hasher)
    : m_database(database)
    , m_hasher(hasher)
{
}

Json DevDemoSeeder::sampleState(int sample)
{
    // Built on the first call and kept, since the tables do not change while the program runs.
    static const auto all = blueprints();
    // The check comes before the cast to an unsigned index, where -1 would become a huge number.
    // Valid samples are 0 to 7.
    if (sample < 0 || sample >= static_cast<int>(all.size())) {
        throw std::out_of_range("no sample character " + std::to_string(sample));
    }
    return buildState(all[static_cast<std::size_t>(sample)]);
}

// Stores the sample and then reports its level-ups as if the experience had just been earned. It
// takes no database lock itself; seedIfFirstStart calls it with the lock held and inside its
// transaction.
std::int64_t DevDemoSeeder::addSampleCharacter(std::int64_t userId, int sample)
{
    const Json state = sampleState(sample);
    const auto id = DevCharacterStore(m_database).create(userId, state);
    // A new character "gains" the level-ups its experience already allows.
    Json before = state;
    // The comparison starts from the least experience the character's level needs. If level 5
    // began at 6500, a level 4 sample with 7000 would be seen as crossing it and get a notice,
    // while one with 6000 would not.
    before["experience"] = DevCharacterRules::experienceForLevel(DevCharacterRules::totalLevel(state));
    DevNotificationStore(m_database).notifyLevelUpIfGained(userId, id, before, state);
    return id;
}

// Makes the accounts on the first start only, but returns the lines on each start. They follow the
// order of the accounts passed in.
std::vector<std::string> DevDemoSeeder::seedIfFirstStart(const std::vector<DevDemoAccount>& accounts)
{
    std::vector<std::string> lines;
    // Read once and not updated after seeding, so further down it still tells whether this call
    // did the seeding.
    bool seeded = false;
    {
        // Held just for this query, so that the hashing below runs without the lock.
        auto lock = m_database.lock();
        seeded = isSeeded(m_database);
    }
    if (!seeded) {
        std::vector<std::string> hashes;
        for (const auto& account : accounts) {
            // Done before the lock is taken, so other users of the database do not wait for it.
            // The hashes keep the order of accounts and are matched by index later.
            hashes.push_back(m_hasher.hash(account.password));
        }
        auto lock = m_database.lock();
        DevTransaction transaction(m_database);
        DevUserStore users(m_database);
        DevAuthService auth(m_database, m_hasher);
        for (std::size_t index = 0; index < accounts.size(); ++index) {
            const auto& account = accounts[index];
            // An address that already has an account is left as it is, without sample characters
            // or notices. Samples go by the position in the list, so skipping one account does not
            // change what the next ones get.
            if (users.findByEmail(DevAuthService::normalizedEmail(account.email))) {
                continue;
            }
            const auto userId = auth.createAccount(account.name, account.email, hashes[index]);
            // Taken once per account, so that all the notices of its inbox are placed around the
            // same moment.
            const auto now = nowSeconds();
            const auto samples = samplesOf(index);
            // The first character's finished level-ups are the oldest news; then come the
            // characters with their pending level-ups, then the latest game of the main lobby.
            DevNotificationStore notifications(m_database);
            // Added ahead of the others because the history needs its id.
            const auto first = addSampleCharacter(userId, samples.front());
            seedInboxHistory(notifications, userId, blueprints()[static_cast<std::size_t>(samples.front())].name, first,
                             now);
            // Starts at 1 because the front sample has been added above.
            for (std::size_t position = 1; position < samples.size(); ++position) {
                addSampleCharacter(userId, samples[position]);
            }
            const Json lobby{
                {"lobby_id", 1}, {"lobby_name", "Тени над Элморой"}, {"scheduled_at", isoTimestamp(now + 3 * day)}};
            // Added last and without a read time, so it is the newest notice and unread.
            notifications.addAt(userId, "lobby_game_scheduled", lobby, now);
        }
        // Goes in with the same commit as the accounts, so the row and the data it speaks for are
        // stored together.
        m_database.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('demo_seeded', '1')");
        transaction.commit();
    }

    // The lock of the seeding block ended with that block, so it is taken again here; seedOnce
    // expects it to be held.
    auto lock = m_database.lock();
    // Called even when the accounts were seeded long ago, so a database from before the lobbies
    // gets them too. It comes after the block above because it needs the accounts and their
    // characters.
    DevDemoLobbies(m_database).seedOnce(accounts);
    DevUserStore users(m_database);
    for (std::size_t index = 0; index < accounts.size(); ++index) {
        const auto& account = accounts[index];
        // Looked up again rather than assumed, as the list of accounts may have changed since this
        // database was seeded.
        const bool present = users.findByEmail(DevAuthService::normalizedEmail(account.email)).has_value();
        std::string line = "demo account: " + account.email + " / " + account.password + " (" + account.name + ")";
        if (!present) {
            line += " - not in this database, which was seeded with other demo accounts";
        } else if (!seeded) {
            line += " - created with " + std::to_string(samplesOf(index).size()) + " characters";
        }
        lines.push_back(line);
    }
    return lines;
}
