/*
 * Turns the backend's character JSON into value records and works out the few facts derived from
 * them. CharacterDetail::fromJson drives the read: it looks up each key, hands nested values to
 * the fromJson of their record and builds lists of records through records(). The helper chosen
 * for a key decides what a bad value does: toInt, records() and integerList() fall back to a
 * default, while strictText and strictTextOr end the whole read. The copyWith methods return
 * changed copies and leave the original as it was.
 */
#include "features/character_sheet/domain/character_detail.h"

#include "core/json/json_read.h"

namespace {

using jsonread::flag;
using jsonread::member;
using jsonread::strictText;
using jsonread::strictTextOr;
using jsonread::toInt;

// The reading goes through references rather than the copying asMap/asList of jsonread: a large
// character (hundreds of spells and items) would otherwise copy each nested object once more.
// member() of anything that is not an object is null, so a record read from a value of the wrong
// kind is a record of defaults without a copy.

// Every element of an array as a record; anything but an array is an empty list.
template <typename Record> QList<Record> records(const Json& value)
{
    QList<Record> result;
    if (!value.is_array()) {
        return result;
    }
    result.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        // No element is skipped, so the list keeps the length and order of the array: the skills
        // [5, {"id": 3}] give the ids 0 and 3.
        result.append(Record::fromJson(element));
    }
    return result;
}

// A record that is absent when its key is missing or null.
template <typename Record> std::optional<Record> optionalRecord(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    // A value that is neither null nor an object, such as a bare text, still gives a present
    // record, filled with defaults.
    return Record::fromJson(value);
}

// Anything but an object gives an empty map. An unreadable number stays in the map as 0, which is
// not the same as a missing key: "STR": null is a score of 0 and a modifier of -5 in
// abilityModifier, while no "STR" at all counts as 10 and gives 0.
TextIntMap textIntMap(const Json& value)
{
    TextIntMap result;
    if (!value.is_object()) {
        return result;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        result.insert(QString::fromStdString(it.key()), toInt(it.value()));
    }
    return result;
}

// Elements that are not numbers become 0 rather than being dropped, so positions are kept: [2,
// "5", null] gives 2, 5, 0.
QList<qint64> integerList(const Json& value)
{
    QList<qint64> result;
    if (!value.is_array()) {
        return result;
    }
    result.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        result.append(toInt(element));
    }
    return result;
}

// Absent when missing or null; otherwise lenient, so an unparsable value is 0 rather than absent.
std::optional<qint64> optionalInt(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return toInt(value);
}

// An absent text is written as null, so its key still appears in the payload; an empty text stays
// a text.
Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(toStd(*text)) : Json();
}

} // namespace

// toInt does not report a failure, so an id or level of 0 can also mean that the key was missing
// or unreadable.
CharacterClass CharacterClass::fromJson(const Json& json)
{
    CharacterClass result;
    result.id = toInt(member(json, "id"));
    result.name = strictTextOr(member(json, "name"), QString(), "classes.name");
    result.level = toInt(member(json, "level"));
    return result;
}

// An object without a name gives a race with an empty name; it is optionalRecord() that decides
// whether there is a race at all.
CharacterRace CharacterRace::fromJson(const Json& json)
{
    return {strictTextOr(member(json, "name"), QString(), "race.name")};
}

CharacterAlignment CharacterAlignment::fromJson(const Json& json)
{
    return {strictTextOr(member(json, "name"), QString(), "alignment.name")};
}

CharacterLanguage CharacterLanguage::fromJson(const Json& json)
{
    return {strictTextOr(member(json, "name"), QString(), "languages.name")};
}

CharacterSkill CharacterSkill::fromJson(const Json& json)
{
    return {toInt(member(json, "id"))};
}

CharacterSkillRow CharacterSkillRow::fromJson(const Json& json)
{
    CharacterSkillRow result;
    result.name = strictTextOr(member(json, "name"), QString(), "skill_rows.name");
    result.group = strictTextOr(member(json, "group"), QString(), "skill_rows.group");
    // The member's initial value serves as the fallback, so the default "+0" is written only once,
    // in the struct. Other records below use the same pattern.
    result.value = strictTextOr(member(json, "value"), result.value, "skill_rows.value");
    result.proficient = flag(member(json, "proficient"));
    return result;
}

CharacterSavingThrowRow CharacterSavingThrowRow::fromJson(const Json& json)
{
    CharacterSavingThrowRow result;
    result.name = strictTextOr(member(json, "name"), QString(), "saving_throw_rows.name");
    result.value = strictTextOr(member(json, "value"), result.value, "saving_throw_rows.value");
    result.proficient = flag(member(json, "proficient"));
    return result;
}

DeathSaves DeathSaves::fromJson(const Json& json)
{
    // The values are matched by position with the struct's fields, successes first. Both are
    // qint64, so exchanging them would still compile.
    return {toInt(member(json, "successes")), toInt(member(json, "failures"))};
}

// Only an empty optional keeps the old count; 0 is a value like any other and resets it. From 2
// successes and 1 failure, copyWith(0, std::nullopt) gives 0 and 1.
DeathSaves DeathSaves::copyWith(std::optional<qint64> newSuccesses, std::optional<qint64> newFailures) const
{
    return {newSuccesses.value_or(successes), newFailures.value_or(failures)};
}

CharacterFeature CharacterFeature::fromJson(const Json& json)
{
    CharacterFeature result;
    result.id = toInt(member(json, "id"));
    result.name = strictTextOr(member(json, "name"), QString(), "features.name");
    result.description = strictText(member(json, "description"), "features.description");
    return result;
}

CharacterSpell CharacterSpell::fromJson(const Json& json)
{
    CharacterSpell result;
    result.id = toInt(member(json, "id"));
    result.name = strictTextOr(member(json, "name"), QString(), "spells.name");
    result.level = toInt(member(json, "level"));
    result.description = strictText(member(json, "description"), "spells.description");
    result.components = jsonread::textList(member(json, "components"));
    result.requiredComponents = jsonread::trimToNull(member(json, "required_components"));
    // A missing distance stays absent and toSpellPayload writes it as null, while a text that is
    // no number becomes a distance of 0.
    result.distance = optionalInt(member(json, "distance"));
    result.duration = jsonread::trimToNull(member(json, "duration"));
    result.concentration = flag(member(json, "concentration"));
    result.castingTime = jsonread::trimToNull(member(json, "casting_time"));
    return result;
}

// The keys are the same ones that fromJson reads from the backend's spell.
Json CharacterSpell::toSpellPayload() const
{
    // Starting from an explicit array makes a spell without components give [] rather than null.
    Json componentList = Json::array();
    for (const QString& component : components) {
        componentList.push_back(toStd(component));
    }
    Json payload = Json::object();
    payload["id"] = id;
    payload["name"] = toStd(name);
    payload["level"] = level;
    payload["description"] = optionalText(description);
    payload["components"] = std::move(componentList);
    payload["required_components"] = optionalText(requiredComponents);
    // The test is for presence, not for the number, so a distance of 0 is written as 0 and only an
    // absent one as null.
    payload["distance"] = distance ? Json(*distance) : Json();
    payload["duration"] = optionalText(duration);
    payload["concentration"] = concentration;
    payload["casting_time"] = optionalText(castingTime);
    return payload;
}

CharacterSpellSlotRow CharacterSpellSlotRow::fromJson(const Json& json)
{
    return {toInt(member(json, "total")), toInt(member(json, "used"))};
}

// The new count is taken as given, without limiting it to the range from 0 to total, so the caller
// has to pass one that fits.
CharacterSpellSlotRow CharacterSpellSlotRow::copyWith(qint64 newUsed) const
{
    return {total, newUsed};
}

CharacterMoney CharacterMoney::fromJson(const Json& json)
{
    CharacterMoney result;
    result.gp = toInt(member(json, "gp"));
    result.sp = toInt(member(json, "sp"));
    result.cp = toInt(member(json, "cp"));
    result.ep = toInt(member(json, "ep"));
    result.pp = toInt(member(json, "pp"));
    return result;
}

// A missing mastery, or one that is not an object, gives two empty lists: proficient with nothing.
CharacterMastery CharacterMastery::fromJson(const Json& json)
{
    return {integerList(member(json, "armor")), integerList(member(json, "weapons"))};
}

ExperienceProgress ExperienceProgress::fromJson(const Json& json)
{
    ExperienceProgress result;
    result.nextLevel = toInt(member(json, "nextLevel"));
    result.currentXp = toInt(member(json, "currentXp"));
    result.nextLevelXp = toInt(member(json, "nextLevelXp"));
    result.remainingXp = toInt(member(json, "remainingXp"));
    // Taken as the server sends it: it is neither computed from the experience values beside it
    // nor limited to its range here.
    result.progressPercent = jsonread::toDouble(member(json, "progressPercent"));
    result.isMaxLevel = flag(member(json, "isMaxLevel"));
    return result;
}

CharacterAttackRow CharacterAttackRow::fromJson(const Json& json)
{
    CharacterAttackRow result;
    result.name = strictTextOr(member(json, "name"), QString(), "attack_rows.name");
    result.attack = strictTextOr(member(json, "attack"), result.attack, "attack_rows.attack");
    result.damage = strictTextOr(member(json, "damage"), result.damage, "attack_rows.damage");
    result.kind = strictTextOr(member(json, "kind"), result.kind, "attack_rows.kind");
    // Absent is kept apart from position 0, so test for presence and not for a nonzero value.
    result.manualIndex = optionalInt(member(json, "manual_index"));
    return result;
}

CharacterInventoryItem CharacterInventoryItem::fromJson(const Json& json)
{
    CharacterInventoryItem result;
    result.name = strictTextOr(member(json, "name"), result.name, "item.name");
    result.description = strictText(member(json, "description"), "item.description");
    result.damage = strictText(member(json, "damage"), "item.damage");
    // Must arrive as text: "15" is read, but the bare number 15 fails the read of the whole
    // character.
    result.armorClass = strictText(member(json, "armor_class"), "item.armor_class");
    result.subtype = optionalInt(member(json, "subtype"));
    return result;
}

CharacterInventoryEntry CharacterInventoryEntry::fromJson(const Json& json)
{
    CharacterInventoryEntry result;
    // A missing source becomes "base", so such an entry shares its identity with a "base" entry of
    // the same id.
    result.source = strictTextOr(member(json, "source"), result.source, "entries.source");
    result.id = toInt(member(json, "id"));
    result.count = toInt(member(json, "count"));
    result.equipped = flag(member(json, "equipped"));
    result.type = strictTextOr(member(json, "type"), result.type, "entries.type");
    // A missing item still gives a record here, with the placeholder name and its optional fields
    // absent, so code that uses the entry needs no null check.
    result.item = CharacterInventoryItem::fromJson(member(json, "item"));
    return result;
}

// Copies the entry whole, so a field added to the struct is carried over without a change here.
// canEquip() is not consulted; that check is left to the caller.
CharacterInventoryEntry CharacterInventoryEntry::copyWith(bool newEquipped) const
{
    CharacterInventoryEntry copy = *this;
    copy.equipped = newEquipped;
    return copy;
}

// An entry without a type has the default "item" and so cannot be equipped.
bool CharacterInventoryEntry::canEquip() const
{
    return type == QLatin1String("weapon") || type == QLatin1String("armor");
}

CharacterInventoryGroup CharacterInventoryGroup::fromJson(const Json& json)
{
    CharacterInventoryGroup result;
    result.key = strictTextOr(member(json, "key"), result.key, "inventory_groups.key");
    result.label = strictTextOr(member(json, "label"), result.label, "inventory_groups.label");
    result.entries = records<CharacterInventoryEntry>(member(json, "entries"));
    return result;
}

// The list replaces the old one entirely, so pass every entry of the group and not just the
// changed ones. Copying the group first costs little, because a QList shares its data until one of
// the copies is modified.
CharacterInventoryGroup CharacterInventoryGroup::copyWith(QList<CharacterInventoryEntry> newEntries) const
{
    CharacterInventoryGroup copy = *this;
    copy.entries = std::move(newEntries);
    return copy;
}

// Fills a local result, so a JsonTypeError from any nested text leaves no half-read character
// behind. Totals and bonuses such as total_level, mastery_bonus and initiative are taken from
// their own keys; they are not recomputed from the classes or abilities, nor compared with them.
CharacterDetail CharacterDetail::fromJson(const Json& json)
{
    CharacterDetail result;
    result.id = toInt(member(json, "id"));
    result.name = strictTextOr(member(json, "name"), QString(), "name");
    result.avatar = strictTextOr(member(json, "avatar"), QString(), "avatar");
    result.status = strictTextOr(member(json, "status"), result.status, "status");
    // Read from its own key; neither this flag nor the status text is derived from the other.
    result.isCompleted = flag(member(json, "is_completed"));
    // Without this key the version is 0, and a freeform save then sends 0 as "expected_version".
    result.version = toInt(member(json, "version"));
    result.race = optionalRecord<CharacterRace>(member(json, "race"));
    result.classes = records<CharacterClass>(member(json, "classes"));
    result.totalLevel = toInt(member(json, "total_level"));
    result.experience = toInt(member(json, "experience"));
    result.alignment = optionalRecord<CharacterAlignment>(member(json, "alignment"));
    result.abilities = textIntMap(member(json, "abilities"));
    result.armor = toInt(member(json, "armor"));
    result.hitPoints = toInt(member(json, "hit_points"));
    result.currentHp = toInt(member(json, "current_hp"));
    result.tempHp = toInt(member(json, "temp_hp"));
    result.initiative = toInt(member(json, "initiative"));
    result.speed = toInt(member(json, "speed"));
    result.passivePerception = toInt(member(json, "passive_perception"));
    result.saveThrowDifficulty = toInt(member(json, "save_throw_difficulty"));
    result.masteryBonus = toInt(member(json, "mastery_bonus"));
    result.savingThrows = jsonread::textList(member(json, "saving_throws"));
    result.savingThrowRows = records<CharacterSavingThrowRow>(member(json, "saving_throw_rows"));
    result.deathSaves = DeathSaves::fromJson(member(json, "death_saves"));
    result.skills = records<CharacterSkill>(member(json, "skills"));
    result.skillRows = records<CharacterSkillRow>(member(json, "skill_rows"));
    result.features = records<CharacterFeature>(member(json, "features"));
    result.spells = records<CharacterSpell>(member(json, "spells"));
    if (const Json& labels = member(json, "component_labels"); labels.is_object()) {
        for (auto it = labels.begin(); it != labels.end(); ++it) {
            // A null label keeps its code in the map with an empty text. Other values go through
            // textForm instead of the strict reading used for names.
            const QString label = it.value().is_null() ? QString() : jsonread::textForm(it.value());
            result.componentLabels.insert(QString::fromStdString(it.key()), label);
        }
    }
    // Used slots are held twice, in usedSpellSlots and in the rows of spellSlotRows. Nothing here
    // brings the two into line, and copyWith can replace one without the other, so a change to
    // used slots has to supply both to keep them equal.
    result.spellSlots = textIntMap(member(json, "spell_slots"));
    result.usedSpellSlots = textIntMap(member(json, "used_spell_slots"));
    if (const Json& rows = member(json, "spell_slot_rows"); rows.is_object()) {
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            // A row that is not an object stays under its key as 0 total and 0 used. The keys are
            // text, so the map is ordered as text: "10" would come before "2".
            result.spellSlotRows.insert(QString::fromStdString(it.key()), CharacterSpellSlotRow::fromJson(it.value()));
        }
    }
    result.languages = records<CharacterLanguage>(member(json, "languages"));
    result.money = CharacterMoney::fromJson(member(json, "money"));
    result.background = strictText(member(json, "background"), "background");
    result.personalityTraits = strictText(member(json, "personality_traits"), "personality_traits");
    result.ideals = strictText(member(json, "ideals"), "ideals");
    result.bonds = strictText(member(json, "bonds"), "bonds");
    result.flaws = strictText(member(json, "flaws"), "flaws");
    result.mastery = CharacterMastery::fromJson(member(json, "mastery"));
    result.pendingLevelUps = toInt(member(json, "pending_level_ups"));
    result.experienceProgress = ExperienceProgress::fromJson(member(json, "experience_progress"));
    result.attackRows = records<CharacterAttackRow>(member(json, "attack_rows"));
    result.inventoryGroups = records<CharacterInventoryGroup>(member(json, "inventory_groups"));
    return result;
}

// `changes` is taken by value so that its maps and lists can be moved into the copy. The fields
// are applied independently and without checks against each other: currentHp, for example, is not
// limited to hitPoints.
CharacterDetail CharacterDetail::copyWith(CharacterDetailChanges changes) const
{
    CharacterDetail copy = *this;
    if (changes.version) {
        copy.version = *changes.version;
    }
    if (changes.armor) {
        copy.armor = *changes.armor;
    }
    // Tests whether a value was given, not whether it is nonzero, so a change to 0 hit points is
    // applied.
    if (changes.currentHp) {
        copy.currentHp = *changes.currentHp;
    }
    if (changes.tempHp) {
        copy.tempHp = *changes.tempHp;
    }
    if (changes.deathSaves) {
        copy.deathSaves = *changes.deathSaves;
    }
    if (changes.usedSpellSlots) {
        copy.usedSpellSlots = std::move(*changes.usedSpellSlots);
    }
    if (changes.spellSlotRows) {
        copy.spellSlotRows = std::move(*changes.spellSlotRows);
    }
    // Replaces all the groups at once; to change one entry, rebuild its group with
    // CharacterInventoryGroup::copyWith and pass the full list of groups.
    if (changes.inventoryGroups) {
        copy.inventoryGroups = std::move(*changes.inventoryGroups);
    }
    return copy;
}

// Classes named "Bard" and "Monk" give "Bard / Monk". An empty name is not skipped, so "Bard"
// followed by a nameless class gives "Bard / ".
QString CharacterDetail::classNames() const
{
    QStringList names;
    names.reserve(classes.size());
    for (const CharacterClass& characterClass : classes) {
        names.append(characterClass.name);
    }
    return names.join(QStringLiteral(" / "));
}

qint64 CharacterDetail::abilityModifier(const QString& ability) const
{
    // The lookup is case-sensitive: "str" does not find "STR", counts as 10 and gives a modifier
    // of 0.
    const qint64 score = abilities.value(ability, 10);
    // floor((score - 10) / 2) as floor(score / 2) - 5: floor rather than C++'s truncation toward
    // zero (9 is -1, not 0), and no overflow for a score at the edge of the range.
    const qint64 half = score / 2 - (score % 2 < 0 ? 1 : 0);
    // For 9, half is 4 and the result -1. For -3, the division gives -1 and the negative remainder
    // takes off one more, so half is -2 and the result -7, which is floor(-13 / 2).
    return half - 5;
}
