/*
 * Checks how one roster entry and the whole list answer are read from JSON. Each test builds a
 * small JSON value, either parsed from text or put together key by key, passes it to the static
 * readers of CharacterListItem and compares the resulting fields. Integer keys fall back to a
 * number when the value is unusable, text keys throw on a wrong type, and missing or null keys
 * take fixed defaults. Tests with several cases get them as rows from the matching _data slot, and
 * no state is shared between tests.
 */
#include "core/errors/app_exception.h"
#include "features/characters/domain/character_list_item.h"

#include <QTest>

// The reading rules of one roster entry and of the list answer.
class CharacterListItemTest : public QObject {
    Q_OBJECT

    static Json parse(const QString& text) { return Json::parse(text.toStdString()); }

private Q_SLOTS:
    // Rows hold JSON source, not C++ values: 12 is a JSON number, while the quoted "12" is a JSON
    // text that must be parsed to reach the same integer.
    void integerKeysAreLenient_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("integer") << "12" << qint64(12);
        QTest::addRow("integer text") << R"("12")" << qint64(12);
        QTest::addRow("real truncated") << "12.9" << qint64(12);
        // Truncation differs from rounding down here: -3.7 becomes -3, not -4.
        QTest::addRow("negative real truncated toward zero") << "-3.7" << qint64(-3);
        QTest::addRow("unparsable text") << R"("abc")" << qint64(0);
        // A real is accepted only as a JSON number. Inside a text it does not count as an integer,
        // so "12.9" gives 0 while a bare 12.9 gives 12.
        QTest::addRow("real in a text") << R"("12.9")" << qint64(0);
        QTest::addRow("null") << "null" << qint64(0);
        QTest::addRow("flag") << "true" << qint64(0);
        QTest::addRow("object") << R"({"a":1})" << qint64(0);
    }
    void integerKeysAreLenient()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        // Both integer keys go through the same rows, so id and level must follow one rule. The
        // object holds just the key under test, and the rest falls back to defaults.
        for (const char* key : {"id", "level"}) {
            Json json = Json::object();
            json[key] = parse(value);
            const CharacterListItem item = CharacterListItem::fromJson(json);
            // The key is wrapped in std::string because comparing a const char* with a literal
            // would compare addresses, not characters.
            QCOMPARE(std::string(key) == "id" ? item.id : item.level, expected);
        }
    }

    // An absent key and an explicit null must be indistinguishable to the reader, so both rows
    // share a single set of expected defaults.
    void missingOrNullKeysReadAsDefaults_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addRow("empty object") << "{}";
        QTest::addRow("every key null")
            << R"({"id":null,"name":null,"level":null,"class_name":null,"race_name":null,"status":null,"avatar":null})";
    }
    void missingOrNullKeysReadAsDefaults()
    {
        QFETCH(QString, json);
        const CharacterListItem item = CharacterListItem::fromJson(parse(json));
        QCOMPARE(item.id, qint64(0));
        QCOMPARE(item.name, QStringLiteral("Безымянный персонаж"));
        QCOMPARE(item.level, qint64(0));
        QCOMPARE(item.className, QStringLiteral("Класс"));
        QCOMPARE(item.raceName, QStringLiteral("Раса"));
        QCOMPARE(item.status, QStringLiteral("completed"));
        QVERIFY(!item.avatar.has_value());
        // Follows from the default status "completed": an entry sent without a status counts as
        // finished.
        QVERIFY(item.isCompleted());
    }

    // Also shows that unknown keys, here version and extra, are ignored instead of failing the
    // read.
    void presentValuesAreTakenAsSent()
    {
        const CharacterListItem item = CharacterListItem::fromJson(parse(R"({
            "id": 7, "name": "Арвен", "level": 3, "class_name": "Волшебник", "race_name": "Эльф",
            "status": "draft", "avatar": "12", "version": 9, "extra": {"x": 1}})"));
        QCOMPARE(item.id, qint64(7));
        QCOMPARE(item.name, QStringLiteral("Арвен"));
        QCOMPARE(item.level, qint64(3));
        QCOMPARE(item.className, QStringLiteral("Волшебник"));
        QCOMPARE(item.raceName, QStringLiteral("Эльф"));
        QCOMPARE(item.status, QStringLiteral("draft"));
        QCOMPARE(item.avatar, std::optional<QString>(QStringLiteral("12")));
        // Empty texts are values, not missing keys.
        const CharacterListItem empty = CharacterListItem::fromJson(parse(R"({"name": "", "avatar": ""})"));
        QCOMPARE(empty.name, QString());
        // An empty avatar stays an engaged optional holding an empty text, which differs from the
        // nullopt given for a missing or null avatar.
        QCOMPARE(empty.avatar, std::optional<QString>(QString()));
    }

    void completionIgnoresCase_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("completed");
        QTest::addRow("lower") << "completed" << true;
        QTest::addRow("upper") << "COMPLETED" << true;
        QTest::addRow("mixed") << "Completed" << true;
        QTest::addRow("draft") << "draft" << false;
        QTest::addRow("empty") << "" << false;
        // Only letter case is ignored. Surrounding spaces are not trimmed, so " completed" is not
        // a finished character.
        QTest::addRow("padded") << " completed" << false;
    }
    void completionIgnoresCase()
    {
        QFETCH(QString, status);
        QFETCH(bool, completed);
        Json json = Json::object();
        json["status"] = status.toStdString();
        QCOMPARE(CharacterListItem::fromJson(json).isCompleted(), completed);
    }

    // Unlike id and level, text keys are not converted: a number, flag, object or list in their
    // place is an error. Null is left out because it reads as the default.
    void textKeysAreStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addRow("name number") << "name"
                                     << "5";
        QTest::addRow("class_name flag") << "class_name"
                                         << "true";
        QTest::addRow("race_name object") << "race_name"
                                          << R"({"ru":"Эльф"})";
        QTest::addRow("status list") << "status"
                                     << R"(["completed"])";
        QTest::addRow("avatar number") << "avatar"
                                       << "3";
    }
    void textKeysAreStrict()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Json json = Json::object();
        json[key.toStdString()] = parse(value);
        try {
            (void)CharacterListItem::fromJson(json);
            // Reached only when the read did not throw. QFAIL records the failure and returns from
            // the test.
            QFAIL("a non-text value of a text key must fail the read");
        } catch (const JsonTypeError& error) {
            // The message has to name the offending key, so that a bad answer can be traced to its
            // field.
            QVERIFY2(error.message().contains(key), qPrintable(error.message()));
        }
    }

    // Ids arrive as 3, 1, 2, which is neither ascending nor descending, so sorting by id in either
    // direction would break the expected positions.
    void listKeepsTheServersOrder()
    {
        const QList<CharacterListItem> items = CharacterListItem::listFromJson(
            parse(R"({"characters": [{"id": 3, "name": "В"}, {"id": 1, "name": "А"}, {"id": 2}]})"));
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].id, qint64(3));
        QCOMPARE(items[0].name, QStringLiteral("В"));
        QCOMPARE(items[1].id, qint64(1));
        QCOMPARE(items[2].id, qint64(2));
        QCOMPARE(items[2].name, QStringLiteral("Безымянный персонаж"));
    }

    // No characters is a normal answer in four forms, including a null body, and none of them may
    // throw.
    void listWithoutCharactersIsEmpty_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addRow("null body") << "null";
        QTest::addRow("empty object") << "{}";
        QTest::addRow("null characters") << R"({"characters": null})";
        QTest::addRow("empty array") << R"({"characters": []})";
    }
    void listWithoutCharactersIsEmpty()
    {
        QFETCH(QString, body);
        QVERIFY(CharacterListItem::listFromJson(parse(body)).isEmpty());
    }

    // The counterpart of the empty cases: a value that is present but has the wrong shape throws
    // instead of being read as an empty list.
    void listOfTheWrongShapeIsATypeError_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addRow("characters an object") << R"({"characters": {"id": 1}})";
        QTest::addRow("characters a text") << R"({"characters": "none"})";
        // One bad element fails the whole read. The valid entry before it is not returned as a
        // partial list.
        QTest::addRow("element a number") << R"({"characters": [{"id": 1}, 2]})";
        QTest::addRow("element null") << R"({"characters": [null]})";
        QTest::addRow("text key holding a number") << R"({"characters": [{"id": 1, "name": 42}]})";
        QTest::addRow("body an array") << R"([{"id": 1}])";
    }
    void listOfTheWrongShapeIsATypeError()
    {
        QFETCH(QString, body);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, (void)CharacterListItem::listFromJson(parse(body)));
    }
};

// The guiless main starts no GUI application, which is enough as only JSON and value types are
// used. The moc include after it supplies the meta-object code of a Q_OBJECT class declared in a
// .cpp.
QTEST_GUILESS_MAIN(CharacterListItemTest)
#include "character_list_item_test.moc"
