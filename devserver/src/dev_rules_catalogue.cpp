/*
 * Holds a small fixed set of game rules in memory and turns it into JSON answers. The constructor
 * fills one vector for each kind of record and nothing changes them afterwards, so the shared
 * instance can be read from several threads without a lock. Records refer to one another by
 * ability key or skill id, and no code here checks those links, so an edit to one table may need
 * an edit to another. Look-ups scan a vector and return a pointer into it, while the JSON methods
 * walk the tables in the order written.
 */
#include "dev_rules_catalogue.h"

#include <algorithm>

using namespace devjson;

namespace {

// Linear scan for any record type with an id member. The pointer aims at the vector's own element,
// so it stays valid only while that vector is neither changed nor destroyed. If two records shared
// an id, the first would win and the other could not be reached.
template <typename Record> const Record* findById(const std::vector<Record>& records, std::int64_t id)
{
    const auto found = std::find_if(records.begin(), records.end(), [id](const Record& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// Keeps absent and empty apart: no value becomes null, while a text that is present but empty
// stays an empty JSON string.
Json optionalText(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// For plain strings, which have no absent state: an empty one is written as null, so clients see a
// missing text in the same form that optionalText gives.
Json textOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

// Called while the constructor fills m_classes, when m_skills is still empty, so the range 1 to 18
// is written out instead of read from the table. A skill added to m_skills needs the upper bound
// raised here too, or the class that may pick from the whole list would not offer it.
std::vector<int> allSkillIds()
{
    std::vector<int> ids;
    for (int id = 1; id <= 18; ++id) {
        ids.push_back(id);
    }
    return ids;
}

} // namespace

const DevRulesCatalogue& DevRulesCatalogue::instance()
{
    // Built on the first call; the language makes concurrent first calls wait until the
    // constructor is done. References and record pointers taken from it stay good until statics
    // are destroyed at program exit.
    static const DevRulesCatalogue catalogue;
    return catalogue;
}

const std::string& DevRulesCatalogue::slug()
{
    // Static because the method returns a reference, which would dangle if it named an ordinary
    // local.
    static const std::string value = "emberhall-demo";
    return value;
}

// Records are filled by position, not by field name, so the values must follow the order of the
// fields in each struct. Two neighbouring values of the same type put in the wrong order would
// still compile, for example the armour and weapon lists of a class.
DevRulesCatalogue::DevRulesCatalogue()
{
    // The keys are what other tables refer to: race bonuses, the abilities and saving throws of
    // classes, and the ability behind each skill. Renaming a key means changing it in all of those
    // places.
    m_abilities = {
        {"STR", "Сила", "СИЛ"},      {"DEX", "Ловкость", "ЛОВ"}, {"CON", "Телосложение", "ТЕЛ"},
        {"INT", "Интеллект", "ИНТ"}, {"WIS", "Мудрость", "МУД"}, {"CHA", "Харизма", "ХАР"},
    };

    // After the texts come speed, dark vision and ability bonuses. No dark vision is written as 0,
    // not as an absent value. A bonus object names just the abilities that gain something: race 6
    // has STR 2 and CON 1, so a reader must take a missing key as no bonus.
    m_races = {
        {1, "Человек", "Самый многочисленный и разносторонний народ.", 30, 0,
         Json{{"STR", 1}, {"DEX", 1}, {"CON", 1}, {"INT", 1}, {"WIS", 1}, {"CHA", 1}}},
        {2, "Эльф", "Изящный народ долгой жизни и острых чувств.", 30, 60, Json{{"DEX", 2}}},
        {3, "Дварф", "Стойкие мастера камня и металла.", 25, 60, Json{{"CON", 2}}},
        {4, "Гном", "Любопытные изобретатели и иллюзионисты.", 25, 60, Json{{"INT", 2}}},
        {5, "Драконорождённый", "Потомки драконов с дыханием стихии.", 30, 0, Json{{"STR", 2}, {"CHA", 1}}},
        {6, "Орк", "Могучие воины суровых земель.", 30, 60, Json{{"STR", 2}, {"CON", 1}}},
        {7, "Полуэльф", "Наследники двух миров.", 30, 60, Json{{"CHA", 2}}},
        {8, "Тифлинг", "Носители инфернального наследия.", 30, 60, Json{{"CHA", 2}, {"INT", 1}}},
    };

    // After the texts come hit die, main ability, saving throws, caster kind, spellcasting
    // ability, armour kinds, weapon kinds, number of skills to pick and the skill ids to pick
    // from. Armour and weapon kinds use the subtype numbers of m_items: class 5 has armour {1, 2},
    // which matches items 20 to 23 but not 24 and 25, whose subtype is 3. The main and
    // spellcasting abilities may differ, as DEX and WIS do for class 5. The number to pick stays
    // below the length of the list: class 4 picks 4 of 11.
    m_classes = {
        {1,
         "Воин",
         "Мастер оружия и доспехов.",
         10,
         "STR",
         {"STR", "CON"},
         DevCasterKind::None,
         "",
         {1, 2, 3},
         {1, 2, 3, 4},
         2,
         {1, 3, 4, 5, 7, 8, 14, 18}},
        {2,
         "Волшебник",
         "Учёный маг, черпающий силу из книг.",
         6,
         "INT",
         {"INT", "WIS"},
         DevCasterKind::Full,
         "INT",
         {},
         {1, 2},
         2,
         {2, 8, 10, 11, 14, 15}},
        {3,
         "Жрец",
         "Служитель божества, исцеляющий и карающий.",
         8,
         "WIS",
         {"WIS", "CHA"},
         DevCasterKind::Full,
         "WIS",
         {1, 2},
         {1, 2},
         2,
         {8, 11, 14, 15, 17}},
        {4,
         "Плут",
         "Ловкач, полагающийся на хитрость и скрытность.",
         8,
         "DEX",
         {"DEX", "INT"},
         DevCasterKind::None,
         "",
         {1},
         {1, 2, 3},
         4,
         {1, 2, 3, 4, 6, 7, 9, 12, 14, 16, 17}},
        {5,
         "Следопыт",
         "Охотник и разведчик диких земель.",
         10,
         "DEX",
         {"STR", "DEX"},
         DevCasterKind::Half,
         "WIS",
         {1, 2},
         {1, 2, 3, 4},
         3,
         {2, 3, 4, 5, 13, 14, 16, 18}},
        {6,
         "Бард",
         "Вдохновляющий музыкант и знаток историй.",
         8,
         "CHA",
         {"DEX", "CHA"},
         DevCasterKind::Full,
         "CHA",
         {1},
         {1, 2, 3},
         3,
         allSkillIds()},
        {7,
         "Паладин",
         "Святой воин, связанный клятвой.",
         10,
         "STR",
         {"WIS", "CHA"},
         DevCasterKind::Half,
         "CHA",
         {1, 2, 3},
         {1, 2, 3, 4},
         2,
         {3, 7, 11, 14, 15, 17}},
    };

    // Ids follow the alphabetical order of the Russian names, but the skill lists in m_classes
    // hold these numbers. A new skill should therefore take the next free id, since sorting it in
    // and renumbering would silently change what the classes offer.
    m_skills = {
        {1, "Акробатика", "DEX"},   {2, "Анализ", "INT"},
        {3, "Атлетика", "STR"},     {4, "Внимательность", "WIS"},
        {5, "Выживание", "WIS"},    {6, "Выступление", "CHA"},
        {7, "Запугивание", "CHA"},  {8, "История", "INT"},
        {9, "Ловкость рук", "DEX"}, {10, "Магия", "INT"},
        {11, "Медицина", "WIS"},    {12, "Обман", "CHA"},
        {13, "Природа", "INT"},     {14, "Проницательность", "WIS"},
        {15, "Религия", "INT"},     {16, "Скрытность", "DEX"},
        {17, "Убеждение", "CHA"},   {18, "Уход за животными", "WIS"},
    };

    // A feature is an id and two texts. Dice and bonuses appear in the description as prose only,
    // and the table does not record which class or race grants the feature.
    m_features = {
        {1, "Второе дыхание", "Бонусным действием восстанавливает 1d10 + уровень воина хитов."},
        {2, "Боевой стиль", "Особая манера боя, дающая постоянное преимущество."},
        {3, "Магическое восстановление", "Во время короткого отдыха возвращает часть ячеек заклинаний."},
        {4, "Скрытая атака", "Дополнительный урон по цели, застигнутой врасплох."},
        {5, "Воровской жаргон", "Тайный язык намёков и условных знаков."},
        {6, "Божественный канал", "Прямое обращение к силе божества."},
        {7, "Избранный враг", "Преимущество при выслеживании выбранных существ."},
        {8, "Тёмное зрение", "Видит в темноте на 60 футов как при тусклом свете."},
        {9, "Вдохновение барда", "Союзник получает кость вдохновения к проверке или броску."},
        {10, "Божественное чувство", "Чувствует присутствие небожителей, исчадий и нежити."},
        {11, "Наложение рук", "Запас целительной силы, передаваемой прикосновением."},
        {12, "Дварфская устойчивость", "Преимущество на спасброски от яда."},
        {13, "Оружие дыхания", "Выдыхает разрушительную энергию своего драконьего предка."},
    };

    // After the description come component codes, material, distance, duration, concentration flag
    // and casting time. Two pairs of values must be kept in step by hand: the material text is set
    // exactly for spells with the code "M", and the flag is true exactly when the duration text
    // begins with "Концентрация", as for spells 8, 11, 13 and 14. A spell without a distance in
    // numbers has nullopt, which reaches clients as null and not as 0. Level 0 is a real level
    // here, used by spells 1 to 4 and 15.
    m_spells = {
        {1,
         "Огненный снаряд",
         0,
         "Сгусток огня поражает существо или предмет: 1d10 урона огнём.",
         {"V", "S"},
         std::nullopt,
         120,
         "Мгновенная",
         false,
         "1 действие"},
        {2,
         "Свет",
         0,
         "Предмет начинает испускать яркий свет в радиусе 20 футов.",
         {"V", "M"},
         "светлячок или фосфоресцирующий мох",
         std::nullopt,
         "1 час",
         false,
         "1 действие"},
        {3,
         "Волшебная рука",
         0,
         "Призрачная рука поднимает и переносит лёгкие предметы.",
         {"V", "S"},
         std::nullopt,
         30,
         "1 минута",
         false,
         "1 действие"},
        {4,
         "Священное пламя",
         0,
         "Сияние нисходит на существо: 1d8 урона излучением.",
         {"V", "S"},
         std::nullopt,
         60,
         "Мгновенная",
         false,
         "1 действие"},
        {5,
         "Волшебная стрела",
         1,
         "Три светящихся дротика, каждый наносит 1d4 + 1 урона силовым полем.",
         {"V", "S"},
         std::nullopt,
         120,
         "Мгновенная",
         false,
         "1 действие"},
        {6,
         "Щит",
         1,
         "Невидимый барьер даёт +5 к КЗ до начала следующего хода.",
         {"V", "S"},
         std::nullopt,
         std::nullopt,
         "1 раунд",
         false,
         "1 реакция"},
        {7,
         "Лечение ран",
         1,
         "Существо восстанавливает 1d8 + модификатор заклинательной характеристики хитов.",
         {"V", "S"},
         std::nullopt,
         std::nullopt,
         "Мгновенная",
         false,
         "1 действие"},
        {8,
         "Благословение",
         1,
         "До трёх существ добавляют 1d4 к броскам атаки и спасброскам.",
         {"V", "S", "M"},
         "капля святой воды",
         30,
         "Концентрация, вплоть до 1 минуты",
         true,
         "1 действие"},
        {9,
         "Усыпление",
         1,
         "Существа с наименьшими хитами погружаются в магический сон.",
         {"V", "S", "M"},
         "щепотка мелкого песка, лепестки роз или сверчок",
         90,
         "1 минута",
         false,
         "1 действие"},
        {10,
         "Туманный шаг",
         2,
         "Телепортация на расстояние до 30 футов в видимое место.",
         {"V"},
         std::nullopt,
         std::nullopt,
         "Мгновенная",
         false,
         "1 бонусное действие"},
        {11,
         "Удержание личности",
         2,
         "Гуманоид, проваливший спасбросок Мудрости, парализован.",
         {"V", "S", "M"},
         "небольшой прямой кусочек железа",
         60,
         "Концентрация, вплоть до 1 минуты",
         true,
         "1 действие"},
        {12,
         "Огненный шар",
         3,
         "Взрыв пламени радиусом 20 футов: 8d6 урона огнём.",
         {"V", "S", "M"},
         "крошечный шарик из гуано летучей мыши и серы",
         150,
         "Мгновенная",
         false,
         "1 действие"},
        {13,
         "Духовные стражи",
         3,
         "Духи кружат вокруг заклинателя и ранят врагов поблизости.",
         {"V", "S", "M"},
         "святой символ",
         std::nullopt,
         "Концентрация, вплоть до 10 минут",
         true,
         "1 действие"},
        {14,
         "Метка охотника",
         1,
         "Цель получает дополнительно 1d6 урона от ваших атак оружием.",
         {"V"},
         std::nullopt,
         90,
         "Концентрация, вплоть до 1 часа",
         true,
         "1 бонусное действие"},
        {15,
         "Злая насмешка",
         0,
         "Поток оскорблений: 1d4 урона психической энергией и помеха на атаку.",
         {"V"},
         std::nullopt,
         60,
         "Мгновенная",
         false,
         "1 действие"},
        {16,
         "Лечащее слово",
         1,
         "Существо в пределах видимости восстанавливает 1d4 хитов.",
         {"V"},
         std::nullopt,
         60,
         "Мгновенная",
         false,
         "1 бонусное действие"},
    };

    // The type decides which optional values are set. Weapons have a subtype, damage and damage
    // type; armour has a subtype and an armour class; the rest have none of these. The two flags
    // are finesse and ranged, and the last value is the weight, which may be a fraction, as 0.5
    // for item 36. Armour class is text because it can hold a formula: item 22 with a Dexterity
    // modifier of 3 comes to 13 + 2 = 15, since the bonus is capped at 2. Ids leave gaps between
    // the groups, so an id is not an index into the vector.
    m_items = {
        {1, "Кинжал", "Лёгкий клинок, который можно метнуть.", "weapon", 1, "1d4", "колющий", std::nullopt, true, false,
         1},
        {2, "Булава", "Увесистая палица с металлическим навершием.", "weapon", 1, "1d6", "дробящий", std::nullopt,
         false, false, 4},
        {3, "Боевой посох", "Крепкий деревянный посох.", "weapon", 1, "1d6", "дробящий", std::nullopt, false, false, 4},
        {4, "Лёгкий арбалет", "Простой арбалет для стрельбы болтами.", "weapon", 2, "1d8", "колющий", std::nullopt,
         false, true, 5},
        {5, "Короткий лук", "Лук для охоты и засад.", "weapon", 2, "1d6", "колющий", std::nullopt, false, true, 2},
        {6, "Длинный меч", "Прямой клинок рыцарей и наёмников.", "weapon", 3, "1d8", "рубящий", std::nullopt, false,
         false, 3},
        {7, "Рапира", "Узкий колющий клинок фехтовальщиков.", "weapon", 3, "1d8", "колющий", std::nullopt, true, false,
         2},
        {8, "Двуручный меч", "Тяжёлый клинок, требующий обеих рук.", "weapon", 3, "2d6", "рубящий", std::nullopt, false,
         false, 6},
        {9, "Боевой топор", "Топор с широким лезвием.", "weapon", 3, "1d8", "рубящий", std::nullopt, false, false, 4},
        {10, "Длинный лук", "Мощный лук дальнего боя.", "weapon", 4, "1d8", "колющий", std::nullopt, false, true, 2},
        {11, "Короткий меч", "Короткий и быстрый клинок.", "weapon", 3, "1d6", "колющий", std::nullopt, true, false, 2},
        {20, "Кожаный доспех", "Нагрудник и наплечники из дублёной кожи.", "armor", 1, std::nullopt, std::nullopt,
         "11 + модификатор Ловкости", false, false, 10},
        {21, "Проклёпанная кожа", "Кожаный доспех, усиленный заклёпками.", "armor", 1, std::nullopt, std::nullopt,
         "12 + модификатор Ловкости", false, false, 13},
        {22, "Кольчужная рубаха", "Рубаха из переплетённых металлических колец.", "armor", 2, std::nullopt,
         std::nullopt, "13 + модификатор Ловкости (макс. 2)", false, false, 20},
        {23, "Чешуйчатый доспех", "Куртка, покрытая металлическими чешуйками.", "armor", 2, std::nullopt, std::nullopt,
         "14 + модификатор Ловкости (макс. 2)", false, false, 45},
        {24, "Кольчуга", "Полный доспех из металлических колец.", "armor", 3, std::nullopt, std::nullopt, "16", false,
         false, 55},
        {25, "Латы", "Сплошной доспех из подогнанных пластин.", "armor", 3, std::nullopt, std::nullopt, "18", false,
         false, 65},
        {30, "Рюкзак", "Кожаная заплечная сумка.", "gear", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         false, false, 5},
        {31, "Пеньковая верёвка (50 футов)", "Прочная верёвка для лазания.", "gear", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, false, false, 10},
        {32, "Факел", "Горит час, освещая 20 футов вокруг.", "gear", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, 1},
        {33, "Набор путешественника", "Спальник, столовый набор, трутница и припасы.", "pack", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, false, false, 59},
        {34, "Воровские инструменты", "Отмычки, напильник и зеркальце.", "tool", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, false, false, 1},
        {35, "Книга заклинаний", "Записи ритуалов и формул волшебника.", "item", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, false, false, 3},
        {36, "Зелье лечения", "Восстанавливает 2d4 + 2 хитов.", "item", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, 0.5},
        {37, "Священный символ", "Амулет с символом божества.", "item", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, 1},
        {38, "Лютня", "Струнный инструмент странствующих бардов.", "tool", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, 2},
        {39, "Колчан со стрелами (20)", "Запас стрел для лука.", "gear", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, 1},
    };

    // Languages are not part of definitionsJson; callers reach them through languages() and
    // language().
    m_languages = {
        {1, "Общий"},  {2, "Эльфийский"},   {3, "Дварфийский"}, {4, "Гномий"},    {5, "Драконий"},
        {6, "Орочий"}, {7, "Инфернальный"}, {8, "Небесный"},    {9, "Великаний"},
    };

    // Ids run row by row: 1 to 3 good, 4 to 6 neutral, 7 to 9 evil, and within each row lawful,
    // neutral, chaotic. Like languages, they do not appear in definitionsJson.
    m_alignments = {
        {1, "Законно-добрый", "ЗД"},      {2, "Нейтрально-добрый", "НД"}, {3, "Хаотично-добрый", "ХД"},
        {4, "Законно-нейтральный", "ЗН"}, {5, "Нейтральный", "Н"},        {6, "Хаотично-нейтральный", "ХН"},
        {7, "Законно-злой", "ЗЗ"},        {8, "Нейтрально-злой", "НЗ"},   {9, "Хаотично-злой", "ХЗ"},
    };
}

// Abilities are found by their text key, so findById does not fit. The comparison is exact: "STR"
// finds a record, "str" gives nullptr.
const DevAbility* DevRulesCatalogue::ability(const std::string& key) const
{
    const auto found = std::find_if(m_abilities.begin(), m_abilities.end(),
                                    [&key](const DevAbility& ability) { return ability.key == key; });
    return found == m_abilities.end() ? nullptr : &*found;
}

// This and the look-ups below return a pointer that the catalogue owns. Callers must test it for
// nullptr before use and must not delete it.
const DevRace* DevRulesCatalogue::race(std::int64_t id) const
{
    return findById(m_races, id);
}
const DevClass* DevRulesCatalogue::characterClass(std::int64_t id) const
{
    return findById(m_classes, id);
}
const DevSkill* DevRulesCatalogue::skill(std::int64_t id) const
{
    return findById(m_skills, id);
}
const DevFeature* DevRulesCatalogue::feature(std::int64_t id) const
{
    return findById(m_features, id);
}
const DevSpell* DevRulesCatalogue::spell(std::int64_t id) const
{
    return findById(m_spells, id);
}
// Ids 12 to 19 and 26 to 29 lie in the gaps of the table, so they give nullptr although larger ids
// exist.
const DevItem* DevRulesCatalogue::item(std::int64_t id) const
{
    return findById(m_items, id);
}
const DevLanguage* DevRulesCatalogue::language(std::int64_t id) const
{
    return findById(m_languages, id);
}
const DevAlignment* DevRulesCatalogue::alignment(std::int64_t id) const
{
    return findById(m_alignments, id);
}

// Shared by rulesetsJson and definitionsJson, so both answers report the same id, slug and
// versions for the rule set.
Json DevRulesCatalogue::descriptorJson() const
{
    return Json{{"id", 1},
                {"slug", slug()},
                {"name", "Демонстрационные правила Emberhall"},
                {"version", "1.0"},
                {"content_version", 1}};
}

// The active flag is added to a copy of the descriptor, so it comes last in the object and does
// not show up in the "ruleset" part of definitionsJson.
Json DevRulesCatalogue::rulesetsJson() const
{
    Json ruleset = descriptorJson();
    ruleset["is_active"] = true;
    // Json::array states the type outright, so the single entry is sent as a list of one and does
    // not depend on how the library reads braces around one value.
    return Json{{"rulesets", Json::array({ruleset})}};
}

// The full form of one spell. Unlike the entries of definitionsJson, it carries components,
// material and casting time, and it passes description and duration on as they are, without
// turning empty texts into null.
Json DevRulesCatalogue::spellJson(const DevSpell& spell) const
{
    return Json{{"id", spell.id},
                {"name", spell.name},
                {"level", spell.level},
                {"description", spell.description},
                {"components", spell.components},
                {"required_components", optionalText(spell.requiredComponents)},
                {"distance", spell.distance ? Json(*spell.distance) : Json(nullptr)},
                {"duration", spell.duration},
                {"concentration", spell.concentration},
                {"casting_time", spell.castingTime}};
}

Json DevRulesCatalogue::componentLabels() const
{
    // The library makes an object of a brace list only if each element is a pair that starts with
    // a string. An entry of another shape would turn the whole value into an array.
    return Json{{"V", "Вербальный"}, {"S", "Соматический"}, {"M", "Материальный"}};
}

// Builds the whole answer anew on each call, one array per table, and joins them at the end. Keys
// are written in the order given here, because Json keeps insertion order.
Json DevRulesCatalogue::definitionsJson() const
{
    // Each list starts as an explicit array, since a default Json is null and an empty table would
    // then be sent as null instead of an empty list.
    Json attributes = Json::array();
    for (const auto& ability : m_abilities) {
        attributes.push_back({{"key", ability.key}, {"name", ability.name}});
    }
    Json races = Json::array();
    for (const auto& race : m_races) {
        // Races offer no choice of skills in this catalogue, so the count is fixed at 0 and the
        // list is empty. The two keys match those of the classes, which lets a client read both
        // kinds in the same way.
        races.push_back({{"id", race.id},
                         {"name", race.name},
                         {"description", textOrNull(race.description)},
                         {"speed", race.speed},
                         {"dark_vision", race.darkVision},
                         {"ability_bonuses", race.abilityBonuses},
                         {"skills_count", 0},
                         {"select_skills_from", Json::array()}});
    }
    Json classes = Json::array();
    for (const auto& characterClass : m_classes) {
        // Armour and weapon kinds are grouped under "master_of". The caster kind and spellcasting
        // ability are not sent, so code that needs them must read the DevClass record itself.
        classes.push_back({{"id", characterClass.id},
                           {"name", characterClass.name},
                           {"description", textOrNull(characterClass.description)},
                           {"base_hit_dice", characterClass.hitDie},
                           {"base_ability", characterClass.baseAbility},
                           {"skills_count", characterClass.skillsCount},
                           {"select_skills_from", characterClass.selectSkillsFrom},
                           {"saving_throws", characterClass.savingThrows},
                           {"master_of", {{"armor", characterClass.armor}, {"weapons", characterClass.weapons}}}});
    }
    Json skills = Json::array();
    for (const auto& skill : m_skills) {
        // The value under "attribute" is an ability key, so it matches the "key" of an entry in
        // the "attributes" list above.
        skills.push_back({{"id", skill.id}, {"name", skill.name}, {"attribute", skill.ability}});
    }
    Json features = Json::array();
    for (const auto& feature : m_features) {
        features.push_back(
            {{"id", feature.id}, {"name", feature.name}, {"description", textOrNull(feature.description)}});
    }
    Json spells = Json::array();
    for (const auto& spell : m_spells) {
        // A shorter form than spellJson gives: components, material and casting time are left out,
        // and empty texts become null. A change to the fields of a spell may have to be made in
        // both places.
        spells.push_back({{"id", spell.id},
                          {"name", spell.name},
                          {"level", spell.level},
                          {"description", textOrNull(spell.description)},
                          {"concentration", spell.concentration},
                          {"duration", textOrNull(spell.duration)},
                          {"distance", spell.distance ? Json(*spell.distance) : Json(nullptr)}});
    }
    Json items = Json::array();
    for (const auto& item : m_items) {
        // Holds only what applies to the item, so a missing flag means false. Item 7 gives a
        // damage type and "finesse", while item 30 gives an empty object, which is why this starts
        // as an object and not as null.
        Json properties = Json::object();
        if (item.damageType) {
            properties["damage_type"] = *item.damageType;
        }
        if (item.finesse) {
            properties["finesse"] = true;
        }
        if (item.ranged) {
            properties["ranged"] = true;
        }
        // The subtype is a number, so it is turned into a value or null in place, as optionalText
        // takes only strings. The "requirements" object is empty for every item.
        items.push_back({{"id", item.id},
                         {"name", item.name},
                         {"description", textOrNull(item.description)},
                         {"type", item.type},
                         {"subtype", item.subtype ? Json(*item.subtype) : Json(nullptr)},
                         {"damage", optionalText(item.damage)},
                         {"armor_class", optionalText(item.armorClass)},
                         {"properties", properties},
                         {"requirements", Json::object()},
                         {"weight", item.weight}});
    }
    // Nested brace lists of pairs become nested objects: the seven arrays sit under "definitions",
    // next to the schema version and the descriptor.
    return Json{{"schema_version", 1},
                {"ruleset", descriptorJson()},
                {"definitions",
                 {{"attributes", attributes},
                  {"races", races},
                  {"classes", classes},
                  {"skills", skills},
                  {"features", features},
                  {"spells", spells},
                  {"items", items}}}};
}
