/*
 * Feeds JSON to RulesetDefinitions::fromJson and checks how strictly each kind of field is read.
 * Most tests wrap a definitions object in a valid envelope with catalogue(), so that the outcome
 * depends on the records alone, and then compare either the parsed fields or the failure text.
 * Together they draw the line between input that is converted, input that quietly becomes a
 * default and input that fails the whole read. The last test reads a full catalogue from a shared
 * data file and is skipped where that is absent.
 */
#include "core/errors/app_exception.h"
#include "features/rulesets/domain/ruleset_definitions.h"
#include "support/shared_data.h"

#include <QFile>
#include <QTest>

namespace {

// The envelope passes the version and descriptor checks, so a failure seen through it comes from
// the definitions passed in.
Json catalogue(Json definitions)
{
    return Json{
        {"schema_version", 1},
        {"ruleset", {{"id", 7}, {"slug", "demo"}, {"name", "Демо"}, {"version", "1.2"}, {"content_version", 3}}},
        {"definitions", std::move(definitions)}};
}

Json parsed(const char* text)
{
    return Json::parse(text);
}

// The failure's text as a screen prints it, or "(none)".
QString failureOf(const Json& json)
{
    // Only AppException becomes text. A different kind of exception passes through and fails the
    // test that called this.
    try {
        (void)RulesetDefinitions::fromJson(json);
        return QStringLiteral("(none)");
    } catch (const AppException& failure) {
        return failure.text();
    }
}

} // namespace

// Allows Json values in test data columns.
Q_DECLARE_METATYPE(Json)

class RulesetDefinitionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEveryRecordOfACatalogue()
    {
        // The sample mixes numbers written as text, nulls, missing fields and values of the wrong
        // type on purpose; the checks below depend on these oddities, so tidying the JSON would
        // remove cases.
        const Json json = catalogue(parsed(R"({
            "attributes": [{"key": "STR", "name": "Сила"}, {"key": "DEX", "name": "Ловкость"}],
            "races": [{"id": "4", "name": "Эльф", "description": "Долгожители", "speed": 30, "dark_vision": "60",
                       "ability_bonuses": {"DEX": 2}, "skills_count": 1, "select_skills_from": [3, "5", null]}],
            "classes": [{"id": 2, "name": "Волшебник", "description": null, "base_hit_dice": 6, "base_ability": "INT",
                         "skills_count": 2, "select_skills_from": "all", "saving_throws": ["INT", 5],
                         "master_of": {"weapons": [1]}}],
            "skills": [{"id": 3, "name": "Акробатика", "attribute": "DEX"}],
            "features": [{"id": 9, "name": "Второе дыхание"}],
            "spells": [{"id": 11, "name": "Огненный снаряд", "level": null, "concentration": "true",
                        "duration": "Мгновенно", "distance": 120},
                       {"id": 12, "name": "Щит", "level": 1.7, "concentration": true, "distance": null}],
            "items": [{"id": 20, "name": "Кожаный доспех", "type": "armor", "subtype": "1", "armor_class": 11,
                       "weight": "10.5", "properties": [1], "requirements": {"strength": 0}},
                      {"id": 21, "name": "Кинжал", "type": "weapon", "damage": "1d4", "weight": 1}]
        })"));

        const RulesetDefinitions d = RulesetDefinitions::fromJson(json);
        QCOMPARE(d.ruleset.id, qint64(7));
        QCOMPARE(d.ruleset.slug, QStringLiteral("demo"));
        QCOMPARE(d.ruleset.version, QStringLiteral("1.2"));
        QCOMPARE(d.ruleset.contentVersion, qint64(3));

        QCOMPARE(d.attributes.size(), 2);
        QCOMPARE(d.attributes[1].key, QStringLiteral("DEX"));
        QCOMPARE(d.attributes[1].name, QStringLiteral("Ловкость"));

        QCOMPARE(d.races.size(), 1);
        const RulesetRace& race = d.races[0];
        // The id was the text "4": whole numbers are accepted as text, as is the "60" for dark
        // vision below.
        QCOMPARE(race.id, qint64(4));
        QCOMPARE(race.description, std::optional<QString>(QStringLiteral("Долгожители")));
        QCOMPARE(race.speed, qint64(30));
        QCOMPARE(race.darkVision, qint64(60));
        QVERIFY(race.hasDarkVision());
        // Bonuses stay as JSON, so their keys are compared as written and not mapped to
        // attributes.
        QCOMPARE(race.abilityBonuses.dump(), std::string(R"({"DEX":2})"));
        // [3, "5", null] gives 3, 5, 0. The null is not dropped but read as 0, so the list keeps
        // its length.
        QCOMPARE(race.selectSkillsFrom, (QList<qint64>{3, 5, 0}));

        const RulesetClass& wizard = d.classes[0];
        // An explicit null and, for the feature further down, a missing description both give no
        // value instead of an empty text.
        QCOMPARE(wizard.description, std::nullopt);
        QCOMPARE(wizard.baseHitDice, qint64(6));
        QCOMPARE(wizard.baseAbility, QStringLiteral("INT"));
        // "all" is a text and not a list, so it reads as an empty list and raises no error.
        QVERIFY(wizard.selectSkillsFrom.isEmpty());
        // The number 5 among the saving throws becomes the text "5"; lists of texts convert their
        // entries where an optional text such as a description would fail.
        QCOMPARE(wizard.savingThrows, (QStringList{QStringLiteral("INT"), QStringLiteral("5")}));
        QCOMPARE(wizard.masterOf.dump(), std::string(R"({"weapons":[1]})"));

        QCOMPARE(d.skills[0].attribute, QStringLiteral("DEX"));
        QCOMPARE(d.features[0].description, std::nullopt);

        const RulesetSpell& missile = d.spells[0];
        QCOMPARE(missile.level, qint64(0)); // null level: a cantrip
        QVERIFY(!missile.concentration);    // the text "true" is not the literal
        QCOMPARE(missile.duration, std::optional<QString>(QStringLiteral("Мгновенно")));
        QCOMPARE(missile.distance, std::optional<qint64>(120));
        // 1.7 is cut to 1; rounding would have given 2.
        QCOMPARE(d.spells[1].level, qint64(1));
        QVERIFY(d.spells[1].concentration);
        // A null distance means no value, unlike a null level, which becomes 0.
        QCOMPARE(d.spells[1].distance, std::nullopt);

        const RulesetItem& armour = d.items[0];
        // Subtype "1" is read as a number, while armor_class goes the other way: the number 11 is
        // kept as the text "11".
        QCOMPARE(armour.subtype, std::optional<qint64>(1));
        QCOMPARE(armour.armorClass, std::optional<QString>(QStringLiteral("11")));
        QCOMPARE(armour.weight, std::optional<double>(10.5));
        // The input was the array [1]. Where an object is expected, a value of another type is
        // replaced by an empty object.
        QCOMPARE(armour.properties.dump(), std::string("{}"));
        QCOMPARE(armour.requirements.dump(), std::string(R"({"strength":0})"));
        const RulesetItem& dagger = d.items[1];
        QCOMPARE(dagger.damage, std::optional<QString>(QStringLiteral("1d4")));
        QCOMPARE(dagger.armorClass, std::nullopt);
        QCOMPARE(dagger.subtype, std::nullopt);
        // The whole number 1 is accepted for a fractional field, just as the text "10.5" was
        // above.
        QCOMPARE(dagger.weight, std::optional<double>(1.0));
    }

    void darkVisionTakesTheLiteralTrueOrADistance_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<qint64>("distance");
        // Says that the race has dark vision but no range is known. Only the literal true sets it;
        // a number sets the distance instead.
        QTest::addColumn<bool>("withoutDistance");
        // true gives distance 0 with the flag set, whereas false gives 0 without it, so distance
        // alone cannot tell the two apart.
        QTest::addRow("true") << Json(true) << qint64(0) << true;
        QTest::addRow("false") << Json(false) << qint64(0) << false;
        QTest::addRow("number") << Json(60) << qint64(60) << false;
        QTest::addRow("text number") << Json("120") << qint64(120) << false;
        QTest::addRow("null") << Json() << qint64(0) << false;
    }
    void darkVisionTakesTheLiteralTrueOrADistance()
    {
        QFETCH(Json, value);
        QFETCH(qint64, distance);
        QFETCH(bool, withoutDistance);
        // The record has no id, speed or skills: a name is enough for a race to be read.
        const RulesetRace race = RulesetRace::fromJson(Json{{"name", "Дварф"}, {"dark_vision", value}});
        QCOMPARE(race.darkVision, distance);
        QCOMPARE(race.darkVisionWithoutDistance, withoutDistance);
    }

    void schemaVersionAndDescriptor_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("failure");
        const Json descriptor = {{"slug", "demo"}, {"name", "Демо"}, {"version", "1"}};
        // The text "1" passes as version 1. Qt Test turns plain string literals into QString for a
        // QString column, so the rows need no wrapping.
        QTest::addRow("version as text") << Json{{"schema_version", "1"}, {"ruleset", descriptor}} << "(none)";
        // A missing version counts as 0, which is refused like any other unsupported number.
        QTest::addRow("version missing") << Json{{"ruleset", descriptor}}
                                         << "FormatException: Unsupported ruleset schema version: 0";
        QTest::addRow("version 2") << Json{{"schema_version", 2}, {"ruleset", descriptor}}
                                   << "FormatException: Unsupported ruleset schema version: 2";
        // A missing descriptor is reported through its first required field, slug, and not as a
        // missing "ruleset".
        QTest::addRow("no ruleset") << Json{{"schema_version", 1}} << "FormatException: Missing ruleset field: slug";
        // A number is accepted for a required text, so the slug 5 is no failure.
        QTest::addRow("slug as number") << Json{{"schema_version", 1},
                                                {"ruleset", {{"slug", 5}, {"name", "N"}, {"version", "1"}}}}
                                        << "(none)";
        // For required texts an empty value is as bad as a missing one, and the next row shows the
        // same for null.
        QTest::addRow("empty name") << Json{{"schema_version", 1},
                                            {"ruleset", {{"slug", "d"}, {"name", ""}, {"version", "1"}}}}
                                    << "FormatException: Missing ruleset field: name";
        QTest::addRow("null version") << Json{{"schema_version", 1},
                                              {"ruleset", {{"slug", "d"}, {"name", "N"}, {"version", nullptr}}}}
                                      << "FormatException: Missing ruleset field: version";
        // A body that is not an object is treated as one without fields, so the version check
        // refuses it first.
        QTest::addRow("body not an object")
            << Json::array({1}) << "FormatException: Unsupported ruleset schema version: 0";
    }
    void schemaVersionAndDescriptor()
    {
        QFETCH(Json, json);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(json), failure);
    }

    // Without definitions, or with lists of the wrong type, the catalogue is empty but valid.
    void missingListsAreEmpty_data()
    {
        QTest::addColumn<Json>("definitions");
        // A null here is a signal to the test and is not put into the JSON: it means that the
        // "definitions" key is removed.
        QTest::addRow("no definitions") << Json();
        QTest::addRow("definitions an array") << Json::array({1, 2});
        // One wrong type for each of the seven lists, including null and an empty object. None of
        // them is an error, in contrast to a bad record inside a proper list.
        QTest::addRow("lists of other types")
            << Json{{"attributes", "x"}, {"races", 3},       {"classes", nullptr}, {"skills", Json::object()},
                    {"features", true},  {"spells", "none"}, {"items", 1.5}};
    }
    void missingListsAreEmpty()
    {
        QFETCH(Json, definitions);
        Json json = catalogue(Json::object());
        if (definitions.is_null()) {
            // Erasing the key tests its absence; assigning null would be a different case.
            json.erase("definitions");
        } else {
            json["definitions"] = definitions;
        }
        const RulesetDefinitions d = RulesetDefinitions::fromJson(json);
        QCOMPARE(d.ruleset.slug, QStringLiteral("demo"));
        QVERIFY(d.attributes.isEmpty() && d.races.isEmpty() && d.classes.isEmpty() && d.skills.isEmpty() &&
                d.features.isEmpty() && d.spells.isEmpty() && d.items.isEmpty());
    }

    // The first failing field decides; nothing partial comes back.
    void malformedRecordsFailTheWholeRead_data()
    {
        QTest::addColumn<Json>("definitions");
        QTest::addColumn<QString>("failure");
        // The entry 5 is not skipped: it is read as a record with no fields, so the first required
        // one, key, is reported missing.
        QTest::addRow("attribute a bare number")
            << Json{{"attributes", {5}}} << "FormatException: Missing ruleset field: key";
        QTest::addRow("race a bare number") << Json{{"races", {5}}} << "FormatException: Missing ruleset field: name";
        QTest::addRow("item a text") << Json{{"items", {"sword"}}} << "FormatException: Missing ruleset field: name";
        // With the name present, the check moves on to the next required field, base_ability. The
        // skill and item rows below work the same way.
        QTest::addRow("class without base ability")
            << Json{{"classes", {{{"name", "Воин"}}}}} << "FormatException: Missing ruleset field: base_ability";
        QTest::addRow("skill without attribute")
            << Json{{"skills", {{{"name", "Атлетика"}}}}} << "FormatException: Missing ruleset field: attribute";
        QTest::addRow("item without type")
            << Json{{"items", {{{"name", "Верёвка"}}}}} << "FormatException: Missing ruleset field: type";
        // A weight may be text only if it parses as a number: "10.5" is fine elsewhere, "heavy"
        // fails and is quoted in the message.
        QTest::addRow("weight not a number")
            << Json{{"items", {{{"name", "Верёвка"}, {"type", "gear"}, {"weight", "heavy"}}}}}
            << "FormatException: Invalid double: heavy";
        // Both lists are faulty: the attribute lacks its name and the item its type. The message
        // names "name", which shows that attributes are read before items.
        QTest::addRow("earlier list fails first")
            << Json{{"attributes", {{{"key", "STR"}}}}, {"items", {{{"name", "Верёвка"}}}}}
            << "FormatException: Missing ruleset field: name";
    }
    void malformedRecordsFailTheWholeRead()
    {
        QFETCH(Json, definitions);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(catalogue(definitions)), failure);
    }

    // Optional texts are text or null; any other type is unreadable data, not a default.
    void optionalTextsOfAnotherTypeFail_data()
    {
        QTest::addColumn<Json>("definitions");
        // A number is refused here, although armor_class turns 11 into "11"; the two fields follow
        // different rules.
        QTest::addRow("race description") << Json{{"races", {{{"name", "Эльф"}, {"description", 1}}}}};
        // The inner braces make the array [1], so a list in place of a text is covered too.
        QTest::addRow("feature description") << Json{{"features", {{{"name", "Ярость"}, {"description", {1}}}}}};
        QTest::addRow("spell duration") << Json{{"spells", {{{"name", "Свет"}, {"duration", 60}}}}};
        QTest::addRow("item damage") << Json{
            {"items", {{{"name", "Меч"}, {"type", "weapon"}, {"damage", {{"dice", "1d8"}}}}}}};
    }
    void optionalTextsOfAnotherTypeFail()
    {
        QFETCH(Json, definitions);
        // The error is a JsonTypeError and not one of the "Missing ruleset field" failures, so it
        // is checked by type and not by text.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, (void)RulesetDefinitions::fromJson(catalogue(definitions)));
    }

    void readsTheFullSizeCatalogue()
    {
        const auto path = testsupport::sharedDataFile(QStringLiteral("srd-5.1-definitions.json"));
        if (!path) {
            // Without the shared file the test is skipped, not failed, so a green run does not
            // prove that the full catalogue was read.
            QSKIP("shared/data/srd-5.1-definitions.json is not beside the project");
        }
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Parses straight from the byte array's range, which has to stay alive until parsing ends.
        const RulesetDefinitions d =
            RulesetDefinitions::fromJson(Json::parse(text.constData(), text.constData() + text.size()));
        // The exact counts notice a dropped or doubled record, and they must be updated together
        // with the data file.
        QCOMPARE(d.ruleset.slug, QStringLiteral("srd-5-1"));
        QCOMPARE(d.attributes.size(), 6);
        QCOMPARE(d.races.size(), 9);
        QCOMPARE(d.classes.size(), 12);
        QCOMPARE(d.skills.size(), 18);
        QCOMPARE(d.features.size(), 407);
        QCOMPARE(d.spells.size(), 319);
        QCOMPARE(d.items.size(), 599);
    }
};

// Parsing needs no window system, so no GUI application is created.
QTEST_GUILESS_MAIN(RulesetDefinitionsTest)
#include "ruleset_definitions_test.moc"
