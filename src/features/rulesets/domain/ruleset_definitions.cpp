/*
 * Turns the parsed JSON of a definitions answer into ruleset records. The whole-answer reader
 * checks the schema version, reads the descriptor, then hands each array under "definitions" to
 * one shared list reader, which calls the record type's own fromJson() on every element. Those
 * functions pick a small helper per field, and the helper chosen decides whether a bad value is
 * defaulted or refused. Failures are thrown and nothing here catches them, so one refused field
 * ends the whole read.
 */
#include "features/rulesets/domain/ruleset_definitions.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

namespace {

const Json& emptyObject()
{
    // Static because callers keep the reference: objectOrEmpty() passes it on and each fromJson()
    // reads through it until it returns. A plain local would leave them with a dangling reference.
    static const Json value = Json::object();
    return value;
}

// The value itself when it is an object, else an empty object; no copy either way, since a
// catalogue holds thousands of records.
const Json& objectOrEmpty(const Json& value)
{
    return value.is_object() ? value : emptyObject();
}

const Json& at(const Json& object, std::string_view key)
{
    return jsonread::member(object, key);
}

// Null becomes the empty string here, which is what lets requiredString() treat a null field as
// missing.
QString textFormOrEmpty(const Json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    return value.is_null() ? QString() : jsonread::textForm(value);
}

QString requiredString(const Json& object, std::string_view key)
{
    QString text = textFormOrEmpty(at(object, key));
    // Emptiness is tested on the converted text without trimming, so a name of one blank passes
    // while "" and null are refused.
    if (text.isEmpty()) {
        throw FormatFailure(QStringLiteral("Missing ruleset field: ") +
                            QString::fromUtf8(key.data(), qsizetype(key.size())));
    }
    return text;
}

// Stricter than requiredString(): a number in "name" is taken as its text, but the same number in
// "description" fails the read.
std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    return jsonread::strictText(at(object, key), key);
}

qint64 toInt(const Json& object, std::string_view key)
{
    return jsonread::toInt(at(object, key));
}

std::optional<qint64> optionalInt(const Json& object, std::string_view key)
{
    const Json& value = at(object, key);
    // Null has to be caught before the conversion, whose fallback is 0; otherwise an absent spell
    // distance would look like a distance of 0.
    if (value.is_null()) {
        return std::nullopt;
    }
    return jsonread::toInt(value);
}

// Null is absent; a number is its value; any other value must be the text of a number, or the whole
// catalogue is refused.
std::optional<double> toDoubleOrNull(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    const QString text = jsonread::textForm(value);
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // Unlike the integers there is no fallback to 0: "2.5" gives 2.5, but "2.5 lb" or an empty
    // text throws.
    if (!ok) {
        throw FormatFailure(QStringLiteral("Invalid double: ") + text);
    }
    return number;
}

// Returns by value, unlike objectOrEmpty(), so that a record owns its map and can outlive the
// parsed document.
Json copiedMap(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

QList<qint64> intList(const Json& value)
{
    QList<qint64> list;
    if (!value.is_array()) {
        return list;
    }
    list.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        // An unreadable element becomes 0 and is not dropped, so the list is as long as the array:
        // [3, "7", "x"] gives 3, 7, 0.
        list.append(jsonread::toInt(element));
    }
    return list;
}

QStringList textList(const Json& value)
{
    QStringList list;
    if (!value.is_array()) {
        return list;
    }
    list.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        list.append(jsonread::textForm(element));
    }
    return list;
}

// Keeps the order of the array and any duplicates. A value that is not an array gives an empty
// list, whereas a bad element inside an array throws.
template <typename Record> QList<Record> recordList(const Json& definitions, std::string_view key)
{
    QList<Record> list;
    const Json& array = at(definitions, key);
    if (!array.is_array()) {
        return list;
    }
    list.reserve(qsizetype(array.size()));
    for (const Json& element : array) {
        list.append(Record::fromJson(objectOrEmpty(element)));
    }
    return list;
}

} // namespace

RulesetDescriptor RulesetDescriptor::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetDescriptor d;
    d.id = toInt(o, "id");
    d.slug = requiredString(o, "slug");
    d.name = requiredString(o, "name");
    d.version = requiredString(o, "version");
    d.contentVersion = toInt(o, "content_version");
    return d;
}

RulesetAttribute RulesetAttribute::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetAttribute a;
    a.key = requiredString(o, "key");
    a.name = requiredString(o, "name");
    return a;
}

RulesetRace RulesetRace::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetRace r;
    r.id = toInt(o, "id");
    r.name = requiredString(o, "name");
    r.description = optionalText(o, "description");
    r.speed = toInt(o, "speed");
    const Json& darkVision = at(o, "dark_vision");
    // is_boolean() must come first, since get<bool>() throws on any other type. A plain 60 takes
    // the else branch and is stored as the distance; false goes there too and ends as 0, so
    // hasDarkVision() is false.
    if (darkVision.is_boolean() && darkVision.get<bool>()) {
        r.darkVisionWithoutDistance = true;
    } else {
        r.darkVision = jsonread::toInt(darkVision);
    }
    r.abilityBonuses = copiedMap(at(o, "ability_bonuses"));
    r.skillsCount = toInt(o, "skills_count");
    r.selectSkillsFrom = intList(at(o, "select_skills_from"));
    return r;
}

RulesetClass RulesetClass::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetClass c;
    c.id = toInt(o, "id");
    c.name = requiredString(o, "name");
    c.description = optionalText(o, "description");
    c.baseHitDice = toInt(o, "base_hit_dice");
    c.baseAbility = requiredString(o, "base_ability");
    c.skillsCount = toInt(o, "skills_count");
    c.selectSkillsFrom = intList(at(o, "select_skills_from"));
    c.savingThrows = textList(at(o, "saving_throws"));
    c.masterOf = copiedMap(at(o, "master_of"));
    return c;
}

RulesetSkill RulesetSkill::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetSkill s;
    s.id = toInt(o, "id");
    s.name = requiredString(o, "name");
    s.attribute = requiredString(o, "attribute");
    return s;
}

RulesetFeature RulesetFeature::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetFeature f;
    f.id = toInt(o, "id");
    f.name = requiredString(o, "name");
    f.description = optionalText(o, "description");
    return f;
}

RulesetSpell RulesetSpell::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetSpell s;
    s.id = toInt(o, "id");
    s.name = requiredString(o, "name");
    s.level = toInt(o, "level");
    s.description = optionalText(o, "description");
    s.concentration = jsonread::flag(at(o, "concentration"));
    s.duration = optionalText(o, "duration");
    s.distance = optionalInt(o, "distance");
    return s;
}

RulesetItem RulesetItem::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    RulesetItem i;
    i.id = toInt(o, "id");
    i.name = requiredString(o, "name");
    i.description = optionalText(o, "description");
    i.type = requiredString(o, "type");
    i.subtype = optionalInt(o, "subtype");
    i.damage = optionalText(o, "damage");
    const Json& armorClass = at(o, "armor_class");
    // Without this test a null would be stored as an empty text, and the optional would no longer
    // tell "no armor class" from a given one. optionalText() does not fit here because it refuses
    // numbers.
    if (!armorClass.is_null()) {
        i.armorClass = textFormOrEmpty(armorClass);
    }
    i.properties = copiedMap(at(o, "properties"));
    i.requirements = copiedMap(at(o, "requirements"));
    i.weight = toDoubleOrNull(at(o, "weight"));
    return i;
}

RulesetDefinitions RulesetDefinitions::fromJson(const Json& json)
{
    const Json& o = objectOrEmpty(json);
    const qint64 version = toInt(o, "schema_version");
    // Checked before any record is read, so an answer with another layout is reported by its
    // version and not by some missing field. An unreadable version counts as 0 and is refused; the
    // text "1" is accepted.
    if (version != schemaVersion) {
        throw FormatFailure(QStringLiteral("Unsupported ruleset schema version: ") + QString::number(version));
    }
    const Json& definitions = objectOrEmpty(at(o, "definitions"));
    RulesetDefinitions d;
    // If "ruleset" is not an object, its id falls back to 0 and the read fails on "slug", before
    // any list is built.
    d.ruleset = RulesetDescriptor::fromJson(at(o, "ruleset"));
    d.attributes = recordList<RulesetAttribute>(definitions, "attributes");
    d.races = recordList<RulesetRace>(definitions, "races");
    d.classes = recordList<RulesetClass>(definitions, "classes");
    d.skills = recordList<RulesetSkill>(definitions, "skills");
    d.features = recordList<RulesetFeature>(definitions, "features");
    d.spells = recordList<RulesetSpell>(definitions, "spells");
    d.items = recordList<RulesetItem>(definitions, "items");
    return d;
}
