/*
 * Pins down how the jsonread functions turn loosely typed JSON into C++ values. The lenient
 * readers answer with a default, an empty container or no value when the kind is wrong, while
 * strictText throws JsonTypeError. The tests share no state: they parse or build their own values
 * and check the results directly, with "<absent>" in a table for a missing text.
 */
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

#include <QTest>

using namespace jsonread;

class JsonReadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toInt_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("integer") << "42" << qint64(42);
        QTest::addRow("negative integer") << "-7" << qint64(-7);
        // Fractions are cut toward zero, neither rounded nor floored: 3.9 gives 3, and -3.9 gives
        // -3, not -4.
        QTest::addRow("real truncated") << "3.9" << qint64(3);
        QTest::addRow("negative real toward zero") << "-3.9" << qint64(-3);
        QTest::addRow("numeric text") << "\"17\"" << qint64(17);
        QTest::addRow("numeric text with blanks") << "\" 17 \"" << qint64(17);
        // Text has to be a whole number to count. It is not read as a real and then cut, so the
        // text "1.5" gives 0 where the number 1.5 would give 1.
        QTest::addRow("real text is junk") << "\"1.5\"" << qint64(0);
        QTest::addRow("junk text") << "\"abc\"" << qint64(0);
        QTest::addRow("null") << "null" << qint64(0);
        QTest::addRow("true") << "true" << qint64(0);
        QTest::addRow("object") << "{}" << qint64(0);
        // 2^64 - 1 is above the qint64 maximum of 2^63 - 1, so the result is held at that maximum;
        // a plain cast would give -1.
        QTest::addRow("huge unsigned saturates") << "18446744073709551615" << qint64(9223372036854775807LL);
    }
    void toInt()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        // The namespace is spelled out because inside the class the bare name finds the test slot
        // toInt first, in spite of the using directive.
        QCOMPARE(jsonread::toInt(Json::parse(json.toStdString())), expected);
    }

    void toIntOrNullDistinguishesAbsence()
    {
        // toInt gives 0 for null and junk; here they give no value, so a real 0 stays
        // recognisable.
        QVERIFY(!toIntOrNull(Json()).has_value());
        QVERIFY(!toIntOrNull(Json("x")).has_value());
        QCOMPARE(toIntOrNull(Json("7")).value(), qint64(7));
        QCOMPARE(toIntOrNull(Json(0)).value(), qint64(0));
    }

    void toDouble_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("expected");
        QTest::addRow("real") << "2.5" << 2.5;
        QTest::addRow("integer") << "3" << 3.0;
        QTest::addRow("text") << "\"1.25\"" << 1.25;
        QTest::addRow("junk") << "\"x\"" << 0.0;
        QTest::addRow("null") << "null" << 0.0;
    }
    void toDouble()
    {
        QFETCH(QString, json);
        QFETCH(double, expected);
        QCOMPARE(jsonread::toDouble(Json::parse(json.toStdString())), expected);
    }

    void strictText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        QTest::addRow("text") << "\"Aria\"" << false << "Aria";
        QTest::addRow("null is absent") << "null" << false << "<absent>";
        // Rows that must throw leave the expected text empty, since the test returns before
        // comparing it.
        QTest::addRow("integer") << "5" << true << "";
        QTest::addRow("real") << "5.5" << true << "";
        QTest::addRow("object") << "{}" << true << "";
        QTest::addRow("array") << "[]" << true << "";
        QTest::addRow("boolean") << "false" << true << "";
    }
    void strictText()
    {
        QFETCH(QString, json);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        const Json value = Json::parse(json.toStdString());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, (void)jsonread::strictText(value, "name"));
            return;
        }
        QCOMPARE(jsonread::strictText(value, "name").value_or("<absent>"), expected);
        QCOMPARE(jsonread::strictTextOr(value, QStringLiteral("<absent>")), expected);
    }

    void flag_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        QTest::addRow("true") << "true" << true;
        QTest::addRow("false") << "false" << false;
        // No conversion takes place: the JSON value true counts, but the text "true" and the
        // number 1 do not.
        QTest::addRow("text true") << "\"true\"" << false;
        QTest::addRow("one") << "1" << false;
        QTest::addRow("null") << "null" << false;
    }
    void flag()
    {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        QCOMPARE(jsonread::flag(Json::parse(json.toStdString())), expected);
    }

    void trimToNull_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::addRow("padded text") << "\"  Elf  \""
                                     << "Elf";
        QTest::addRow("blank text") << "\"   \""
                                    << "<absent>";
        QTest::addRow("null") << "null"
                              << "<absent>";
        QTest::addRow("number") << "12"
                                << "12";
    }
    void trimToNull()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(jsonread::trimToNull(Json::parse(json.toStdString())).value_or("<absent>"), expected);
    }

    void containersOfTheWrongKindReadEmpty()
    {
        QVERIFY(asMap(Json::array({1})).empty());
        // A JSON null also answers true to empty(), so is_object and is_array are needed to show
        // that a container of the asked kind comes back.
        QVERIFY(asMap(Json()).is_object());
        QVERIFY(asList(Json::object({{"a", 1}})).empty());
        QVERIFY(asList(Json("x")).is_array());
        // The result is read by position and keeps source order, b before a. Values follow the
        // toInt rules: "2" is read as 2, 1.7 is cut to 1, and null becomes 0 without its key being
        // dropped.
        const auto map = asStringIntMap(Json::parse(R"({"b":"2","a":1.7,"c":null})"));
        QCOMPARE(map.size(), 3);
        QCOMPARE(map[0], qMakePair(QStringLiteral("b"), qint64(2)));
        QCOMPARE(map[1], qMakePair(QStringLiteral("a"), qint64(1)));
        QCOMPARE(map[2], qMakePair(QStringLiteral("c"), qint64(0)));
    }

    void textFormOfValues()
    {
        QCOMPARE(textForm(Json("x")), "x");
        QCOMPARE(textForm(Json()), "null");
        QCOMPARE(textForm(Json(3)), "3");
        QCOMPARE(textForm(Json(2.0)), "2.0");
        QCOMPARE(textForm(Json(true)), "true");
        QCOMPARE(textForm(Json::parse(R"({"z":1,"a":[1,2]})")), R"({"z":1,"a":[1,2]})");
    }

    void memberOfNonObjectIsNull()
    {
        // With operator[] a text key on an array would throw; member answers null instead, the
        // same as for a missing key.
        QVERIFY(member(Json::array(), "a").is_null());
        QVERIFY(member(Json::object(), "a").is_null());
        QCOMPARE(member(Json::parse(R"({"a":5})"), "a").get<int>(), 5);
    }
};

QTEST_GUILESS_MAIN(JsonReadTest)
#include "json_read_test.moc"
