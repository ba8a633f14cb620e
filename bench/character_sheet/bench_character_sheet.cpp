// Times reading a large character from the text of the server's answer into CharacterDetail, against
// parsing the same text into a JSON value alone (the depth-checked parse every answer goes through).
// The budget: the whole read at most 1.5 times the plain parse.
//
// The character is built here: 20 class levels over four classes, 400 spells (cantrips to ninth
// level), 300 inventory entries in four groups, every sheet row, with texts of the length the
// server sends. Printed: the answer's size, the median of each of the two, and their ratio.
//
//   bench_character_sheet

#include "core/json/json_parse.h"
#include "features/character_sheet/domain/character_detail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// An odd number, so the median is a real sample: index 15 of 31, with 15 on either side.
constexpr int runs = 31;
// The highest allowed ratio of the full read to the plain parse. A higher one makes the program
// exit with 2.
constexpr double budget = 1.5;

// Joins a label and a number with a space: "Spell" and 7 give "Spell 7". This keeps the names
// within a list distinct.
std::string numbered(const char* text, int n)
{
    return std::string(text) + " " + std::to_string(n);
}

// Builds the character without any randomness, so every start of the program measures the same
// text. The keys are the ones CharacterDetail is meant to read. Changing the counts or the text
// lengths changes both medians, and results from before and after can no longer be compared.
Json largeCharacter()
{
    Json c = Json::object();
    c["id"] = 42;
    c["name"] = "Архимаг Вессандра Полуночная";
    c["avatar"] = "https://cdn.example.org/portraits/42.png";
    c["status"] = "completed";
    c["is_completed"] = true;
    c["version"] = 318;
    c["race"] = {{"id", 2}, {"name", "Эльф"}, {"speed", 30}, {"dark_vision", 60}};
    // The levels 11, 5, 2 and 2 add up to the total_level of 20 below.
    c["classes"] = Json::array({{{"id", 2}, {"name", "Волшебник"}, {"level", 11}, {"hit_dice", "d6"}},
                                {{"id", 3}, {"name", "Жрец"}, {"level", 5}, {"hit_dice", "d8"}},
                                {{"id", 1}, {"name", "Воин"}, {"level", 2}, {"hit_dice", "d10"}},
                                {{"id", 4}, {"name", "Плут"}, {"level", 2}, {"hit_dice", "d8"}}});
    c["total_level"] = 20;
    c["experience"] = 355000;
    c["alignment"] = {{"id", 2}, {"name", "Нейтрально-добрый"}, {"short_name", "НД"}};
    c["abilities"] = {{"STR", 10}, {"DEX", 16}, {"CON", 14}, {"INT", 20}, {"WIS", 15}, {"CHA", 12}};
    // One filler value for all nine numbers. They are not meant to agree with the abilities or
    // classes, as nothing here checks them.
    for (const char* key : {"armor", "hit_points", "current_hp", "temp_hp", "initiative", "speed", "passive_perception",
                            "save_throw_difficulty", "mastery_bonus"}) {
        c[key] = 17;
    }
    c["saving_throws"] = Json::array({"INT", "WIS"});
    const char* abbreviations[] = {"СИЛ", "ЛОВ", "ТЕЛ", "ИНТ", "МУД", "ХАР"};
    c["saving_throw_rows"] = Json::array();
    for (const char* name : abbreviations) {
        c["saving_throw_rows"].push_back({{"name", name}, {"value", "+5"}, {"proficient", true}});
    }
    c["death_saves"] = {{"successes", 0}, {"failures", 0}};
    c["skills"] = Json::array();
    c["skill_rows"] = Json::array();
    // Both lists are filled in one loop, so a skill and its row share id and name. Every third row
    // is proficient, six of the 18.
    for (int i = 1; i <= 18; ++i) {
        c["skills"].push_back({{"id", i},
                               {"name", numbered("Навык", i)},
                               {"description", "Проверки навыка основаны на характеристике «Интеллект»."}});
        c["skill_rows"].push_back({{"id", i},
                                   {"name", numbered("Навык", i)},
                                   {"group", "INT"},
                                   {"value", "+11"},
                                   {"proficient", i % 3 == 0}});
    }
    c["features"] = Json::array();
    for (int i = 1; i <= 40; ++i) {
        c["features"].push_back({{"id", i},
                                 {"name", numbered("Умение", i)},
                                 {"description", "Раз в короткий отдых можно восстановить часть ячеек заклинаний, "
                                                 "чей суммарный уровень не больше половины уровня волшебника."}});
    }
    c["spells"] = Json::array();
    for (int i = 1; i <= 400; ++i) {
        // Cycles through 0 to 9, which gives 40 spells for each level. Spell 10, for instance, is
        // a cantrip.
        const int level = i % 10;
        // The optional members alternate between a value and null, so both cases are read: even
        // ids have no required component and every fourth has no distance. Spell 4 lacks both,
        // while spell 1 has both.
        c["spells"].push_back(
            {{"id", i},
             {"name", numbered("Заклинание", i)},
             {"level", level},
             {"description", "Существо в пределах дистанции должно преуспеть в спасброске Мудрости, иначе оно "
                             "становится очарованным на время действия. Пока существо очаровано, оно считает вас "
                             "дружественным знакомым и не нападает на вас."},
             {"components", Json::array({"V", "S", "M"})},
             {"required_components", i % 2 ? Json("щепотка серебряной пыли") : Json(nullptr)},
             {"distance", i % 4 ? Json(60) : Json(nullptr)},
             {"duration", "Концентрация, вплоть до 1 минуты"},
             {"concentration", i % 3 == 0},
             {"casting_time", "1 действие"}});
    }
    c["component_labels"] = {{"V", "Вербальный"}, {"S", "Соматический"}, {"M", "Материальный"}};
    // The slot tables are objects keyed by the level as text, "1" to "9", not arrays.
    c["spell_slots"] = Json::object();
    c["used_spell_slots"] = Json::object();
    c["spell_slot_rows"] = Json::object();
    for (int level = 1; level <= 9; ++level) {
        const std::string key = std::to_string(level);
        // Integer division makes the total fall from 5 at level 1 through 4 at levels 2 and 3 to 1
        // at levels 8 and 9.
        const int total = std::max(1, 5 - level / 2);
        c["spell_slots"][key] = total;
        // Odd levels have one slot used. Level 9 therefore has a total of 1, 1 used and 0
        // available, while level 8 still has its single slot.
        c["used_spell_slots"][key] = level % 2;
        c["spell_slot_rows"][key] = {{"total", total}, {"used", level % 2}, {"available", total - level % 2}};
    }
    c["languages"] = Json::array();
    for (int i = 1; i <= 8; ++i) {
        c["languages"].push_back({{"id", i}, {"name", numbered("Язык", i)}});
    }
    c["money"] = {{"gp", 15400}, {"sp", 320}, {"cp", 77}, {"ep", 12}, {"pp", 340}};
    for (const char* key : {"background", "personality_traits", "ideals", "bonds", "flaws"}) {
        c[key] = "Выросла в библиотеке лунного храма, где переписывала звёздные карты и спорила с наставниками "
                 "о природе света и тени до глубокой ночи.";
    }
    // The tools list is left empty, so an empty array is read too.
    c["mastery"] = {{"armor", Json::array({1, 2})}, {"weapons", Json::array({1, 2, 3})}, {"tools", Json::array()}};
    c["pending_level_ups"] = 0;
    // A character at the top level: the next level equals the current one, no experience remains
    // and progress is 100. The percentage is written as a floating-point number, unlike the
    // others.
    c["experience_progress"] = {{"currentLevel", 20},    {"nextLevel", 20},  {"currentXp", 355000},
                                {"nextLevelXp", 355000}, {"remainingXp", 0}, {"progressPercent", 100.0},
                                {"isMaxLevel", true}};
    c["attack_rows"] = Json::array();
    for (int i = 1; i <= 12; ++i) {
        // Every fourth row is a manual attack with an index of its own: rows 4, 8 and 12 get 1, 2
        // and 3. The other nine are weapons with a null index.
        c["attack_rows"].push_back({{"name", numbered("Оружие", i)},
                                    {"attack", "+9"},
                                    {"damage", "1d8+4 колющий"},
                                    {"kind", i % 4 ? "weapon" : "manual"},
                                    {"manual_index", i % 4 ? Json(nullptr) : Json(i / 4)}});
    }
    // Pairs of key and label. The position matters, because the item fields below are chosen by
    // it: 0 is weapons and 1 is armor.
    const char* groups[][2] = {{"weapon", "Оружие"}, {"armor", "Броня"}, {"item", "Предметы"}, {"gear", "Снаряжение"}};
    c["inventory_groups"] = Json::array();
    for (int g = 0; g < 4; ++g) {
        Json group = {{"key", groups[g][0]}, {"label", groups[g][1]}, {"entries", Json::array()}};
        for (int i = 1; i <= 75; ++i) {
            // Ids stay unique across groups as long as a group has fewer than 100 entries: the
            // first runs from 1 to 75, the second from 101 to 175.
            const int id = g * 100 + i;
            // Every fifth entry is custom, counts run from 1 to 3 and only the first of each group
            // is equipped. Damage is set just for weapons and armor class just for armor, while
            // both carry a subtype from 1 to 4. For the other groups all three are null.
            group["entries"].push_back(
                {{"source", i % 5 ? "base" : "custom"},
                 {"id", id},
                 {"count", 1 + i % 3},
                 {"equipped", i == 1},
                 {"type", groups[g][0]},
                 {"item",
                  {{"name", numbered("Предмет", id)},
                   {"description", "Прочная вещь работы гномьих мастеров, украшенная гравировкой с рунами."},
                   {"damage", g == 0 ? Json("1d8 рубящий") : Json(nullptr)},
                   {"armor_class", g == 1 ? Json("14 + модификатор Ловкости (макс. 2)") : Json(nullptr)},
                   {"subtype", g < 2 ? Json(1 + i % 4) : Json(nullptr)}}}});
        }
        // Moved, so the 75 entries are not copied. The variable is built anew for the next group.
        c["inventory_groups"].push_back(std::move(group));
    }
    return c;
}

// Runs the step repeatedly, each time with its own timer, and returns the middle time, so a few
// slow runs barely shift the result.
double medianMs(const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        // The clock is read before the vector grows, so storing the sample is not part of it.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    Json answer = Json::object();
    answer["character"] = largeCharacter();
    // Serialized once, outside the timing, so both measurements read the very same bytes.
    const std::string wire = answer.dump();

    std::size_t spells = 0;
    // The parsed value is destroyed inside the step, so freeing it counts here just as in the full
    // read below.
    const double parseMs = medianMs([&] {
        const jsonparse::Outcome parsed = jsonparse::parse(wire);
        if (!parsed.value) {
            // Ends the program, so a parse that stops early cannot pass for a fast one.
            qFatal("the answer did not parse");
        }
    });
    // Parses again instead of reusing a value, so the time is the parse plus building the
    // character. With a parse of 10 ms and 4 ms for building, the ratio is 1.4 and within budget.
    const double readMs = medianMs([&] {
        const jsonparse::Outcome parsed = jsonparse::parse(wire);
        if (!parsed.value) {
            qFatal("the answer did not parse");
        }
        const CharacterDetail character = CharacterDetail::fromJson((*parsed.value)["character"]);
        // Kept outside the step for the printed line, where 400 shows that the whole spell list
        // was read.
        spells = std::size_t(character.spells.size());
    });
    const double ratio = readMs / parseMs;

    out << "answer: " << wire.size() << " bytes of compact JSON, " << spells << " spells read\n";
    out << "parse into a JSON value:       " << QString::number(parseMs, 'f', 3) << " ms\n";
    out << "read into CharacterDetail:     " << QString::number(readMs, 'f', 3) << " ms\n";
    out << "ratio: " << QString::number(ratio, 'f', 2) << "x (budget " << QString::number(budget, 'f', 1) << "x) "
        << (ratio <= budget ? "within budget" : "OVER BUDGET") << "\n";
    // The exit code carries the verdict, so a script can notice a budget overrun without reading
    // the text.
    return ratio <= budget ? 0 : 2;
}
