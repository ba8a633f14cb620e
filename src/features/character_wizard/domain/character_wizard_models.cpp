/*
 * Reads the wizard's JSON answers into plain value structs and maps step and status keys to
 * Russian labels. CharacterWizardBootstrap::fromJson and CharacterWizardDraft::fromJson are the
 * entry points; they descend through the nested records, using objectRecords for lists. Missing or
 * mistyped containers become empty on the way down, so the nested readers need no checks of their
 * own. The label functions are independent of the readers and work on the keys the draft carries.
 */
#include "features/character_wizard/domain/character_wizard_models.h"

#include "core/json/json_read.h"

#include <QHash>

namespace {

using jsonread::member;

// Gives an empty string for an absent or null value. The key is passed a second time so that the
// strict read knows which one it is handling.
QString text(const Json& object, std::string_view key)
{
    return jsonread::strictTextOr(member(object, key), QString(), key);
}

// Keeps one record per array element: [{"id": 1}, 5] gives two records, the second read from an
// empty object. Dropping the bad element instead would shift the positions of those after it.
template <typename Record> QList<Record> objectRecords(const Json& value)
{
    QList<Record> list;
    if (!value.is_array()) {
        return list;
    }
    list.reserve(qsizetype(value.size()));
    // Both sides of the choice below are const Json objects, so it binds a reference and copies no
    // element.
    static const Json empty = Json::object();
    for (const Json& element : value) {
        list.append(Record::fromJson(element.is_object() ? element : empty));
    }
    return list;
}

} // namespace

WizardRaceOption WizardRaceOption::fromJson(const Json& json)
{
    WizardRaceOption r;
    r.id = jsonread::toInt(member(json, "id"));
    r.name = text(json, "name");
    // Stored in an optional and read without the QString() default that text() supplies.
    r.description = jsonread::strictText(member(json, "description"), "description");
    r.speed = jsonread::toInt(member(json, "speed"));
    r.darkVision = jsonread::flag(member(json, "dark_vision"));
    r.abilityBonuses = jsonread::asStringIntMap(member(json, "ability_bonuses"));
    return r;
}

WizardClassOption WizardClassOption::fromJson(const Json& json)
{
    WizardClassOption c;
    c.id = jsonread::toInt(member(json, "id"));
    c.name = text(json, "name");
    c.description = jsonread::strictText(member(json, "description"), "description");
    c.baseHitDice = jsonread::toInt(member(json, "base_hit_dice"));
    c.baseAbility = text(json, "base_ability");
    c.savingThrows = jsonread::textList(member(json, "saving_throws"));
    return c;
}

WizardAvatarOption WizardAvatarOption::fromJson(const Json& json)
{
    WizardAvatarOption a;
    a.index = jsonread::toInt(member(json, "index"));
    a.url = jsonread::strictText(member(json, "url"), "url");
    return a;
}

CharacterWizardBootstrap CharacterWizardBootstrap::fromJson(const Json& json)
{
    // Without "start" the three lookups below find no arrays, and all lists stay empty.
    const Json& start = member(json, "start");
    CharacterWizardBootstrap b;
    b.races = objectRecords<WizardRaceOption>(member(start, "races"));
    b.classes = objectRecords<WizardClassOption>(member(start, "classes"));
    b.avatars = objectRecords<WizardAvatarOption>(member(start, "avatars"));
    return b;
}

WizardCharacterRace WizardCharacterRace::fromJson(const Json& json)
{
    return WizardCharacterRace{jsonread::toInt(member(json, "id")), text(json, "name")};
}

WizardCharacterClass WizardCharacterClass::fromJson(const Json& json)
{
    // Positional initialization: the values must follow the order in which the struct declares id,
    // name and level.
    return WizardCharacterClass{jsonread::toInt(member(json, "id")), text(json, "name"),
                                jsonread::toInt(member(json, "level"))};
}

WizardCharacterSummary WizardCharacterSummary::fromJson(const Json& json)
{
    WizardCharacterSummary s;
    s.id = jsonread::toInt(member(json, "id"));
    s.name = text(json, "name");
    s.avatar = text(json, "avatar");
    s.status = text(json, "status");
    const Json& race = member(json, "race");
    // The check keeps "no race" apart from a race with empty fields; reading an empty object
    // instead would fill the optional.
    if (race.is_object()) {
        s.race = WizardCharacterRace::fromJson(race);
    }
    s.classes = objectRecords<WizardCharacterClass>(member(json, "classes"));
    return s;
}

WizardStepMeta WizardStepMeta::fromJson(const Json& json)
{
    // Both members are QString, so exchanging the two values would compile and turn the step key
    // into its state.
    return WizardStepMeta{text(json, "id"), text(json, "state")};
}

WizardScreenData WizardScreenData::fromJson(const Json& json)
{
    WizardScreenData s;
    s.type = text(json, "type");
    const Json& data = member(json, "data");
    // {"type": "skills", "data": {"max": 2}} and {"type": "skills", "max": 2} both end with data
    // holding just "max": 2. A "data" that is absent, empty or not an object leads to the second
    // form.
    if (data.is_object() && !data.empty()) {
        s.data = data;
    } else if (json.is_object()) {
        s.data = json;
        // Erased from the copy in s.data; the source object keeps its "type".
        s.data.erase("type");
    }
    return s;
}

CharacterWizardDraft CharacterWizardDraft::fromJson(const Json& json)
{
    CharacterWizardDraft d;
    // asMap supplies an empty object when "character" is absent or mistyped, so the summary is
    // then filled with defaults. The screen is treated the same way.
    d.character = WizardCharacterSummary::fromJson(jsonread::asMap(member(json, "character")));
    d.currentStep = text(json, "current_step");
    d.steps = objectRecords<WizardStepMeta>(member(json, "steps"));
    d.screen = WizardScreenData::fromJson(jsonread::asMap(member(json, "screen")));
    return d;
}

namespace wizardlabels {

// The lookup is case-sensitive, unlike the one in statusLabel: "Skills" is returned as "Skills".
QString stepLabel(const QString& step)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("features"), QStringLiteral("Особенности")},
        {QStringLiteral("skills"), QStringLiteral("Навыки")},
        {QStringLiteral("abilities"), QStringLiteral("Характеристики")},
        {QStringLiteral("spells"), QStringLiteral("Заклинания")},
        {QStringLiteral("inventory"), QStringLiteral("Снаряжение")},
        {QStringLiteral("characteristics"), QStringLiteral("Параметры")},
        {QStringLiteral("languages"), QStringLiteral("Языки")},
        {QStringLiteral("background"), QStringLiteral("Предыстория")},
        {QStringLiteral("completed"), QStringLiteral("Готово")},
    };
    return labels.value(step, step);
}

// Separate from the step table because "completed" is worded for a character here, and "states" is
// accepted beside "abilities" with the same label.
QString statusLabel(const QString& status)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("features"), QStringLiteral("Особенности")},
        {QStringLiteral("skills"), QStringLiteral("Навыки")},
        {QStringLiteral("states"), QStringLiteral("Характеристики")},
        {QStringLiteral("abilities"), QStringLiteral("Характеристики")},
        {QStringLiteral("spells"), QStringLiteral("Заклинания")},
        {QStringLiteral("inventory"), QStringLiteral("Снаряжение")},
        {QStringLiteral("characteristics"), QStringLiteral("Параметры")},
        {QStringLiteral("languages"), QStringLiteral("Языки")},
        {QStringLiteral("background"), QStringLiteral("Предыстория")},
        {QStringLiteral("completed"), QStringLiteral("Готов")},
    };
    // Only the lookup uses the lower-case form. "SKILLS" finds its label, while an unknown "Draft"
    // comes back with its capital letter.
    return labels.value(status.toLower(), status);
}

} // namespace wizardlabels
