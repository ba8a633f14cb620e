/*
 * Supplies one fixed character to tests in three layers: raw JSON text, the parsed object, and
 * that object wrapped as a response body. Each layer is built from the one below, so an edit to
 * the text reaches all three. Nothing is cached or shared between calls except the constant
 * literal. The functions are inline so that several test sources can include the header without
 * duplicate definitions.
 */
#pragma once

#include "core/json/json.h"

// A full character as the local backend answers GET /characters/{id} (a wizard who has dabbled in
// fighting: two classes, spells with used slots, two armours and weapons inside and outside their
// proficiencies, and a custom item that shares its id with a base item).
namespace fixture {

// Derived values are written out by hand, so changing one input means updating its dependants too.
// INT 17 gives +3, and with mastery_bonus 3 that makes the +6 of the ИНТ save, of skill 10 and of
// the manual attack. STR 8 gives -1, hence +2 to hit and 1d6-1 for the staff. Slots appear twice:
// level 1 has 4 total and 1 used, so its row says 3 available. Experience 7000 of 14000 leaves
// 7000 and yields 50.0 percent. Class levels 4 and 1 add up to total_level 5.
inline const char* characterText()
{
    // The json delimiter is needed because the text itself contains a parenthesis followed by a
    // quote, in the armor_class of entry 21, which would end a plain raw string early. Everything
    // up to the closing delimiter is data, so a C++ comment placed inside would become part of the
    // JSON. Keep the nulls and the unequipped subtype 3 entries: they cover absent values and gear
    // not listed in mastery. Base and custom id 3 differ by source, so id alone does not identify
    // an entry.
    return R"json({
  "id": 2,
  "name": "Элара Звёздный Свет",
  "avatar": "2",
  "status": "completed",
  "is_completed": true,
  "version": 7,
  "race": {"id": 2, "name": "Эльф", "speed": 30, "dark_vision": 60},
  "classes": [
    {"id": 2, "name": "Волшебник", "level": 4, "hit_dice": "d6"},
    {"id": 1, "name": "Воин", "level": 1, "hit_dice": "d10"}
  ],
  "total_level": 5,
  "experience": 7000,
  "alignment": {"id": 2, "name": "Нейтрально-добрый", "short_name": "НД"},
  "abilities": {"STR": 8, "DEX": 14, "CON": 12, "INT": 17, "WIS": 12, "CHA": 10},
  "armor": 12,
  "hit_points": 30,
  "current_hp": 22,
  "temp_hp": 3,
  "initiative": 2,
  "speed": 30,
  "passive_perception": 11,
  "save_throw_difficulty": 13,
  "mastery_bonus": 3,
  "saving_throws": ["INT", "WIS"],
  "saving_throw_rows": [
    {"name": "СИЛ", "value": "-1", "proficient": false},
    {"name": "ИНТ", "value": "+6", "proficient": true}
  ],
  "death_saves": {"successes": 1, "failures": 2},
  "skills": [{"id": 10, "name": "Магия", "description": "Проверки навыка основаны на характеристике «Интеллект»."}],
  "skill_rows": [
    {"id": 1, "name": "Акробатика", "group": "DEX", "value": "+2", "proficient": false},
    {"id": 10, "name": "Магия", "group": "INT", "value": "+6", "proficient": true}
  ],
  "features": [
    {"id": 3, "name": "Магическое восстановление", "description": "Во время короткого отдыха возвращает часть ячеек заклинаний."},
    {"id": 8, "name": "Тёмное зрение", "description": null}
  ],
  "spells": [
    {"id": 1, "name": "Огненный снаряд", "level": 0, "description": "Сгусток огня: 1d10 урона огнём.",
     "components": ["V", "S"], "required_components": null, "distance": 120, "duration": "Мгновенная",
     "concentration": false, "casting_time": "1 действие"},
    {"id": 11, "name": "Удержание личности", "level": 2, "description": "Гуманоид парализован.",
     "components": ["V", "S", "M"], "required_components": "небольшой прямой кусочек железа", "distance": 60,
     "duration": "Концентрация, вплоть до 1 минуты", "concentration": true, "casting_time": "1 действие"}
  ],
  "component_labels": {"V": "Вербальный", "S": "Соматический", "M": "Материальный"},
  "spell_slots": {"1": 4, "2": 3},
  "used_spell_slots": {"1": 1, "2": 2},
  "spell_slot_rows": {"1": {"total": 4, "used": 1, "available": 3}, "2": {"total": 3, "used": 2, "available": 1}},
  "languages": [{"id": 1, "name": "Общий"}, {"id": 2, "name": "Эльфийский"}],
  "money": {"gp": 120, "sp": 5, "cp": 7, "ep": 1, "pp": 2},
  "background": "Выросла в библиотеке лунного храма.",
  "personality_traits": "Задаёт слишком много вопросов.",
  "ideals": "Знание должно быть доступно всем.",
  "bonds": "Ищет пропавшую наставницу.",
  "flaws": "Уверена, что всегда права.",
  "mastery": {"armor": [1], "weapons": [1, 2], "tools": []},
  "pending_level_ups": 1,
  "experience_progress": {"currentLevel": 5, "nextLevel": 6, "currentXp": 7000, "nextLevelXp": 14000,
                          "remainingXp": 7000, "progressPercent": 50.0, "isMaxLevel": false},
  "attack_rows": [
    {"name": "Боевой посох", "attack": "+2", "damage": "1d6-1 дробящий", "kind": "weapon", "manual_index": null},
    {"name": "Удар посохом с вложенной магией", "attack": "+6", "damage": "1d6+3 силовое поле", "kind": "manual", "manual_index": 0}
  ],
  "inventory_groups": [
    {"key": "weapon", "label": "Оружие", "entries": [
      {"source": "base", "id": 3, "count": 1, "equipped": true, "type": "weapon",
       "item": {"name": "Боевой посох", "description": "Крепкий деревянный посох.", "damage": "1d6 дробящий", "armor_class": null, "subtype": 1}},
      {"source": "base", "id": 6, "count": 1, "equipped": false, "type": "weapon",
       "item": {"name": "Длинный меч", "description": null, "damage": "1d8 рубящий", "armor_class": null, "subtype": 3}}
    ]},
    {"key": "armor", "label": "Броня", "entries": [
      {"source": "base", "id": 20, "count": 1, "equipped": true, "type": "armor",
       "item": {"name": "Кожаный доспех", "description": null, "damage": null, "armor_class": "11 + модификатор Ловкости", "subtype": 1}},
      {"source": "base", "id": 21, "count": 1, "equipped": false, "type": "armor",
       "item": {"name": "Кольчужная рубаха", "description": null, "damage": null, "armor_class": "13 (средняя броня)", "subtype": 1}},
      {"source": "base", "id": 22, "count": 1, "equipped": false, "type": "armor",
       "item": {"name": "Латы", "description": null, "damage": null, "armor_class": "18", "subtype": 3}}
    ]},
    {"key": "item", "label": "Предметы", "entries": [
      {"source": "base", "id": 36, "count": 2, "equipped": false, "type": "item",
       "item": {"name": "Зелье лечения", "description": "Восстанавливает 2d4 + 2 хитов.", "damage": null, "armor_class": null, "subtype": null}},
      {"source": "custom", "id": 3, "count": 1, "equipped": false, "type": "item",
       "item": {"name": "Амулет наставницы", "description": "Серебряный амулет.", "damage": null, "armor_class": null, "subtype": null}}
    ]}
  ]
})json";
}

// Gives the bare character without the response envelope, for code that takes the inner object
// directly.
inline Json character()
{
    // The text is parsed anew on every call, so a test can alter its result without affecting
    // later calls. A syntax slip in the literal still compiles and only shows up here, at run
    // time.
    return Json::parse(characterText());
}

// The answer of GET /characters/{id}: {"character": ...}.
inline Json answer()
{
    // The body starts as an explicit object so the key has somewhere to go, and the character
    // becomes its single member.
    Json body = Json::object();
    body["character"] = character();
    return body;
}

} // namespace fixture
