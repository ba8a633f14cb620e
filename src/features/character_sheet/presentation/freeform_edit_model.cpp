/*
 * Turns a loaded character into editable form values and those values back into the JSON that
 * saves them, with the field limits, error texts and list rows the form needs. Numbers and long
 * texts live as raw strings in one map, keyed by field name or by a prefix such as "ability:" or
 * "class:", so half-typed input can be held as it is. fromCharacter fills that map and payload
 * reads it back by the same keys, so a key has to match on both sides. The validators must pass
 * before payload is called, since payload reports no errors itself.
 */
#include "features/character_sheet/presentation/freeform_edit_model.h"

#include "core/api/api_errors.h"
#include "core/errors/http_failure.h"
#include "core/json/json_read.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace freeformedit {

namespace {

constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

// The fallback of resolveError, used whenever the failure carries no text that can be shown.
const QString saveFailed = QStringLiteral("Не удалось сохранить персонажа.");

QString number(qint64 value)
{
    return QString::number(value);
}

// The integer of a validated field; 0 for a text that does not parse (never sent: validation stops it).
qint64 integerOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// A text of nothing but spaces becomes JSON null, not an empty string; other text is sent trimmed.
Json textOrNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? Json(nullptr) : Json(toStd(trimmed));
}

// A QSet has no defined iteration order, so the ids are sorted to make equal selections give equal
// JSON: {7, 2, 5} becomes [2,5,7].
template <typename Id> Json sortedIds(const QSet<Id>& ids)
{
    std::vector<Id> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    Json list = Json::array();
    for (const Id& id : sorted) {
        // The branch is chosen at compile time because QString ids need converting to a standard
        // string first, while numeric ids go in directly.
        if constexpr (std::is_same_v<Id, QString>) {
            list.push_back(toStd(id));
        } else {
            list.push_back(id);
        }
    }
    return list;
}

} // namespace

// An absent argument keeps the old text, whereas an empty string clears it. The key is never
// changed, so the copy still stands for the same row.
ManualAttackEditEntry ManualAttackEditEntry::copyWith(std::optional<QString> newName, std::optional<QString> newAttack,
                                                      std::optional<QString> newDamage) const
{
    ManualAttackEditEntry copy = *this;
    if (newName) {
        copy.name = *newName;
    }
    if (newAttack) {
        copy.attack = *newAttack;
    }
    if (newDamage) {
        copy.damage = *newDamage;
    }
    return copy;
}

ManualAttackEditEntry ManualAttackEditEntry::fresh()
{
    // Two rows added within one microsecond would share a key; the counter keeps them apart.
    static qint64 last = 0;
    // The clock gives milliseconds, scaled here by 1000. A second row in the same millisecond gets
    // the same stamp, and the next line raises it to last + 1: after 5000 comes 5001. Because last
    // only grows, keys stay distinct within a run even if the clock is set back.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000;
    stamp = std::max(stamp, last + 1);
    last = stamp;
    return ManualAttackEditEntry{QStringLiteral("new-") + number(stamp), {}, {}, {}};
}

// Skills and features missing from the catalogue are dropped here, and so are attack rows that are
// not manual. Since payload sends whole lists, whatever is dropped here is also absent from the
// next save.
FreeformEditValues FreeformEditValues::fromCharacter(const CharacterDetail& character,
                                                     const RulesetDefinitions& catalogue)
{
    FreeformEditValues values;
    values.texts.insert(QStringLiteral("name"), character.name);
    values.texts.insert(QStringLiteral("experience"), number(character.experience));
    values.texts.insert(QStringLiteral("hit_points"), number(character.hitPoints));
    values.texts.insert(QStringLiteral("current_hp"), number(character.currentHp));
    values.texts.insert(QStringLiteral("temp_hp"), number(character.tempHp));
    values.texts.insert(QStringLiteral("initiative"), number(character.initiative));
    values.texts.insert(QStringLiteral("speed"), number(character.speed));
    values.texts.insert(QStringLiteral("passive_perception"), number(character.passivePerception));
    values.texts.insert(QStringLiteral("save_throw_difficulty"), number(character.saveThrowDifficulty));
    values.texts.insert(QStringLiteral("mastery_bonus"), number(character.masteryBonus));
    for (const QString& key : abilityKeys) {
        // An ability the character lacks starts at 10, and payload then sends that 10 like any
        // other score.
        values.texts.insert(QStringLiteral("ability:") + key, number(character.abilities.value(key, 10)));
    }
    for (const CharacterClass& characterClass : character.classes) {
        // The class id is part of the key, so each class keeps its own level: id 7 at level 3 is
        // stored as "class:7" with the text "3".
        values.texts.insert(QStringLiteral("class:") + number(characterClass.id), number(characterClass.level));
    }
    values.texts.insert(QStringLiteral("background"), character.background.value_or(QString()));
    values.texts.insert(QStringLiteral("personality_traits"), character.personalityTraits.value_or(QString()));
    values.texts.insert(QStringLiteral("ideals"), character.ideals.value_or(QString()));
    values.texts.insert(QStringLiteral("bonds"), character.bonds.value_or(QString()));
    values.texts.insert(QStringLiteral("flaws"), character.flaws.value_or(QString()));
    values.classes = character.classes;

    // The catalogue ids are gathered in a set first, so each of the character's skills is checked
    // by one lookup and not by a scan of the catalogue.
    QSet<qint64> knownSkills;
    for (const RulesetSkill& skill : catalogue.skills) {
        knownSkills.insert(skill.id);
    }
    for (const CharacterSkill& skill : character.skills) {
        if (knownSkills.contains(skill.id)) {
            values.skillIds.insert(skill.id);
        }
    }
    QSet<qint64> knownFeatures;
    for (const RulesetFeature& feature : catalogue.features) {
        knownFeatures.insert(feature.id);
    }
    for (const CharacterFeature& feature : character.features) {
        if (knownFeatures.contains(feature.id)) {
            values.featureIds.insert(feature.id);
        }
    }
    for (const QString& key : character.savingThrows) {
        // Upper case gives each saving throw one spelling, so "str" and "STR" end up as a single
        // entry in the set.
        values.savingThrows.insert(key.toUpper());
    }
    for (const CharacterInventoryGroup& group : character.inventoryGroups) {
        for (const CharacterInventoryEntry& entry : group.entries) {
            // The groups are flattened into one list in their order. Each entry keeps its source
            // and type, because the group itself is not stored.
            values.inventory.append(
                InventoryEditEntry{entry.source, entry.id, entry.item.name, entry.type, entry.count, entry.equipped});
        }
    }
    for (const CharacterSpell& spell : character.spells) {
        values.spells.append(SpellEditEntry{spell.id, spell.name, spell.level, spell.concentration});
    }
    // A lone "-" in an attack row is treated as no value, so the edit field starts empty and
    // payload sends an empty string, not the dash.
    const auto shown = [](const QString& text) { return text == QLatin1String("-") ? QString() : text; };
    for (const CharacterAttackRow& row : character.attackRows) {
        if (row.kind != QLatin1String("manual")) {
            continue;
        }
        // The index is preferred because two attacks may share a name; the name serves only when
        // there is no index. An index of 2 gives "saved-2", and the "saved-" prefix keeps these
        // keys apart from the "new-" keys of fresh.
        const QString key = QStringLiteral("saved-") + (row.manualIndex ? number(*row.manualIndex) : row.name);
        values.manualAttacks.append(ManualAttackEditEntry{key, row.name, shown(row.attack), shown(row.damage)});
    }
    return values;
}

// Builds the complete state of the form, not a list of changes: every field is written whether or
// not it was edited. Entry names, types and row keys are for display and stay out, except the
// attack names, which are data of their own.
Json FreeformEditValues::payload() const
{
    // A key missing from the map reads as an empty text and so becomes 0, with no sign that
    // anything was absent.
    const auto integer = [this](const QString& key) { return integerOf(texts.value(key)); };
    Json payload = Json::object();
    payload["name"] = toStd(texts.value(QStringLiteral("name")).trimmed());
    payload["experience"] = integer(QStringLiteral("experience"));
    Json abilities = Json::object();
    for (const QString& key : abilityKeys) {
        abilities[toStd(key)] = integer(QStringLiteral("ability:") + key);
    }
    payload["abilities"] = abilities;
    // The loop follows combatFields, so a field added there is sent at once. fromCharacter must
    // fill its text too, or it would go out as 0.
    for (const IntFieldSpec& field : combatFields()) {
        payload[toStd(field.key)] = integer(field.key);
    }
    payload["saving_throws"] = sortedIds(savingThrows);
    Json classLevels = Json::array();
    for (const CharacterClass& characterClass : classes) {
        // Ids come from the class list and levels from the texts, so an edited level is picked up
        // while the level stored in the class entry is ignored.
        classLevels.push_back(Json{{"class_id", characterClass.id},
                                   {"level", integer(QStringLiteral("class:") + number(characterClass.id))}});
    }
    payload["class_levels"] = classLevels;
    payload["skill_ids"] = sortedIds(skillIds);
    payload["feature_ids"] = sortedIds(featureIds);
    Json attacks = Json::array();
    for (const ManualAttackEditEntry& attack : manualAttacks) {
        attacks.push_back(Json{{"name", toStd(attack.name.trimmed())},
                               {"attack", toStd(attack.attack.trimmed())},
                               {"damage", toStd(attack.damage.trimmed())}});
    }
    payload["manual_attacks"] = attacks;
    for (const QString& key : backgroundKeys) {
        // Clearing one of these fields sends null under its key, so the key is present even when
        // there is no text.
        payload[toStd(key)] = textOrNull(texts.value(key));
    }
    Json inventoryList = Json::array();
    for (const InventoryEditEntry& entry : inventory) {
        inventoryList.push_back(Json{{"source", toStd(entry.source)},
                                     {"item_id", entry.itemId},
                                     {"count", entry.count},
                                     {"equipped", entry.equipped}});
    }
    payload["inventory"] = inventoryList;
    // Spells are held as a list in display order, so the ids are copied out and sorted here; the
    // list itself keeps its order.
    std::vector<qint64> spellIds;
    for (const SpellEditEntry& spell : spells) {
        spellIds.push_back(spell.id);
    }
    std::sort(spellIds.begin(), spellIds.end());
    payload["spell_ids"] = Json(spellIds);
    return payload;
}

// Adding an item already held from the "base" source raises its count and keeps its equipped
// state. An entry with the same id but another source is not matched, so the item then gets a row
// of its own, with count 1 and not equipped.
void FreeformEditValues::addItem(const RulesetItem& item)
{
    for (InventoryEditEntry& entry : inventory) {
        if (entry.source == QLatin1String("base") && entry.itemId == item.id) {
            entry.count += 1;
            return;
        }
    }
    inventory.append(InventoryEditEntry{QStringLiteral("base"), item.id, item.name, item.type, 1, false});
}

// Returns false and leaves the list alone when the spell is already there, so its id cannot be
// added twice this way.
bool FreeformEditValues::addSpell(const RulesetSpell& spell)
{
    for (const SpellEditEntry& known : spells) {
        if (known.id == spell.id) {
            return false;
        }
    }
    spells.append(SpellEditEntry{spell.id, spell.name, spell.level, spell.concentration});
    return true;
}

// These specs serve both as the limits of the fields and as the list of keys payload writes. The
// upper bound is the largest 32-bit integer although values are parsed as 64-bit, so 2147483648
// parses but falls outside the range.
const QList<IntFieldSpec>& combatFields()
{
    static const QList<IntFieldSpec> fields = {
        {QStringLiteral("hit_points"), QStringLiteral("Максимум HP"), 0, int32Max},
        {QStringLiteral("current_hp"), QStringLiteral("Текущие HP"), 0, int32Max},
        {QStringLiteral("temp_hp"), QStringLiteral("Временные HP"), 0, int32Max},
        {QStringLiteral("initiative"), QStringLiteral("Инициатива"), -1000, int32Max},
        {QStringLiteral("speed"), QStringLiteral("Скорость"), 0, int32Max},
        {QStringLiteral("passive_perception"), QStringLiteral("Пассивное восприятие"), -1000, int32Max},
        {QStringLiteral("save_throw_difficulty"), QStringLiteral("Сложность спасброска"), -1000, int32Max},
        {QStringLiteral("mastery_bonus"), QStringLiteral("Бонус мастерства"), -1000, int32Max},
    };
    return fields;
}

IntFieldSpec experienceField()
{
    return {QStringLiteral("experience"), QStringLiteral("Текущий опыт"), 0, int32Max};
}

IntFieldSpec abilityField(const QString& key)
{
    return {QStringLiteral("ability:") + key, key, -1000, 1000};
}

// The key is built exactly as in fromCharacter and payload, so the field edits the text they
// share. Levels run from 1 to 100.
IntFieldSpec classLevelField(const CharacterClass& characterClass)
{
    return {QStringLiteral("class:") + number(characterClass.id), QStringLiteral("Уровень: ") + characterClass.name, 1,
            100};
}

// Returns nothing when the text is valid. Surrounding spaces are ignored and both bounds are
// allowed. With limits 1 and 100, " 5 " passes, "0" gives the range message with 1…100, and "" or
// "1.5" asks for an integer, as does a number too long for 64 bits.
std::optional<QString> intFieldError(const QString& text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) {
        return QStringLiteral("Введите целое число.");
    }
    if (value < min || value > max) {
        return QStringLiteral("Допустимо: ") + number(min) + QChar(0x2026) + number(max) + QLatin1Char('.');
    }
    return std::nullopt;
}

std::optional<QString> nameError(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Введите имя персонажа.");
    }
    return std::nullopt;
}

std::optional<QString> attackNameError(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Укажите название атаки");
    }
    return std::nullopt;
}

// An unknown type is shown under its own raw name, so a new type still gets a label.
QString typeLabel(const QString& type)
{
    static const QMap<QString, QString> labels = {
        {QStringLiteral("weapon"), QStringLiteral("Оружие")},   {QStringLiteral("armor"), QStringLiteral("Броня")},
        {QStringLiteral("tool"), QStringLiteral("Инструмент")}, {QStringLiteral("gear"), QStringLiteral("Снаряжение")},
        {QStringLiteral("pack"), QStringLiteral("Набор")},      {QStringLiteral("item"), QStringLiteral("Предмет")},
    };
    return labels.value(type, type);
}

// Picks the most specific text available: first a validation code from "errors", then the answer's
// "message", and last the general save failure. An error that is no HTTP failure, or whose body is
// not a JSON object, goes straight to the general text.
QString resolveError(const std::exception_ptr& error)
{
    const HttpFailure* failure = httpFailureOf(error);
    if (failure == nullptr || !failure->answer() || !failure->answer()->body.is_object()) {
        return saveFailed;
    }
    const Json& body = failure->answer()->body;
    const Json& errors = jsonread::member(body, "errors");
    if (errors.is_object()) {
        for (const auto& [field, texts] : errors.items()) {
            // Fields without a non-empty list are passed over. The first usable field settles the
            // result, and only its first entry is read, so further errors are not shown.
            if (!texts.is_array() || texts.empty()) {
                continue;
            }
            const QString code = jsonread::textForm(texts.front());
            if (code == QLatin1String("CHARACTER_VERSION_MISMATCH")) {
                return QStringLiteral("Версия устарела. Перезагрузите персонажа и попробуйте снова.");
            }
            if (code == QLatin1String("CHARACTER_CLASSES_MISMATCH")) {
                return QStringLiteral("Ошибка классов персонажа. Перезагрузите страницу.");
            }
            // A code without a wording of its own is shown as it came, so it is not lost behind
            // the general message.
            return QStringLiteral("Ошибка валидации: ") + code;
        }
    }
    const Json& message = jsonread::member(body, "message");
    if (!message.is_null()) {
        const QString text = jsonread::textForm(message);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return saveFailed;
}

QList<SelectorItem> skillItems(const RulesetDefinitions& catalogue)
{
    QList<SelectorItem> items;
    items.reserve(catalogue.skills.size());
    for (const RulesetSkill& skill : catalogue.skills) {
        items.append(SelectorItem{skill.id, skill.name, skill.attribute});
    }
    return items;
}

QList<SelectorItem> featureItems(const RulesetDefinitions& catalogue)
{
    QList<SelectorItem> items;
    items.reserve(catalogue.features.size());
    for (const RulesetFeature& feature : catalogue.features) {
        items.append(SelectorItem{feature.id, feature.name, feature.description.value_or(QString())});
    }
    return items;
}

QList<PickerEntry> itemPickerEntries(const RulesetDefinitions& catalogue)
{
    QList<PickerEntry> entries;
    entries.reserve(catalogue.items.size());
    for (const RulesetItem& item : catalogue.items) {
        std::optional<QString> badge;
        // The badge shows the damage if there is one, otherwise the armour class. An empty string
        // counts as absent, so such an item gets no badge rather than a blank one.
        if (item.damage && !item.damage->isEmpty()) {
            badge = item.damage;
        } else if (item.armorClass && !item.armorClass->isEmpty()) {
            badge = item.armorClass;
        }
        entries.append(PickerEntry{item.id, item.name, typeLabel(item.type), badge, false});
    }
    return entries;
}

// Known spells stay in the list and are only flagged through the last field of the entry, so rows
// keep the order and positions of the catalogue.
QList<PickerEntry> spellPickerEntries(const RulesetDefinitions& catalogue, const QList<SpellEditEntry>& known)
{
    QSet<qint64> knownIds;
    for (const SpellEditEntry& spell : known) {
        knownIds.insert(spell.id);
    }
    QList<PickerEntry> entries;
    entries.reserve(catalogue.spells.size());
    for (const RulesetSpell& spell : catalogue.spells) {
        // Level 0 has a word of its own in place of a number; a level 3 spell reads "Уровень 3".
        const QString subtitle =
            spell.level == 0 ? QStringLiteral("Заговор") : QStringLiteral("Уровень ") + number(spell.level);
        std::optional<QString> badge;
        if (spell.concentration) {
            badge = QStringLiteral("К");
        }
        entries.append(PickerEntry{spell.id, spell.name, subtitle, badge, knownIds.contains(spell.id)});
    }
    return entries;
}

// Lower-cases the texts once here, so that matching only has to lower-case the query on each
// search.
void SearchIndex::reset(const QList<QPair<QString, QString>>& titlesAndSubtitles)
{
    m_texts.clear();
    m_texts.reserve(titlesAndSubtitles.size());
    for (const auto& [title, subtitle] : titlesAndSubtitles) {
        m_texts.emplace_back(title.toLower(), subtitle.toLower());
    }
}

// Returns positions in the list last given to reset, in ascending order, so they are valid only
// until that list changes. A blank query matches every row; otherwise the trimmed query must occur
// somewhere in the title or the subtitle, ignoring case.
std::vector<int> SearchIndex::matching(const QString& query) const
{
    const QString needle = query.trimmed().toLower();
    std::vector<int> rows;
    rows.reserve(m_texts.size());
    for (int index = 0; index < int(m_texts.size()); ++index) {
        const auto& [title, subtitle] = m_texts[std::size_t(index)];
        if (needle.isEmpty() || title.contains(needle) || subtitle.contains(needle)) {
            rows.push_back(index);
        }
    }
    return rows;
}

} // namespace freeformedit
