/*
 * Checks the rules catalogue at three points: the copy built into the program, the definitions a
 * running server sends, and the reader that turns JSON into a catalogue.
 * DevRulesCatalogue::instance() supplies the built-in data, which is compared with its source
 * file, with the sample characters and with the HTTP reply. DevRulesCatalogue::fromJson() is
 * tested apart from it, on a large shared file and on a tiny catalogue made by minimalCatalogue().
 * The refusal tests damage that tiny catalogue in one place and expect a std::runtime_error that
 * names the entry.
 */
#include "devserver_fixture.h"

#include "rules/dev_rules_catalogue.h"
#include "seed/dev_demo_catalogue.h"
#include "seed/dev_demo_seeder.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <fstream>

// The rules catalogue is data the server loads: the demo catalogue compiled into the program, read
// by the same reader as any file in the catalogue format the client downloads.
class DevServerCatalogueTest : public QObject {
    Q_OBJECT

    // The folder of this source file, wherever the test runs from. The compiler may name the file
    // relative to the build folder, the parent of the folder of the test programs.
    static std::filesystem::path sourceFolder()
    {
        // The program's own folder is known only once the QCoreApplication exists, so this must be
        // called from a running test and not while static objects are initialised.
        const std::filesystem::path buildFolder =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path();
        // Joining with an absolute path yields that path alone, so both forms of __FILE__ work.
        // With the build folder /p/build, "../tests/devserver/x.cpp" becomes /p/tests/devserver.
        // The ".." is resolved in the text only, without access to the disk.
        return (buildFolder / __FILE__).lexically_normal().parent_path();
    }

    // The project's shared data folder ("shared/data" beside the project, or above it).
    static std::optional<std::filesystem::path> sharedFile(const char* name)
    {
        // Climbs from the source folder towards the root and returns the nearest match. The loop
        // ends when only the root is left, so the root itself is not searched.
        for (auto folder = sourceFolder(); folder.has_relative_path(); folder = folder.parent_path()) {
            const auto candidate = folder / "shared" / "data" / name;
            if (std::filesystem::is_regular_file(candidate)) {
                return candidate;
            }
        }
        // A missing file is a normal result, not an error; the caller skips its test in that case.
        return std::nullopt;
    }

    // Holds a single entry in each list, so the refusal rows can address it as index 0. The class
    // and the skill refer to the attribute "STR", which therefore has to stay in the list.
    // Features, languages, a speed and an abbreviation are left out on purpose, since other tests
    // rely on their absence. Json::array keeps a list with one object from being read as something
    // else.
    static Json minimalCatalogue()
    {
        return Json{{"schema_version", 1},
                    {"ruleset", {{"id", 3}, {"slug", "mini"}, {"name", "Мини"}, {"version", "1"}}},
                    {"definitions",
                     {{"attributes", Json::array({{{"key", "STR"}, {"name", "Сила"}}})},
                      {"races", Json::array({{{"id", 1}, {"name", "Человек"}}})},
                      {"classes", Json::array({{{"id", 1},
                                                {"name", "Воин"},
                                                {"base_hit_dice", 10},
                                                {"base_ability", "STR"},
                                                {"saving_throws", {"STR"}}}})},
                      {"skills", Json::array({{{"id", 1}, {"name", "Атлетика"}, {"attribute", "STR"}}})},
                      {"spells", Json::array({{{"id", 1}, {"name", "Свет"}, {"level", 0}}})},
                      {"items", Json::array({{{"id", 1}, {"name", "Кинжал"}, {"type", "weapon"}, {"weight", 1}}})}}}};
    }

private Q_SLOTS:
    void embeddedCatalogueIsTheFileOfTheSources()
    {
        // The program carries the file's text unchanged (the build embeds it byte for byte).
        const auto file =
            sourceFolder().parent_path().parent_path() / "devserver" / "src" / "seed" / "demo_catalogue.json";
        // Binary mode stops the platform from converting line ends, which would make the
        // comparison with the embedded bytes fail.
        std::ifstream stream(file, std::ios::binary);
        QVERIFY2(stream, file.string().c_str());
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // QVERIFY reports just the expression when it fails, so a difference does not print two
        // whole catalogues.
        QVERIFY(devDemoCatalogueJson() == text);

        const auto& catalogue = DevRulesCatalogue::instance();
        QCOMPARE(catalogue.slug(), std::string("emberhall-demo"));
        QCOMPARE(catalogue.abilities().size(), std::size_t(6));
        QCOMPARE(catalogue.skills().size(), std::size_t(18));
        QVERIFY(catalogue.classes().size() >= 9);
        QCOMPARE(catalogue.ability("WIS")->abbreviation, std::string("МУД"));
        // The argument is the id in the catalogue, not a position in the list: the druid has id 9
        // and stands at index 8 of the definitions answer. The result is a pointer, so it is
        // checked before use.
        const auto* druid = catalogue.characterClass(9);
        QVERIFY(druid);
        QCOMPARE(druid->caster, DevCasterKind::Full);
        QCOMPARE(druid->spellAbility, std::string("WIS"));
        const auto* greataxe = catalogue.item(12);
        QVERIFY(greataxe);
        // The damage type is optional. The empty fallback turns a missing one into a failed
        // comparison instead of an exception.
        QCOMPARE(greataxe->damageType.value_or(""), std::string("рубящий"));
        QCOMPARE(catalogue.componentLabels()["V"].get<std::string>(), std::string("Вербальный"));
    }

    // Every catalogue id a sample character holds resolves, so no sheet loses a row or a name.
    void sampleCharactersUseOnlyCatalogueEntries_data()
    {
        QTest::addColumn<int>("sample");
        // One row per sample makes a failure name the character, and a sample added within
        // sampleCount is covered without a change here.
        for (int sample = 0; sample < DevDemoSeeder::sampleCount; ++sample) {
            QTest::addRow("sample %d", sample) << sample;
        }
    }
    void sampleCharactersUseOnlyCatalogueEntries()
    {
        QFETCH(int, sample);
        const auto& catalogue = DevRulesCatalogue::instance();
        const Json state = DevDemoSeeder::sampleState(sample);
        QVERIFY(catalogue.race(state["race_id"].get<int>()));
        QVERIFY(catalogue.alignment(state["alignment_id"].get<int>()));
        for (const auto& entry : state["classes"]) {
            QVERIFY(catalogue.characterClass(entry["class_id"].get<int>()));
        }
        // Takes the key of an id list and a lookup function. A failing QVERIFY2 returns from this
        // lambda only, so the remaining lists are still checked after it. The message joins key
        // and id, for example "spell_ids 12".
        const auto check = [&](const char* key, auto find) {
            for (const auto& id : state[key]) {
                QVERIFY2(find(id.get<int>()), (std::string(key) + " " + id.dump()).c_str());
            }
        };
        check("skill_ids", [&](int id) { return catalogue.skill(id) != nullptr; });
        check("feature_ids", [&](int id) { return catalogue.feature(id) != nullptr; });
        check("spell_ids", [&](int id) { return catalogue.spell(id) != nullptr; });
        check("language_ids", [&](int id) { return catalogue.language(id) != nullptr; });
        for (const auto& entry : state["inventory"]) {
            // Only entries with the source "base" are looked up by "item_id" in the catalogue;
            // entries from another source are passed over.
            if (entry["source"] == "base") {
                QVERIFY2(catalogue.item(entry["item_id"].get<int>()), entry.dump().c_str());
            }
        }
    }

    void definitionsAnswerIsTheLoadedCatalogue()
    {
        DevServerFixture fixture;
        // The rulesets endpoints refuse requests without a valid token, so an account is needed
        // even for reading data that belongs to no user.
        const auto session = fixture.registerUser("catalogue@example.com");
        const auto reply = fixture.get("/api/rulesets/emberhall-demo/definitions", session.token);
        QCOMPARE(reply.status, 200);
        const auto& catalogue = DevRulesCatalogue::instance();
        const Json& definitions = reply.body["definitions"];
        JSON_COMPARE(reply.body["ruleset"], Json({{"id", 1},
                                                  {"slug", "emberhall-demo"},
                                                  {"name", "Демонстрационные правила Emberhall"},
                                                  {"version", "1.0"},
                                                  {"content_version", 1}}));
        // The lists are compared by size with the catalogue in memory, and one class is then
        // compared field by field, so the test need not repeat the whole catalogue.
        QCOMPARE(definitions["classes"].size(), catalogue.classes().size());
        QCOMPARE(definitions["spells"].size(), catalogue.spells().size());
        QCOMPARE(definitions["items"].size(), catalogue.items().size());
        // Index 8 is the ninth class, the one with id 9. Adding or reordering classes before it in
        // the catalogue shifts this position and breaks the comparison.
        JSON_COMPARE(definitions["classes"][8], Json({{"id", 9},
                                                      {"name", "Друид"},
                                                      {"description", "Хранитель природы, принимающий облик зверей."},
                                                      {"base_hit_dice", 8},
                                                      {"base_ability", "WIS"},
                                                      {"skills_count", 2},
                                                      {"select_skills_from", {4, 5, 10, 11, 13, 14, 15, 18}},
                                                      {"saving_throws", {"INT", "WIS"}},
                                                      {"master_of", {{"armor", {1, 2}}, {"weapons", {1, 2}}}}}));
    }

    // The reader takes any catalogue of the format, such as the full-size one of the shared data.
    void readsAFullSizeCatalogueOfTheFormat()
    {
        const auto file = sharedFile("srd-5.1-definitions.json");
        if (!file) {
            // QSKIP ends the function here, so the file is opened only when it was found, and a
            // checkout without the shared data does not count as a failure.
            QSKIP("shared/data/srd-5.1-definitions.json is not beside the project");
        }
        std::ifstream stream(*file, std::ios::binary);
        const Json parsed = Json::parse(stream);
        // The result is a separate object, so loading this file does not replace the catalogue
        // that instance() returns to other tests.
        const auto catalogue = DevRulesCatalogue::fromJson(parsed);
        QCOMPARE(catalogue.slug(), std::string("srd-5-1"));
        // These numbers describe this particular file. If the shared data is exchanged for another
        // edition, they have to be counted again, along with the ids used below.
        QCOMPARE(catalogue.abilities().size(), std::size_t(6));
        QCOMPARE(catalogue.races().size(), std::size_t(9));
        QCOMPARE(catalogue.classes().size(), std::size_t(12));
        QCOMPARE(catalogue.skills().size(), std::size_t(18));
        QCOMPARE(catalogue.features().size(), std::size_t(407));
        QCOMPARE(catalogue.spells().size(), std::size_t(319));
        QCOMPARE(catalogue.items().size(), std::size_t(599));
        QCOMPARE(catalogue.characterClass(1)->hitDie, 12);
        QCOMPARE(catalogue.spell(6)->requiredComponents.value_or(""), std::string("A morsel of food."));

        // What the file does not say is derived: casters from their "Spellcasting: <class>" feature
        // (a half caster when it begins at 2nd level), proficiencies named by text in the file's
        // numbering of kinds, and ranged weapons from their ammunition.
        const auto* wizard = catalogue.characterClass(12);
        QCOMPARE(wizard->name, std::string("Wizard"));
        QCOMPARE(wizard->caster, DevCasterKind::Full);
        QCOMPARE(wizard->spellAbility, std::string("INT"));
        // The three classes cover the three results of the derivation: 12 is a full caster, 7 a
        // half caster and 11 none, although the last one does have magic of its own kind.
        QCOMPARE(catalogue.characterClass(7)->caster, DevCasterKind::Half);
        QCOMPARE(catalogue.characterClass(11)->caster, DevCasterKind::None); // the warlock's pact magic
        // The lists hold numbers of proficiency kinds that the reader worked out from text. Class
        // 5 gets four armor kinds and class 9 only the first, so both a broad and a narrow wording
        // are tried.
        QCOMPARE(catalogue.characterClass(5)->armor, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(catalogue.characterClass(5)->weapons, (std::vector<int>{1, 2}));
        QCOMPARE(catalogue.characterClass(9)->armor, (std::vector<int>{1}));
        QVERIFY(catalogue.item(36)->ranged);  // Longbow
        QVERIFY(!catalogue.item(22)->ranged); // Longsword
    }

    void minimalCatalogueTakesTheFormatsDefaults()
    {
        const auto catalogue = DevRulesCatalogue::fromJson(minimalCatalogue());
        // The race gives no speed, so 30 is the reader's default and not a value from the data.
        QCOMPARE(catalogue.race(1)->speed, 30);
        // Without an abbreviation, the key itself takes its place, so a label can be shown even
        // for sparse data.
        QCOMPARE(catalogue.ability("STR")->abbreviation, std::string("STR"));
        // This class has neither a "spellcasting" entry nor a feature from which a caster could be
        // derived, so it has to end up as none.
        QCOMPARE(catalogue.characterClass(1)->caster, DevCasterKind::None);
        QVERIFY(!catalogue.spell(1)->distance);
        // The weight is written as the whole number 1 and read as a floating-point value; both
        // kinds of number have to be accepted.
        QCOMPARE(catalogue.item(1)->weight, 1.0);
        QVERIFY(catalogue.languages().empty());
    }

    // A row gives a JSON Pointer to the place to change, the new value as JSON text, and the start
    // of the expected message. Since the value is parsed, a text needs quotes of its own inside
    // the C++ string, whereas null, 0 and {} stand bare.
    void unusableCatalogueNamesTheEntry_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addRow("schema version 2") << "/schema_version"
                                          << "2"
                                          << "\"schema_version\" must be 1";
        QTest::addRow("no slug") << "/ruleset/slug"
                                 << "\"\""
                                 << "ruleset: \"slug\" must be a non-empty text";
        QTest::addRow("race without a name") << "/definitions/races/0/name"
                                             << "null"
                                             << "races[0]: \"name\" must be a non-empty text";
        QTest::addRow("id below 1") << "/definitions/races/0/id"
                                    << "0"
                                    << "races[0]: \"id\" must be at least 1";
        // The text "1" is not converted to the number 1: an id has to be a JSON number.
        QTest::addRow("id that is text") << "/definitions/spells/0/id"
                                         << "\"1\""
                                         << "spells[0]: \"id\" must be a whole number";
        QTest::addRow("entry that is no object") << "/definitions/items/0"
                                                 << "7"
                                                 << "items[0]: not an object";
        // An empty object is not taken for an empty list, so the kind of container is checked
        // before its contents.
        QTest::addRow("list that is no list") << "/definitions/skills"
                                              << "{}"
                                              << "skills: not a list";
        QTest::addRow("skill of an unknown attribute") << "/definitions/skills/0/attribute"
                                                       << "\"LUCK\""
                                                       << "skills[0]: \"attribute\" names no attribute";
        // The pointer reaches inside the list and replaces only its first element. The message
        // adds the unknown key at the end, which helps when a class lists several saving throws.
        QTest::addRow("saving throw of an unknown attribute")
            << "/definitions/classes/0/saving_throws/0"
            << "\"LUCK\""
            << "classes[0]: \"saving_throws\" names no attribute: LUCK";
        // The minimal class has no "spellcasting" yet, so the assignment adds it. Its ability
        // "STR" is valid, which leaves the unknown progression "third" as the only fault.
        QTest::addRow("unknown spellcasting") << "/definitions/classes/0/spellcasting"
                                              << "{\"progression\": \"third\", \"ability\": \"STR\"}"
                                              << "classes[0]: \"spellcasting\" \"progression\" must be";
        QTest::addRow("weight as text") << "/definitions/items/0/weight"
                                        << "\"heavy\""
                                        << "items[0]: \"weight\" must be a number";
        // The minimal catalogue contains no features, so any id would be unknown; 7 stands for
        // such an id and has to reappear in the message.
        QTest::addRow("creation feature that names none") << "/definitions/classes/0/starting_features"
                                                          << "[7]"
                                                          << "classes[0]: the creation features name no feature: 7";
        QTest::addRow("race trait that names none") << "/definitions/races/0/traits"
                                                    << "[7]"
                                                    << "races[0]: \"traits\" name no feature: 7";
        QTest::addRow("description as a list") << "/definitions/races/0/description"
                                               << "[1]"
                                               << "races[0]: \"description\" must be a text or null";
    }
    void unusableCatalogueNamesTheEntry()
    {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Json catalogue = minimalCatalogue();
        // A non-const access through a JSON Pointer creates a missing object key, so the same line
        // both replaces existing values and adds new ones. The change affects a fresh copy made
        // for this row.
        catalogue[Json::json_pointer(pointer.toStdString())] = Json::parse(value.toStdString());
        try {
            static_cast<void>(DevRulesCatalogue::fromJson(catalogue));
            // Reached only when no exception was thrown. QFAIL records the failure and returns, so
            // it does not end up in the catch block.
            QFAIL("the catalogue was accepted");
        } catch (const std::runtime_error& error) {
            // Only the beginning has to match, so a message may go on with details. Catching
            // std::runtime_error also fixes the type: an exception of the JSON library is not
            // derived from it and would fail the test.
            QVERIFY2(std::string(error.what()).rfind(message.toStdString(), 0) == 0, error.what());
        }
    }

    void duplicateIdIsRefused()
    {
        Json catalogue = minimalCatalogue();
        // The second race has another name but the same id, so the id alone decides. It is added
        // at the end, which is why the message has to name races[1], the repetition, and not the
        // first entry.
        catalogue["definitions"]["races"].push_back({{"id", 1}, {"name", "Эльф"}});
        try {
            static_cast<void>(DevRulesCatalogue::fromJson(catalogue));
            QFAIL("the catalogue was accepted");
        } catch (const std::runtime_error& error) {
            // Unlike the table above, this compares the whole message, so changing its wording
            // means changing this line too.
            QCOMPARE(std::string(error.what()), std::string("races[1]: id 1 comes twice"));
        }
    }
};

// The test needs an application object for applicationDirPath(), which sourceFolder() uses, but no
// graphical interface.
QTEST_GUILESS_MAIN(DevServerCatalogueTest)
#include "devserver_catalogue_test.moc"
