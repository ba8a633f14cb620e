// The later steps of the creation wizard: starting equipment and money, combat characteristics,
// languages and the background; and the helpers all steps share.
#include "rules/dev_character_rules.h"
#include "rules/dev_rules_catalogue.h"
#include "rules/dev_wizard_steps.h"
#include "services/dev_field_errors.h"

#include <algorithm>
#include <set>

using namespace devjson;

namespace devwizard {

namespace {

// The coins a payload may name. The purse gets all five keys, although inventoryData offers only
// cp, sp and gp.
constexpr const char* coins[] = {"cp", "sp", "gp", "ep", "pp"};
// These keys are the same in the payload, in the draft and in the "current" object of the
// background offer.
constexpr const char* textFields[] = {"background", "personality_traits", "ideals", "bonds", "flaws"};

// The "item_id" key marks an entry with a single given item; resolveItem looks for it to tell such
// an entry from a list of options.
Json concreteEntry(const DevItem& item, int count)
{
    return Json{{"item", {{"name", item.name}}}, {"item_id", item.id}, {"count", count}};
}

// Has no "item_id" of its own. Each option carries an "id", which offeredIds collects when an
// answer is checked.
Json optionsEntry(const std::vector<const DevItem*>& items, int count)
{
    Json options = Json::array();
    for (const auto* item : items) {
        options.push_back({{"id", item->id}, {"name", item->name}});
    }
    return Json{{"options", options}, {"count", count}};
}

// Returns matches in catalogue order, at most limit of them. The pointers refer to the catalogue's
// own items, so they hold only as long as that catalogue does.
template <typename Keep> std::vector<const DevItem*> itemsWhere(Keep keep, std::size_t limit = SIZE_MAX)
{
    std::vector<const DevItem*> result;
    for (const auto& item : DevRulesCatalogue::instance().items()) {
        if (result.size() < limit && keep(item)) {
            result.push_back(&item);
        }
    }
    return result;
}

// An item without a subtype matches no kind, so it is never offered as a weapon or armour.
bool hasKind(const std::vector<int>& kinds, const DevItem& item)
{
    return item.subtype && std::find(kinds.begin(), kinds.end(), *item.subtype) != kinds.end();
}

// The item id an answer names for an entry of the offer: its own "item_id", or one of its options.
std::optional<std::int64_t> resolveItem(const Json& entry, const Json& answer)
{
    const auto id = jsonInteger(answer);
    if (entry.contains("item_id")) {
        const auto own = entry["item_id"].get<std::int64_t>();
        // An answer without an integer accepts the given item; only a different id is refused. For
        // item 7, both no id and 7 give 7, while 8 gives nothing.
        return !id || *id == own ? std::optional<std::int64_t>(own) : std::nullopt;
    }
    // A list of options has no default, so an id must be named even when there is a single option.
    if (id && contains(offeredIds(member(entry, "options")), *id)) {
        return id;
    }
    return std::nullopt;
}

// An item chosen in one of the groups. Picks are gathered from all groups first and become
// inventory rows only after the whole payload has passed.
struct Pick {
    std::int64_t itemId;
    std::int64_t count;
};

// Picks of the same item share one row: two picks with count 1 give count 2 and leave the
// "equipped" flag as it was. The caller keeps armorWorn across calls, so the first suitable armour
// in pick order is the one worn.
void addToInventory(Json& inventory, const Pick& pick, bool& armorWorn)
{
    const auto* item = DevRulesCatalogue::instance().item(pick.itemId);
    for (auto& entry : inventory) {
        if (entry["item_id"] == pick.itemId) {
            entry["count"] = entry["count"].get<std::int64_t>() + pick.count;
            return;
        }
    }
    // Weapons are held and one armour is worn from the start; a shield's number is not an armour
    // class of its own, so it is never worn as the armour.
    bool equipped = item && item->type == "weapon";
    // An armour without a subtype counts as 0 and so may be worn. The assignment below sets the
    // row's flag and armorWorn together.
    if (item && item->type == "armor" && !armorWorn && item->subtype.value_or(0) <= 3) {
        equipped = armorWorn = true;
    }
    inventory.push_back({{"source", "base"}, {"item_id", pick.itemId}, {"count", pick.count}, {"equipped", equipped}});
}

// Both bounds are inclusive. A value that is no integer and one out of range give the same empty
// result, so callers report the allowed range for either.
std::optional<std::int64_t> numberIn(const Json& value, std::int64_t min, std::int64_t max)
{
    const auto number = jsonInteger(value);
    return number && *number >= min && *number <= max ? number : std::nullopt;
}

} // namespace

// The steps look only at the first class of the draft. The result is nullptr when the draft has no
// class yet, and callers must check for it.
const DevClass* draftClass(const Json& state)
{
    const auto classes = DevCharacterRules::classes(state);
    return classes.empty() ? nullptr : classes.front();
}

// Gives nullptr when the draft's race id is not in the catalogue; each step then falls back to no
// bonuses, no race skills or a default speed.
const DevRace* draftRace(const Json& state)
{
    return DevRulesCatalogue::instance().race(DevCharacterRules::integer(state, "race_id"));
}

// One element that is no integer rejects the whole list. Order and duplicates are kept, so callers
// check for repeats, and an empty array gives an empty list, which differs from no result.
std::optional<std::vector<std::int64_t>> idArray(const Json& value)
{
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> ids;
    for (const auto& element : value) {
        const auto id = jsonInteger(element);
        if (!id) {
            return std::nullopt;
        }
        ids.push_back(*id);
    }
    return ids;
}

// Reads lists the server built itself, so it is lenient where idArray is strict: an element
// without an integer "id" is skipped, and anything but an array gives no ids.
std::vector<std::int64_t> offeredIds(const Json& objects)
{
    std::vector<std::int64_t> ids;
    if (objects.is_array()) {
        for (const auto& object : objects) {
            if (const auto id = jsonIntegerMember(object, "id")) {
                ids.push_back(*id);
            }
        }
    }
    return ids;
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Reads a field that may be missing: operator[] on a const Json requires the key to exist. The
// result refers either into the object or to one shared null, so calls can be chained, but it must
// not outlive the object passed in.
const Json& member(const Json& object, const char* key)
{
    static const Json null;
    if (!object.is_object()) {
        return null;
    }
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// Empty groups are left out, which shifts the positions of those after them, and applyInventory
// matches answers by position. Without a pack, for example, the weapons become group 0.
Json inventoryData(const Json& state)
{
    // A catalogue has no starting kits, so the offer is made of its items: a pack for everyone,
    // a weapon of each kind the class can wield (one melee, one ranged), the armours it can wear,
    // and a choice of bundles of gear and tools.
    const auto* characterClass = draftClass(state);
    const std::vector<int> weapons = characterClass ? characterClass->weapons : std::vector<int>();
    const std::vector<int> armor = characterClass ? characterClass->armor : std::vector<int>();
    Json groups = Json::array();

    const auto packs = itemsWhere([](const DevItem& item) { return item.type == "pack"; }, 1);
    if (!packs.empty()) {
        groups.push_back({{"type", "fixed"}, {"entries", Json::array({concreteEntry(*packs.front(), 1)})}});
    }
    Json weaponEntries = Json::array();
    // Melee weapons come first, then ranged ones, as two entries of one "choice" group. The player
    // therefore gets one weapon, from either list.
    for (const bool ranged : {false, true}) {
        const auto kind = itemsWhere([&weapons, ranged](const DevItem& item) {
            return item.type == "weapon" && item.ranged == ranged && hasKind(weapons, item);
        });
        if (!kind.empty()) {
            weaponEntries.push_back(optionsEntry(kind, 1));
        }
    }
    if (!weaponEntries.empty()) {
        groups.push_back({{"type", "choice"}, {"entries", weaponEntries}});
    }
    Json armorEntries = Json::array();
    // Each armour is an entry with a given item, so the entry index alone settles the choice. The
    // subtype limit matches the one addToInventory uses for armour that can be worn.
    for (const auto* item : itemsWhere([&armor](const DevItem& item) {
             return item.type == "armor" && item.subtype.value_or(0) <= 3 && hasKind(armor, item);
         })) {
        armorEntries.push_back(concreteEntry(*item, 1));
    }
    if (!armorEntries.empty()) {
        groups.push_back({{"type", "choice"}, {"entries", armorEntries}});
    }
    const auto gear = itemsWhere([](const DevItem& item) { return item.type == "gear"; }, 8);
    const auto tools = itemsWhere([](const DevItem& item) { return item.type == "tool"; }, 8);
    Json bundles = Json::array();
    if (!gear.empty()) {
        // The first piece of gear is given outright and the others, up to seven, become a second
        // part to choose from. With a single piece of gear the bundle has just that part.
        Json parts = Json::array({concreteEntry(*gear.front(), 1)});
        if (gear.size() > 1) {
            parts.push_back(optionsEntry(std::vector<const DevItem*>(gear.begin() + 1, gear.end()), 1));
        }
        bundles.push_back({{"label", "Походное снаряжение"}, {"entries", parts}});
    }
    if (!tools.empty()) {
        // Here the player picks a tool and, if the catalogue has gear, one piece of it, the first
        // one included.
        Json parts = Json::array({optionsEntry(tools, 1)});
        if (!gear.empty()) {
            parts.push_back(optionsEntry(gear, 1));
        }
        bundles.push_back({{"label", "Инструменты ремесленника"}, {"entries", parts}});
    }
    if (!bundles.empty()) {
        groups.push_back({{"type", "choice_group"}, {"entries", bundles}});
    }
    // The amounts are upper limits for applyInventory, not a fixed sum. A hit die of 10 allows 40
    // gp; without a class the die counts as 8, which allows 32.
    const int hitDie = characterClass ? characterClass->hitDie : 8;
    return Json{{"groups", groups}, {"money", {{"cp", 20}, {"sp", 10}, {"gp", 4 * hitDie}}}};
}

// Collects picks from every group and reads the purse, recording errors on the way, and writes
// inventory and money together at the end. A refused answer leaves both as they were.
void applyInventory(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    const Json& groups = offer["groups"];
    const Json& choice = member(payload, "choice");
    // A missing choice is let through here, because an offer with only fixed groups needs none.
    // Any other group left unanswered is reported in the loop over the groups.
    if (!choice.is_null() && !choice.is_object()) {
        errors.add("choice", "Выбор снаряжения передаётся объектом.");
        return;
    }
    if (choice.is_object()) {
        for (const auto& [key, value] : choice.items()) {
            const auto position = parseInteger(key);
            // The range must be tested before the type, since the position is used as an index.
            // Answers for fixed groups are refused instead of ignored.
            if (!position || *position < 0 || *position >= static_cast<std::int64_t>(groups.size()) ||
                groups[static_cast<std::size_t>(*position)]["type"] == "fixed") {
                errors.add("choice." + key, "В этой группе снаряжения нечего выбирать.");
            }
        }
    }
    std::vector<Pick> picks;
    for (std::size_t position = 0; position < groups.size(); ++position) {
        const Json& group = groups[position];
        const std::string key = std::to_string(position);
        const std::string field = "choice." + key;
        if (group["type"] == "fixed") {
            for (const auto& entry : group["entries"]) {
                // Every entry of a fixed group is given without an answer. Each must carry an
                // "item_id", as those from concreteEntry do.
                picks.push_back({entry["item_id"].get<std::int64_t>(), entry["count"].get<std::int64_t>()});
            }
            continue;
        }
        const Json& answer = member(choice, key.c_str());
        // An answer names the chosen entry by its index in the group and gives the item or items
        // of that entry in "selected".
        const auto entryIndex = jsonIntegerMember(answer, "entry");
        if (!entryIndex || *entryIndex < 0 || *entryIndex >= static_cast<std::int64_t>(group["entries"].size())) {
            errors.add(field, "Выберите один из вариантов в каждой группе снаряжения.");
            continue;
        }
        const Json& entry = group["entries"][static_cast<std::size_t>(*entryIndex)];
        const Json& selected = member(answer, "selected");
        if (group["type"] == "choice") {
            // In a plain choice "selected" is a single item id, which may be left out when the
            // entry has just one given item.
            const auto item = resolveItem(entry, selected);
            if (!item) {
                errors.add(field, "Выберите предмет из предложенных в отмеченном варианте.");
                continue;
            }
            picks.push_back({*item, entry["count"].get<std::int64_t>()});
            continue;
        }
        // A bundle: one item for each of its parts, keyed by the part's position.
        const Json& parts = entry["entries"];
        // A bundle needs an object even when all its parts are given items; an empty object is
        // enough then.
        if (!selected.is_object()) {
            errors.add(field, "Выберите все предметы в отмеченном наборе.");
            continue;
        }
        for (const auto& [partKey, value] : selected.items()) {
            const auto part = parseInteger(partKey);
            if (!part || *part < 0 || *part >= static_cast<std::int64_t>(parts.size())) {
                errors.add(field, "В наборе нет части " + partKey + ".");
            }
        }
        // Walks the parts of the offer, not the keys sent, so a part left out is noticed. With a
        // given item 7 and options 8 and 9, the answer {"1": 9} yields 7 and 9. Picks added before
        // a failure do no harm, as the error stops the write.
        for (std::size_t part = 0; part < parts.size(); ++part) {
            const auto item = resolveItem(parts[part], member(selected, std::to_string(part).c_str()));
            if (!item) {
                errors.add(field, "Выберите все предметы в отмеченном наборе.");
                break;
            }
            picks.push_back({*item, parts[part]["count"].get<std::int64_t>()});
        }
    }

    const Json& money = member(payload, "money");
    Json purse = Json::object();
    if (!money.is_null() && !money.is_object()) {
        errors.add("money", "Деньги передаются объектом.");
    } else {
        if (money.is_object()) {
            for (const auto& [coin, value] : money.items()) {
                // The loop below reads only known coins, so without this check a misspelt coin
                // would vanish silently.
                if (std::find(std::begin(coins), std::end(coins), coin) == std::end(coins)) {
                    errors.add("money." + coin, "Неизвестная монета: " + coin + ".");
                }
            }
        }
        for (const char* coin : coins) {
            const Json& offered = member(offer["money"], coin);
            // A coin the offer does not mention has a limit of 0: ep 0 passes, ep 1 does not.
            const std::int64_t limit = offered.is_number_integer() ? offered.get<std::int64_t>() : 0;
            const Json& value = member(money, coin);
            // A coin left out counts as 0, not as the offered amount, so a payload without money
            // stores a purse of zeros.
            const auto amount = value.is_null() ? std::optional<std::int64_t>(0) : numberIn(value, 0, limit);
            if (!amount) {
                errors.add(std::string("money.") + coin, "Допустимо от 0 до " + std::to_string(limit) + ".");
                continue;
            }
            purse[coin] = *amount;
        }
    }
    if (!errors.empty()) {
        return;
    }
    // The inventory is built anew and replaces the stored one, so applying the step again does not
    // add the items twice.
    Json inventory = Json::array();
    bool armorWorn = false;
    for (const auto& pick : picks) {
        addToInventory(inventory, pick, armorWorn);
    }
    state["inventory"] = inventory;
    state["money"] = purse;
}

// Suggests values for a first-level character from what the draft already holds, such as its
// abilities and chosen skills, so it depends on those steps having been applied.
Json characteristicsData(const Json& state)
{
    const auto* characterClass = draftClass(state);
    const auto* race = draftRace(state);
    const int mastery = DevCharacterRules::proficiencyBonusForLevel(1);
    const Json& skills = member(state, "skill_ids");
    bool perceptive = false;
    for (const auto& skill : DevRulesCatalogue::instance().skills()) {
        // The skill is found by its name, in either language, because its id depends on the
        // catalogue.
        if ((skill.name == "Perception" || skill.name == "Внимательность") && skills.is_array() &&
            std::find(skills.begin(), skills.end(), Json(skill.id)) != skills.end()) {
            perceptive = true;
        }
    }
    // The lower bound of 1 keeps the suggestion within the range applyCharacteristics accepts. A
    // hit die of 10 with a constitution modifier of 2 gives 12.
    const int hitPoints =
        std::max(1, (characterClass ? characterClass->hitDie : 8) + DevCharacterRules::abilityModifier(state, "CON"));
    // A class counts as a caster when it names a spell ability; others get a difficulty of 0. With
    // a proficiency bonus of 2 and a modifier of 3 the difficulty is 8 + 2 + 3 = 13.
    const bool caster = characterClass && !characterClass->spellAbility.empty();
    return Json{
        {"suggested",
         {{"armor", DevCharacterRules::armorClass(state)},
          {"hit_points", hitPoints},
          {"initiative", DevCharacterRules::abilityModifier(state, "DEX")},
          {"passive_perception", 10 + DevCharacterRules::abilityModifier(state, "WIS") + (perceptive ? mastery : 0)},
          {"save_throw_difficulty",
           caster ? 8 + mastery + DevCharacterRules::abilityModifier(state, characterClass->spellAbility) : 0},
          {"speed", race ? race->speed : 30}}}};
}

// The player may change the suggested values within fixed limits, except the armour class, which
// has to come back unchanged. Errors are gathered for all fields before anything is stored.
void applyCharacteristics(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    struct Range {
        const char* key;
        std::int64_t min;
        std::int64_t max;
    };
    // Limits are inclusive. "armor" is absent because it is compared with the suggestion instead,
    // and for that reason it is not stored either.
    static constexpr Range ranges[] = {{"hit_points", 1, 1000},
                                       {"initiative", -20, 20},
                                       {"passive_perception", 0, 100},
                                       {"save_throw_difficulty", 0, 100},
                                       {"speed", 0, 500}};
    const Json& suggested = offer["suggested"];
    if (!payload.is_object()) {
        errors.add("characteristics", "Параметры передаются объектом.");
        return;
    }
    for (const auto& [key, value] : payload.items()) {
        if (!suggested.contains(key)) {
            errors.add(key, "Такого параметра нет на этом шаге.");
        }
    }
    // The armour class follows from the armour worn, which the sheet reads; it cannot be set here.
    const auto armor = jsonIntegerMember(payload, "armor");
    if (!armor || *armor != suggested["armor"].get<std::int64_t>()) {
        errors.add("armor", "Класс брони определяется снаряжением: " + suggested["armor"].dump() + ".");
    }
    Json values = Json::object();
    for (const auto& range : ranges) {
        // There is no fallback to the suggestion: all five values have to be sent.
        const auto value = numberIn(member(payload, range.key), range.min, range.max);
        if (!value) {
            errors.add(range.key,
                       "Допустимо от " + std::to_string(range.min) + " до " + std::to_string(range.max) + ".");
            continue;
        }
        values[range.key] = *value;
    }
    if (errors.empty()) {
        // The values become top-level keys of the draft, not a nested object.
        for (const auto& [key, value] : values.items()) {
            state[key] = value;
        }
    }
}

// The draft is not used, so every character gets the same offer. Three languages give one fixed
// and two selectable.
Json languagesData(const Json&)
{
    // A catalogue does not say which tongues a race speaks: the first language of the catalogue
    // is taken to be the common one everybody knows, and one more is suggested.
    const auto& languages = DevRulesCatalogue::instance().languages();
    Json fixed = Json::array();
    Json selectable = Json::array();
    for (std::size_t index = 0; index < languages.size(); ++index) {
        (index == 0 ? fixed : selectable).push_back({{"id", languages[index].id}, {"name", languages[index].name}});
    }
    // The suggested count drops to 0 when the catalogue has no second language.
    return Json{{"fixed_languages", fixed},
                {"selectable_languages", selectable},
                {"selectable_count", selectable.empty() ? 0 : 1}};
}

void applyLanguages(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    // The count is a hint the form shows; a player may learn more.
    const auto ids = idArray(member(payload, "selected_languages"));
    // An empty list is accepted and leaves the character with the fixed languages only.
    if (!ids) {
        errors.add("selected_languages", "Ожидается список идентификаторов.");
        return;
    }
    const auto offered = offeredIds(offer["selectable_languages"]);
    std::set<std::int64_t> seen;
    for (const auto id : *ids) {
        // A fixed language is not among the selectable ones, so choosing it again is refused here
        // and it cannot be stored twice.
        if (!contains(offered, id) || !seen.insert(id).second) {
            errors.add("selected_languages", "Этот язык нельзя выбрать: " + std::to_string(id) + ".");
            return;
        }
    }
    // Every failure above has returned, so the list is complete here. The fixed languages are
    // taken from the offer and come first, whatever the player sent.
    Json languages(offeredIds(offer["fixed_languages"]));
    for (const auto id : *ids) {
        languages.push_back(id);
    }
    state["language_ids"] = languages;
}

// Sends the stored values along with the alignments, so a form can show what was entered before. A
// text that is null or absent in the draft is sent as an empty string.
Json backgroundData(const Json& state)
{
    Json alignments = Json::array();
    for (const auto& alignment : DevRulesCatalogue::instance().alignments()) {
        alignments.push_back({{"id", alignment.id}, {"name", alignment.name}});
    }
    Json current{{"alignment_id", DevCharacterRules::integer(state, "alignment_id")}};
    for (const char* key : textFields) {
        const Json& text = member(state, key);
        current[key] = text.is_string() ? text : Json("");
    }
    return Json{{"alignments", alignments}, {"current", current}};
}

// Every field is optional, but a field left out is cleared, not kept: all texts and the alignment
// are overwritten with the new value or null.
void applyBackground(const Json& offer, const Json& payload, Json& state, DevFieldErrors& errors)
{
    const Json& alignment = member(payload, "alignment_id");
    const auto alignmentId = jsonInteger(alignment);
    // Null means no alignment and passes; any other value must be an id from the offer.
    if (!alignment.is_null() && (!alignmentId || !contains(offeredIds(offer["alignments"]), *alignmentId))) {
        errors.add("alignment_id", "Выберите мировоззрение из списка.");
    }
    Json texts = Json::object();
    for (const char* key : textFields) {
        const Json& value = member(payload, key);
        if (!value.is_null() && !value.is_string()) {
            errors.add(key, "Ожидается текст.");
            continue;
        }
        const std::string text = value.is_string() ? trimmed(value.get<std::string>()) : std::string();
        // The text is trimmed first, so surrounding blanks do not count. The limit is in
        // characters, and a Cyrillic letter takes two bytes in UTF-8, so size() would give the
        // wrong measure.
        if (utf8Length(text) > 2000) {
            errors.add(key, "Текст должен быть не длиннее 2000 символов.");
            continue;
        }
        // An empty text is stored as null, which backgroundData turns back into an empty string.
        texts[key] = text.empty() ? Json(nullptr) : Json(text);
    }
    if (errors.empty()) {
        state["alignment_id"] = alignmentId ? Json(*alignmentId) : Json(nullptr);
        for (const auto& [key, value] : texts.items()) {
            state[key] = value;
        }
    }
}

} // namespace devwizard
