/*
 * Turns catalogue JSON into typed rule records, hands out the catalogue in force, and writes parts
 * of it back as JSON for clients. Reading runs through fromJson, which fills the record lists one
 * by one, then checks the references between them, then derives casting for classes that do not
 * state it. The order matters, since the later passes look up abilities and features already
 * stored in the result. Problems raised by the readers here are runtime errors whose text gains a
 * place at each level: the entry, then the file or the demo catalogue. The catalogue in force is
 * shared through one atomic pointer, set by use and read by instance.
 */
#include "rules/dev_rules_catalogue.h"

#include "seed/dev_demo_catalogue.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace devjson;

namespace {

// Linear search that yields null for an unknown id. The pointer leads into the vector itself, so
// it lasts as long as the catalogue that owns the vector.
template <typename Record> const Record* findById(const std::vector<Record>& records, std::int64_t id)
{
    // The record's int is widened to 64 bits for the comparison, so an oversized id is not cut
    // down to a valid one: 4294967297 does not match record 1.
    const auto found = std::find_if(records.begin(), records.end(), [id](const Record& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// Keeps a text that is present but empty apart from one that is absent: the first stays "", the
// second becomes null.
Json optionalText(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// For fields stored as a plain string, where the reader has already folded absent and null into
// "". Writing "" as null restores the absent form on output.
Json textOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

// Reads the catalogue strictly: it is the program's own data (or a file a developer points the
// server at), so a wrong entry stops the start with its place named rather than serving half a
// catalogue. Keys the client's format allows to be absent or null get the client's defaults.
class CatalogueReader {
public:
    // The place names the entry being read, such as "spells[4]", and begins each message from
    // fail.
    explicit CatalogueReader(std::string place)
        : m_place(std::move(place))
    {
    }

    // Being noreturn lets functions with a result end in a call to fail without a return after it.
    // fromFile and instance catch this exception type to put their own prefix in front.
    [[noreturn]] void fail(const std::string& problem) const { throw std::runtime_error(m_place + ": " + problem); }

    // Hands the same reference back, so the check can sit inside a call without copying the entry.
    // The value must outlive the result.
    const Json& object(const Json& value) const
    {
        if (!value.is_object()) {
            fail("not an object");
        }
        return value;
    }

    // Absent, null, empty and non-text values are all refused, so a caller may rely on getting at
    // least one character.
    std::string text(const Json& entry, const char* key) const
    {
        const auto found = entry.find(key);
        if (found == entry.end() || !found->is_string() || found->get<std::string>().empty()) {
            fail(std::string("\"") + key + "\" must be a non-empty text");
        }
        return found->get<std::string>();
    }

    // Absent and null both become "", and a number becomes its text, but a value such as a list or
    // a boolean still fails.
    std::string optionalText(const Json& entry, const char* key) const { return maybeText(entry, key).value_or(""); }

    // Unlike text, this accepts an empty string and returns it as a present value, so a caller's
    // value_or does not replace "".
    std::optional<std::string> maybeText(const Json& entry, const char* key) const
    {
        const auto found = entry.find(key);
        if (found == entry.end() || found->is_null()) {
            return std::nullopt;
        }
        if (found->is_string()) {
            return found->get<std::string>();
        }
        // A number written without quotes ("armor_class": 15) is its text, as the client reads it.
        if (found->is_number()) {
            // dump gives the JSON spelling of the number, so 15 becomes "15".
            return found->dump();
        }
        fail(std::string("\"") + key + "\" must be a text or null");
    }

    // The fallback covers absent and null only. A value that is present but wrong fails even when
    // a fallback is given, so a typing error is not hidden by a default.
    int integer(const Json& entry, const char* key, std::optional<int> fallback = std::nullopt) const
    {
        const auto found = entry.find(key);
        if (found == entry.end() || found->is_null()) {
            if (!fallback) {
                fail(std::string("\"") + key + "\" is missing");
            }
            return *fallback;
        }
        const auto value = jsonInteger(*found);
        // The range is checked before the narrowing below: 3000000000 is reported here, where a
        // bare cast to a 32-bit int could not hold it.
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            fail(std::string("\"") + key + "\" must be a whole number");
        }
        return static_cast<int>(*value);
    }

    // Tells "not given" apart from 0, which integer with a fallback cannot do. A value that is
    // present goes through integer and its strict checks.
    std::optional<int> maybeInteger(const Json& entry, const char* key) const
    {
        const auto found = entry.find(key);
        if (found == entry.end() || found->is_null()) {
            return std::nullopt;
        }
        return integer(entry, key);
    }

    // Lenient on purpose of its callers' data: absent, null, 1 or the text "true" all count as
    // false, and nothing here throws.
    bool flag(const Json& entry, const char* key) const
    {
        const auto found = entry.find(key);
        return found != entry.end() && found->is_boolean() && found->get<bool>();
    }

    // Whole numbers of a list; other elements are left out (a catalogue may name proficiencies by
    // text, which this server's rules do not use).
    std::vector<int> integers(const Json& entry, const char* key) const
    {
        // Order and repeats are kept, and an absent key or a value that is not a list gives an
        // empty result. A number outside the int range is dropped here, whereas integer would stop
        // the load.
        std::vector<int> result;
        const auto found = entry.find(key);
        if (found != entry.end() && found->is_array()) {
            for (const auto& element : *found) {
                if (const auto value = jsonInteger(element); value && *value >= INT32_MIN && *value <= INT32_MAX) {
                    result.push_back(static_cast<int>(*value));
                }
            }
        }
        return result;
    }

    // Stricter than integers about elements: one that is not a text stops the load. An absent key
    // or a value that is not a list still gives an empty result.
    std::vector<std::string> texts(const Json& entry, const char* key) const
    {
        std::vector<std::string> result;
        const auto found = entry.find(key);
        if (found != entry.end() && found->is_array()) {
            for (const auto& element : *found) {
                if (!element.is_string()) {
                    fail(std::string("\"") + key + "\" must hold texts");
                }
                result.push_back(element.get<std::string>());
            }
        }
        return result;
    }

private:
    std::string m_place;
};

const Json& list(const Json& definitions, const char* key)
{
    // Must be static because the function returns a reference; a local array would be gone before
    // the caller could loop over it.
    static const Json empty = Json::array();
    const auto found = definitions.find(key);
    // A missing or null section counts as empty, while any other value that is not a list is an
    // error.
    if (found == definitions.end() || found->is_null()) {
        return empty;
    }
    if (!found->is_array()) {
        throw std::runtime_error(std::string(key) + ": not a list");
    }
    return *found;
}

// Reads every element of a list with `read`, and refuses an id that comes twice: look-ups by id
// would silently find only the first.
template <typename Record, typename Read>
std::vector<Record> records(const Json& definitions, const char* key, Read read)
{
    std::vector<Record> result;
    // Holds the ids of this one list, so the same id may appear in two different sections, for
    // example a spell 7 and an item 7.
    std::set<std::int64_t> ids;
    const Json& elements = list(definitions, key);
    for (std::size_t index = 0; index < elements.size(); ++index) {
        // Indexes count from 0, so the third race is reported as "races[2]".
        const CatalogueReader reader(std::string(key) + "[" + std::to_string(index) + "]");
        Record record = read(reader, reader.object(elements[index]));
        // Ability records carry no id and are found by key, so for them this block is left out at
        // compile time.
        if constexpr (requires { record.id; }) {
            if (record.id < 1) {
                reader.fail("\"id\" must be at least 1");
            }
            // insert reports false in second when the id is already in the set, which makes one
            // call both the test and the entry.
            if (!ids.insert(record.id).second) {
                reader.fail("id " + std::to_string(record.id) + " comes twice");
            }
        }
        // Each element gives exactly one record or an exception, so positions in the result match
        // those in the JSON. The later checks in fromJson rely on that when they name an entry by
        // its index.
        result.push_back(std::move(record));
    }
    return result;
}

// The ability parameter is an output: it is written only when "spellcasting" is present and stays
// as the caller left it for a class without casting. Ability and progression are both required
// once the object exists.
DevCasterKind casterKind(const CatalogueReader& reader, const Json& entry, std::string& ability)
{
    const auto found = entry.find("spellcasting");
    if (found == entry.end() || found->is_null()) {
        return DevCasterKind::None;
    }
    const Json& spellcasting = reader.object(*found);
    ability = reader.text(spellcasting, "ability");
    const std::string progression = reader.text(spellcasting, "progression");
    if (progression == "full") {
        return DevCasterKind::Full;
    }
    if (progression == "half") {
        return DevCasterKind::Half;
    }
    reader.fail("\"spellcasting\" \"progression\" must be \"full\" or \"half\"");
}

// The catalogue given to DevRulesCatalogue::use; null means the demo catalogue.
std::atomic<const DevRulesCatalogue*> activeCatalogue{nullptr};

// Proficiencies named by text, as catalogues converted from the SRD write them, in that file's
// numbering of kinds: weapons 1 simple, 2 martial; armour 1 light, 2 medium, 3 heavy, 4 shield.
const std::map<std::string, std::vector<int>>& textProficiencies()
{
    // One shared map has to be returned by reference, because proficiencyKinds calls this function
    // twice and compares an iterator from one call with end() from the other.
    static const std::map<std::string, std::vector<int>> kinds = {
        {"simple-weapons", {1}}, {"martial-weapons", {2}}, {"light-armor", {1}}, {"medium-armor", {2}},
        {"heavy-armor", {3}},    {"all-armor", {1, 2, 3}}, {"shields", {4}}};
    return kinds;
}

// Merges numbers and known names from one list and skips names the map lacks. For example [2,
// "all-armor", "shields"] starts as 2, gains 1, 2, 3 and then 4, and ends as 1, 2, 3, 4.
std::vector<int> proficiencyKinds(const CatalogueReader& reader, const Json& masterOf, const char* key)
{
    std::vector<int> kinds = reader.integers(masterOf, key);
    const auto found = masterOf.find(key);
    if (found != masterOf.end() && found->is_array()) {
        for (const auto& element : *found) {
            if (!element.is_string()) {
                continue;
            }
            const auto known = textProficiencies().find(element.get<std::string>());
            if (known != textProficiencies().end()) {
                kinds.insert(kinds.end(), known->second.begin(), known->second.end());
            }
        }
    }
    // unique removes only neighbouring repeats, so the sort has to come first.
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
}

} // namespace

// The reference stays usable after a later switch, since use keeps the catalogues it was given. A
// caller holding it goes on seeing the old rules, so code that needs one consistent set should
// fetch it once.
const DevRulesCatalogue& DevRulesCatalogue::instance()
{
    // The pointer is loaded once and then used, so a concurrent use cannot set it to null between
    // the test and the dereference.
    if (const auto* active = activeCatalogue.load()) {
        return *active;
    }
    // Built on the first call that finds no active catalogue, and by one thread only, as the
    // language guarantees for local statics. If building throws, the static stays unset and the
    // next such call tries again.
    static const DevRulesCatalogue catalogue = [] {
        // The last argument turns parse exceptions off; bad input comes back as a discarded value,
        // tested below.
        const Json parsed = Json::parse(devDemoCatalogueJson(), nullptr, false);
        if (parsed.is_discarded()) {
            throw std::runtime_error("demo catalogue: not valid JSON");
        }
        try {
            return fromJson(parsed);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(std::string("demo catalogue: ") + error.what());
        }
    }();
    return catalogue;
}

// Passing no catalogue returns to the demo one. Passing one transfers it into storage that lives
// until the program ends.
void DevRulesCatalogue::use(std::optional<DevRulesCatalogue> catalogue)
{
    static std::mutex mutex;
    // Earlier catalogues are never removed, because references and record pointers taken from them
    // may still be in use. Each call with a catalogue therefore adds its full size to memory.
    static std::list<std::unique_ptr<const DevRulesCatalogue>> kept;
    if (!catalogue) {
        // Only the atomic pointer changes on this path, so the lock that guards the list is not
        // needed.
        activeCatalogue = nullptr;
        return;
    }
    const std::lock_guard guard(mutex);
    kept.push_back(std::make_unique<const DevRulesCatalogue>(std::move(*catalogue)));
    // Published after the object is complete and stored, so a reader that sees the pointer sees a
    // finished catalogue.
    activeCatalogue = kept.back().get();
}

// Only loads and returns a catalogue; it takes effect when the result is passed to use.
DevRulesCatalogue DevRulesCatalogue::fromFile(const std::filesystem::path& file)
{
    // Binary mode hands the bytes to the parser unchanged, without newline translation on Windows.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("catalogue " + file.string() + ": cannot be read");
    }
    const Json parsed = Json::parse(stream, nullptr, false);
    if (parsed.is_discarded()) {
        throw std::runtime_error("catalogue " + file.string() + ": not valid JSON");
    }
    try {
        // A message grows from the inside out, as in: catalogue rules.json: races[2]: "name" must
        // be a non-empty text.
        return fromJson(parsed);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("catalogue " + file.string() + ": " + error.what());
    }
}

DevRulesCatalogue DevRulesCatalogue::fromJson(const Json& catalogue)
{
    if (!catalogue.is_object()) {
        throw std::runtime_error("not a JSON object");
    }
    // Checked before the rest, so the code below can assume the layout of version 1.
    if (jsonIntegerMember(catalogue, "schema_version") != 1) {
        throw std::runtime_error("\"schema_version\" must be 1");
    }
    DevRulesCatalogue result;
    const CatalogueReader rulesetReader("ruleset");
    const auto rulesetFound = catalogue.find("ruleset");
    // A missing ruleset becomes a null value, which the object check below refuses with the same
    // message as one of the wrong type.
    const Json ruleset = rulesetFound != catalogue.end() ? *rulesetFound : Json();
    rulesetReader.object(ruleset);
    result.m_id = rulesetReader.integer(ruleset, "id", 0);
    result.m_slug = rulesetReader.text(ruleset, "slug");
    result.m_name = rulesetReader.text(ruleset, "name");
    result.m_version = rulesetReader.text(ruleset, "version");
    result.m_contentVersion = rulesetReader.integer(ruleset, "content_version", 0);

    const auto definitionsFound = catalogue.find("definitions");
    // Without a definitions object each list comes out empty and the load still succeeds, because
    // the checks below then have nothing to visit.
    const Json definitions =
        definitionsFound != catalogue.end() && definitionsFound->is_object() ? *definitionsFound : Json::object();

    // The abbreviation falls back to the key, so an ability "STR" without one is shown as "STR".
    result.m_abilities = records<DevAbility>(definitions, "attributes", [](const auto& reader, const Json& entry) {
        DevAbility ability{reader.text(entry, "key"), reader.text(entry, "name"), ""};
        ability.abbreviation = reader.maybeText(entry, "abbreviation").value_or(ability.key);
        return ability;
    });
    result.m_races = records<DevRace>(definitions, "races", [](const auto& reader, const Json& entry) {
        DevRace race;
        race.id = reader.integer(entry, "id");
        race.name = reader.text(entry, "name");
        race.description = reader.optionalText(entry, "description");
        race.speed = reader.integer(entry, "speed", 30);
        // The format allows a bare "true" for darkvision; 60 feet is its usual reach.
        race.darkVision = entry.contains("dark_vision") && entry["dark_vision"] == true
                              ? 60
                              : reader.integer(entry, "dark_vision", 0);
        // contains has to come first: on a const object the library's operator[] must not be given
        // a key that is absent. The bonuses are kept as raw JSON, with their keys and values not
        // checked here.
        if (entry.contains("ability_bonuses") && entry["ability_bonuses"].is_object()) {
            race.abilityBonuses = entry["ability_bonuses"];
        }
        race.skillsCount = reader.integer(entry, "skills_count", 0);
        race.selectSkillsFrom = reader.integers(entry, "select_skills_from");
        // The ids are only collected here; features are read further down, so whether they exist
        // is checked after all lists are filled.
        race.traits = reader.integers(entry, "traits");
        return race;
    });
    result.m_classes = records<DevClass>(definitions, "classes", [](const auto& reader, const Json& entry) {
        DevClass characterClass;
        characterClass.id = reader.integer(entry, "id");
        characterClass.name = reader.text(entry, "name");
        characterClass.description = reader.optionalText(entry, "description");
        // Required, with no fallback: the 8 in the record's declaration does not stand in for a
        // missing value.
        characterClass.hitDie = reader.integer(entry, "base_hit_dice");
        if (characterClass.hitDie < 1) {
            reader.fail("\"base_hit_dice\" must be at least 1");
        }
        characterClass.baseAbility = reader.text(entry, "base_ability");
        characterClass.savingThrows = reader.texts(entry, "saving_throws");
        // Fills spellAbility through the reference. An empty spellAbility afterwards means the
        // class has no stated casting, which the last pass may still change.
        characterClass.caster = casterKind(reader, entry, characterClass.spellAbility);
        // An empty object stands in when "master_of" is absent, so both calls below give empty
        // lists instead of needing their own test.
        const Json masterOf =
            entry.contains("master_of") && entry["master_of"].is_object() ? entry["master_of"] : Json::object();
        characterClass.armor = proficiencyKinds(reader, masterOf, "armor");
        characterClass.weapons = proficiencyKinds(reader, masterOf, "weapons");
        // An absent count is read as 0, replacing the record's own default of 2.
        characterClass.skillsCount = reader.integer(entry, "skills_count", 0);
        characterClass.selectSkillsFrom = reader.integers(entry, "select_skills_from");
        characterClass.startingFeatures = reader.integers(entry, "starting_features");
        // Choices are optional, but each element of the list must be an object with a group name.
        // Options that are not whole numbers are dropped by integers.
        const auto choices = entry.find("feature_choices");
        if (choices != entry.end() && choices->is_array()) {
            for (const auto& choice : *choices) {
                reader.object(choice);
                characterClass.featureChoices.push_back(
                    {reader.text(choice, "group"), reader.integers(choice, "options")});
            }
        }
        return characterClass;
    });
    result.m_skills = records<DevSkill>(definitions, "skills", [](const auto& reader, const Json& entry) {
        return DevSkill{reader.integer(entry, "id"), reader.text(entry, "name"), reader.text(entry, "attribute")};
    });
    result.m_features = records<DevFeature>(definitions, "features", [](const auto& reader, const Json& entry) {
        return DevFeature{reader.integer(entry, "id"), reader.text(entry, "name"),
                          reader.optionalText(entry, "description")};
    });
    result.m_spells = records<DevSpell>(definitions, "spells", [](const auto& reader, const Json& entry) {
        DevSpell spell;
        spell.id = reader.integer(entry, "id");
        spell.name = reader.text(entry, "name");
        spell.level = reader.integer(entry, "level", 0);
        spell.description = reader.optionalText(entry, "description");
        spell.components = reader.texts(entry, "components");
        spell.requiredComponents = reader.maybeText(entry, "required_components");
        // No distance and a distance of 0 stay different values, and spellJson writes the first as
        // null.
        spell.distance = reader.maybeInteger(entry, "distance");
        spell.duration = reader.optionalText(entry, "duration");
        spell.concentration = reader.flag(entry, "concentration");
        spell.castingTime = reader.optionalText(entry, "casting_time");
        return spell;
    });
    result.m_items = records<DevItem>(definitions, "items", [](const auto& reader, const Json& entry) {
        DevItem item;
        item.id = reader.integer(entry, "id");
        item.name = reader.text(entry, "name");
        item.description = reader.optionalText(entry, "description");
        item.type = reader.text(entry, "type");
        item.subtype = reader.maybeInteger(entry, "subtype");
        item.damage = reader.maybeText(entry, "damage");
        item.armorClass = reader.maybeText(entry, "armor_class");
        // damage_type, finesse, ranged and ammunition are read from this nested object, while
        // damage and armor_class come from the item itself.
        const Json properties =
            entry.contains("properties") && entry["properties"].is_object() ? entry["properties"] : Json::object();
        item.damageType = reader.maybeText(properties, "damage_type");
        item.finesse = reader.flag(properties, "finesse");
        // A weapon that shoots ammunition is a ranged one, in catalogues that do not say "ranged".
        item.ranged = reader.flag(properties, "ranged") || reader.flag(properties, "ammunition");
        // Read directly as a double because weights may be fractions, which integer would refuse.
        // Absent or null leaves the record's 0.
        const auto weight = entry.find("weight");
        if (weight != entry.end() && !weight->is_null()) {
            if (!weight->is_number()) {
                reader.fail("\"weight\" must be a number");
            }
            item.weight = weight->get<double>();
        }
        return item;
    });
    result.m_languages = records<DevLanguage>(definitions, "languages", [](const auto& reader, const Json& entry) {
        return DevLanguage{reader.integer(entry, "id"), reader.text(entry, "name")};
    });
    result.m_alignments = records<DevAlignment>(definitions, "alignments", [](const auto& reader, const Json& entry) {
        return DevAlignment{reader.integer(entry, "id"), reader.text(entry, "name"), reader.text(entry, "short_name")};
    });

    // The rules look skills and saving throws up by ability key: a key that names no ability
    // would drop rows from every sheet.
    const auto knownAbility = [&result](const std::string& key) { return result.ability(key) != nullptr; };
    // Runs after the lists are complete, since "skills" and "attributes" are separate sections and
    // a skill only holds the ability's key.
    for (std::size_t index = 0; index < result.m_skills.size(); ++index) {
        if (!knownAbility(result.m_skills[index].ability)) {
            CatalogueReader("skills[" + std::to_string(index) + "]").fail("\"attribute\" names no attribute");
        }
    }
    for (std::size_t index = 0; index < result.m_classes.size(); ++index) {
        const auto& characterClass = result.m_classes[index];
        const CatalogueReader reader("classes[" + std::to_string(index) + "]");
        for (const auto& key : characterClass.savingThrows) {
            if (!knownAbility(key)) {
                reader.fail("\"saving_throws\" names no attribute: " + key);
            }
        }
        // An empty key is the normal case of a class without casting and must not be reported.
        if (!characterClass.spellAbility.empty() && !knownAbility(characterClass.spellAbility)) {
            reader.fail("\"spellcasting\" \"ability\" names no attribute");
        }
        // The creation wizard offers these features; an id that names none would offer nothing.
        std::vector<int> offered = characterClass.startingFeatures;
        // Options of the choice groups join the starting features, so one loop checks both kinds
        // of id.
        for (const auto& choice : characterClass.featureChoices) {
            offered.insert(offered.end(), choice.options.begin(), choice.options.end());
        }
        for (const int id : offered) {
            if (!result.feature(id)) {
                reader.fail("the creation features name no feature: " + std::to_string(id));
            }
        }
    }
    for (std::size_t index = 0; index < result.m_races.size(); ++index) {
        for (const int id : result.m_races[index].traits) {
            if (!result.feature(id)) {
                CatalogueReader("races[" + std::to_string(index) + "]")
                    .fail("\"traits\" name no feature: " + std::to_string(id));
            }
        }
    }

    // A catalogue without "spellcasting" (the SRD file) names a caster's rule as a feature
    // "Spellcasting: <class name>"; a class whose casting only begins at 2nd level is a half caster.
    // The class's base ability is its casting ability then.
    for (auto& characterClass : result.m_classes) {
        // Casting stated in the catalogue takes precedence; only classes still marked None are
        // examined.
        if (characterClass.caster != DevCasterKind::None) {
            continue;
        }
        // The match is exact, including case and the space: a class named "Wizard" needs a feature
        // named "Spellcasting: Wizard".
        const std::string name = "Spellcasting: " + characterClass.name;
        const auto feature = std::find_if(result.m_features.begin(), result.m_features.end(),
                                          [&name](const DevFeature& f) { return f.name == name; });
        // base_ability has not been checked against the abilities before this point, so it is
        // checked here. If it names none, the class stays without casting and the load goes on.
        if (feature != result.m_features.end() && result.ability(characterClass.baseAbility)) {
            characterClass.caster =
                feature->description.find("2nd level") != std::string::npos ? DevCasterKind::Half : DevCasterKind::Full;
            characterClass.spellAbility = characterClass.baseAbility;
        }
    }

    // Optional and copied as it stands; a value that is not an object leaves the member at its
    // initial value.
    const auto labels = catalogue.find("component_labels");
    if (labels != catalogue.end() && labels->is_object()) {
        result.m_componentLabels = *labels;
    }
    return result;
}

// Compares keys exactly, so "str" does not find "STR". fromJson uses this on the half-built
// result, which works once the abilities are stored.
const DevAbility* DevRulesCatalogue::ability(const std::string& key) const
{
    const auto found = std::find_if(m_abilities.begin(), m_abilities.end(),
                                    [&key](const DevAbility& ability) { return ability.key == key; });
    return found == m_abilities.end() ? nullptr : &*found;
}

// This and the look-ups by id below return null when no record matches, so the result must be
// tested before use.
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

// Shared by rulesetsJson and definitionsJson, so both describe the ruleset with the same values.
Json DevRulesCatalogue::descriptorJson() const
{
    return Json{{"id", m_id},
                {"slug", m_slug},
                {"name", m_name},
                {"version", m_version},
                {"content_version", m_contentVersion}};
}

Json DevRulesCatalogue::rulesetsJson() const
{
    Json ruleset = descriptorJson();
    // The list holds just the catalogue this object represents, so its entry is marked active
    // without a comparison.
    ruleset["is_active"] = true;
    return Json{{"rulesets", Json::array({ruleset})}};
}

// The full form of a spell: it adds components, required components and casting time to what
// definitionsJson lists. An empty description or duration stays "" here, while definitionsJson
// writes null.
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
    return m_componentLabels;
}

// Writes a reduced view, not a copy of the source: languages, alignments, race traits, creation
// features, casting data and component labels are left out. Feeding the result back to fromJson
// would lose them.
Json DevRulesCatalogue::definitionsJson() const
{
    // Starting from an explicit array makes an empty section come out as [] and not as null.
    Json attributes = Json::array();
    for (const auto& ability : m_abilities) {
        attributes.push_back({{"key", ability.key}, {"name", ability.name}});
    }
    Json races = Json::array();
    for (const auto& race : m_races) {
        // Darkvision is a number here whatever the source held; a bare true comes out as 60.
        races.push_back({{"id", race.id},
                         {"name", race.name},
                         {"description", textOrNull(race.description)},
                         {"speed", race.speed},
                         {"dark_vision", race.darkVision},
                         {"ability_bonuses", race.abilityBonuses},
                         {"skills_count", race.skillsCount},
                         {"select_skills_from", race.selectSkillsFrom}});
    }
    Json classes = Json::array();
    for (const auto& characterClass : m_classes) {
        // Proficiencies leave as sorted numbers even if the source named them, so ["all-armor"] is
        // written as [1, 2, 3].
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
        skills.push_back({{"id", skill.id}, {"name", skill.name}, {"attribute", skill.ability}});
    }
    Json features = Json::array();
    for (const auto& feature : m_features) {
        features.push_back(
            {{"id", feature.id}, {"name", feature.name}, {"description", textOrNull(feature.description)}});
    }
    Json spells = Json::array();
    for (const auto& spell : m_spells) {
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
        // Rebuilt from the record, so other source properties do not appear and false flags are
        // omitted. A source with "ammunition" true and "finesse" false gives only "ranged": true.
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
        // "requirements" is written as an empty object for each item, since the record has no
        // field for it.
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
