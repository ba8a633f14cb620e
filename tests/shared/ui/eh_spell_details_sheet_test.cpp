/*
 * Checks how a spell's JSON becomes display text, and how the bottom sheet that shows it opens,
 * sizes itself and closes in a real window. The table-driven tests come in pairs: a `_data` slot
 * declares columns and rows, and Qt Test runs the slot of the same name once per row, where QFETCH
 * reads the columns by name. The sheet tests build a Navigator, show the sheet over its current
 * page, wait for the modal and its slide, measure it, then close it and await the task that showed
 * it.
 */
#include "app/navigation/modal_overlay.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/errors/app_exception.h"
#include "core/json/json.h"
#include "shared/ui/eh_spell_details_sheet.h"
#include "shared/ui/eh_spell_labels.h"
#include "shared/ui/eh_text.h"
#include "support/await_task.h"

#include <QTest>
#include <QToolButton>

#include <memory>

using ChipList = QList<QPair<QString, QString>>;

namespace {

std::unique_ptr<Navigator> makeNavigator()
{
    // Every requested route gets a blank widget, so the tests depend on no real page of the
    // application.
    auto navigator = std::make_unique<Navigator>(
        [](const RouteSettings& settings) { return std::make_unique<Route>(settings, new QWidget()); });
    navigator->setHomePage(new QWidget());
    // The height limit checked in opensAsABottomSheetAndCloses is computed from this 600, so the
    // two must change together.
    navigator->resize(800, 600);
    return navigator;
}

// The expected chips in display order; comparing the lists checks that order as well as the texts.
// A concentration chip is appended by the one row that needs it.
ChipList chips(const QString& time, const QString& distance, const QString& duration, const QString& components)
{
    return {{QStringLiteral("Время"), time},
            {QStringLiteral("Дистанция"), distance},
            {QStringLiteral("Длительность"), duration},
            {QStringLiteral("Компоненты"), components}};
}

} // namespace

class SpellDetailsSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void spellLevelMeta_data()
    {
        // Each value streamed into a row must have exactly its column's type, hence the
        // qint64(...) casts. Plain literals suit the QString columns because QTestData turns const
        // char* into QString.
        QTest::addColumn<qint64>("level");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("label");
        QTest::addRow("cantrip") << qint64(0) << "Заговор"
                                 << "Заговоры";
        QTest::addRow("first") << qint64(1) << "1 уровень"
                               << "Заклинания 1 уровня";
        QTest::addRow("ninth") << qint64(9) << "9 уровень"
                               << "Заклинания 9 уровня";
        // Levels above 9 are neither clamped nor refused.
        QTest::addRow("two digits") << qint64(12) << "12 уровень"
                                    << "Заклинания 12 уровня";
    }

    void spellLevelMeta()
    {
        QFETCH(qint64, level);
        QFETCH(QString, meta);
        QFETCH(QString, label);
        // The leading :: is needed: without it the name would resolve to this slot, which takes no
        // arguments.
        QCOMPARE(::spellLevelMeta(level), meta);
        QCOMPARE(::spellLevelLabel(level), label);
    }

    void spellComponentLabel_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addRow("verbal") << "verbal"
                                << "В";
        QTest::addRow("somatic") << "somatic"
                                 << "С";
        QTest::addRow("material") << "material"
                                  << "М";
        // Matching ignores case, but a code that matches nothing is returned unchanged, so "Focus"
        // below keeps its capital.
        QTest::addRow("any case") << "MaTeRiAl"
                                  << "М";
        // Only whole words are translated: the Latin "V" stays as it is and is a different
        // character from the Cyrillic "В" that "verbal" gives.
        QTest::addRow("short code kept") << "V"
                                         << "V";
        QTest::addRow("unknown kept as is") << "Focus"
                                            << "Focus";
        QTest::addRow("spaces are not trimmed") << " verbal"
                                                << " verbal";
        QTest::addRow("empty") << ""
                               << "";
    }

    void spellComponentLabel()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(::spellComponentLabel(code), label);
    }

    void readsTheSpell_data()
    {
        QTest::addColumn<QByteArray>("spell");
        QTest::addColumn<QString>("labels"); // "code=label;..." of the component map
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("level");
        QTest::addColumn<ChipList>("chips");
        QTest::addColumn<QString>("materials"); // "<none>" for absent
        QTest::addColumn<QString>("description");

        const QString noDescription = QStringLiteral("Описание не указано.");
        const QString none = QStringLiteral("<none>");
        const QString dash = QStringLiteral("—");
        QTest::addRow("empty object") << QByteArray("{}") << ""
                                      << "Заклинание"
                                      << "Заговор" << chips(dash, dash, dash, dash) << none << noDescription;
        // An array has no named members, so it ends in the same defaults as an empty object
        // instead of an error.
        QTest::addRow("not an object") << QByteArray("[1,2]") << ""
                                       << "Заклинание"
                                       << "Заговор" << chips(dash, dash, dash, dash) << none << noDescription;
        // The name and the materials lose their outer spaces, the number 150 gains its unit, and
        // the component labels are joined with ", ". A false concentration adds no chip.
        QTest::addRow("full spell")
            << QByteArray(R"({"name":" Огненный шар ","level":3,"casting_time":"1 действие","distance":150,
                             "duration":"Мгновенная","components":["verbal","somatic","material"],
                             "concentration":false,"required_components":" Шарик гуано ",
                             "description":"Яркая вспышка."})")
            << ""
            << "Огненный шар"
            << "3 уровень" << chips("1 действие", "150 фт.", "Мгновенная", "В, С, М") << "Шарик гуано"
            << "Яркая вспышка.";
        // Distance 0 shows a dash, not "0 фт.", so zero and missing look alike to the reader.
        QTest::addRow("cantrip, distance 0, V and material without labels")
            << QByteArray(R"({"name":"Свет","level":0,"distance":0,"components":["V","material"]})") << ""
            << "Свет"
            << "Заговор" << chips(dash, dash, dash, "V, М") << none << noDescription;
        // The map comes before the built-in labels: "verbal" gives "Голос" here, not "В".
        QTest::addRow("labels from the map win")
            << QByteArray(R"({"components":["verbal","focus"]})") << "verbal=Голос;focus=Фокус"
            << "Заклинание"
            << "Заговор" << chips(dash, dash, dash, "Голос, Фокус") << none << noDescription;
        // The extra chip goes last, after the usual four. The outer parentheses make the pair join
        // the chip list; without them << would stream it into the row as the next column.
        QTest::addRow("concentration adds a chip")
            << QByteArray(R"({"concentration":true,"duration":"1 минута"})") << ""
            << "Заклинание"
            << "Заговор"
            << (chips(dash, dash, "1 минута", dash)
                << QPair<QString, QString>(QStringLiteral("Особенность"), QStringLiteral("Концентрация")))
            << none << noDescription;
        // The text "true" does not count, although level and distance do accept numbers written as
        // text.
        QTest::addRow("concentration must be the flag true")
            << QByteArray(R"({"concentration":"true"})") << ""
            << "Заклинание"
            << "Заговор" << chips(dash, dash, dash, dash) << none << noDescription;
        // A text of whitespace alone counts as missing. In the raw string \n is still two
        // characters, which the JSON parser turns into a line feed.
        QTest::addRow("blank texts are absent")
            << QByteArray(
                   R"({"name":"   ","casting_time":"","duration":" ","required_components":"  ","description":"\n"})")
            << ""
            << "Заклинание"
            << "Заговор" << chips(dash, dash, dash, dash) << none << noDescription;
        QTest::addRow("numbers as texts, reals truncated")
            << QByteArray(R"({"level":"2","distance":"30"})") << ""
            << "Заклинание"
            << "2 уровень" << chips(dash, "30 фт.", dash, dash) << none << noDescription;
        // Reals are cut, not rounded: 4.9 gives 4 and 60.5 gives 60, where rounding would give
        // level 5.
        QTest::addRow("real level and distance")
            << QByteArray(R"({"level":4.9,"distance":60.5})") << ""
            << "Заклинание"
            << "4 уровень" << chips(dash, "60 фт.", dash, dash) << none << noDescription;
        // The unreadable distance becomes 0 and so a dash. Components given as a bare string
        // instead of a list are ignored.
        QTest::addRow("unreadable numbers are 0")
            << QByteArray(R"({"level":"высокий","distance":"далеко","components":"verbal"})") << ""
            << "Заклинание"
            << "Заговор" << chips(dash, dash, dash, dash) << none << noDescription;
        QTest::addRow("null members")
            << QByteArray(R"({"name":null,"level":null,"distance":null,"components":null,"description":null,
                             "required_components":null})")
            << ""
            << "Заклинание"
            << "Заговор" << chips(dash, dash, dash, dash) << none << noDescription;
    }

    void readsTheSpell()
    {
        QFETCH(QByteArray, spell);
        QFETCH(QString, labels);
        QFETCH(QString, title);
        QFETCH(QString, level);
        // The alias is needed because the comma inside the full type would split the macro's
        // arguments. The local variable hides the chips() helper in this method.
        QFETCH(ChipList, chips);
        QFETCH(QString, materials);
        QFETCH(QString, description);
        QMap<QString, QString> map;
        // "verbal=Голос;focus=Фокус" becomes two entries. Skipping empty parts lets "" give an
        // empty map rather than one entry with an empty key.
        for (const QString& pair : labels.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            map.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        }
        const EHSpellDetails details = EHSpellDetails::read(Json::parse(spell.toStdString()), map);
        QCOMPARE(details.title, title);
        QCOMPARE(details.levelLine, level);
        QCOMPARE(details.chips, chips);
        // The marker keeps an absent value apart from a present but empty one, which would fail
        // the comparison.
        QCOMPARE(details.materials.value_or(QStringLiteral("<none>")), materials);
        QCOMPARE(details.description, description);
    }

    // A long description makes the sheet scroll rather than grow past 82 % of the window; the
    // close button closes it and ends the task that showed it.
    void opensAsABottomSheetAndCloses()
    {
        QStringList paragraphs;
        // The limit is about 492 px (82 % of 600), so 60 paragraphs of at least one line each
        // would need lines of some 8 px to fit without scrolling.
        for (int i = 0; i < 60; ++i) {
            paragraphs.append(QStringLiteral("Абзац %1: пламя расходится волной и гаснет у стен.").arg(i));
        }
        Json longest = Json::object();
        longest["name"] = "Огненная буря";
        longest["level"] = 7;
        longest["description"] = paragraphs.join(QLatin1Char('\n')).toStdString();

        auto navigator = makeNavigator();
        navigator->show();
        QVERIFY(QTest::qWaitForWindowExposed(navigator.get()));
        QWidget* page = navigator->currentRoute()->page();
        auto shown = showEhSpellDetailsSheet(page, {}, longest);
        // The modal may open after the call has returned, so its arrival is polled for.
        QTRY_COMPARE(navigator->openModals().size(), 1);
        auto* sheet = qobject_cast<EHSpellDetailsSheet*>(navigator->openModals().constFirst());
        QVERIFY(sheet);
        QCOMPARE(sheet->details().title, QString::fromStdString(longest["name"].get<std::string>()));
        // Measuring during the slide could catch an unfinished layout, so the wait outlasts it by
        // 100 ms. The + 1 in the limit below allows for rounding.
        QTest::qWait(ModalOverlay::slideMilliseconds + 100);
        // As tall as the window allows, not taller: the description scrolls.
        QVERIFY2(sheet->height() > 400 && sheet->height() <= int(600 * EHSpellDetailsSheet::maxHeightFactor) + 1,
                 qPrintable(QString::number(sheet->height())));
        // Children are found by object name, so these names are part of what the sheet must keep.
        auto* description = sheet->findChild<EHText*>(QStringLiteral("spellSheetDescription"));
        QVERIFY(description);
        QCOMPARE(description->text(), sheet->details().description);

        auto* close = sheet->findChild<QToolButton*>(QStringLiteral("spellSheetClose"));
        QVERIFY(close);
        close->click();
        // The task is awaited before the modals are counted, so the count is taken once the sheet
        // has finished closing.
        testsupport::await(std::move(shown), std::chrono::seconds(5));
        QCOMPARE(navigator->openModals().size(), 0);
    }

    // A short spell takes only the height it needs.
    void shortSpellSheetFitsItsContent()
    {
        auto navigator = makeNavigator();
        navigator->show();
        QVERIFY(QTest::qWaitForWindowExposed(navigator.get()));
        auto shown = showEhSpellDetailsSheet(
            navigator->currentRoute()->page(), {},
            Json::parse(
                R"({"name":"Свет","level":0,"components":["verbal","material"],"concentration":true,"required_components":"Светлячок","description":"Предмет светится."})"));
        QTRY_COMPARE(navigator->openModals().size(), 1);
        auto* sheet = qobject_cast<EHSpellDetailsSheet*>(navigator->openModals().constFirst());
        QVERIFY(sheet);
        QTest::qWait(ModalOverlay::slideMilliseconds + 100);
        // The same 400 px divides both sheet tests: the long spell must exceed it and the short
        // one stay below it.
        QVERIFY2(sheet->height() < 400, qPrintable(QString::number(sheet->height())));
        // Wrapped text makes the needed height depend on the width, so the sheet is compared with
        // what its layout asks for at its actual width, give or take 2 px.
        QVERIFY2(std::abs(sheet->height() - sheet->heightForWidth(sheet->width())) <= 2,
                 qPrintable(QStringLiteral("%1 vs %2 at %3")
                                .arg(sheet->height())
                                .arg(sheet->heightForWidth(sheet->width()))
                                .arg(sheet->width())));
        // Popping the route, without touching the close button, must also end the task.
        navigator->pop();
        testsupport::await(std::move(shown), std::chrono::seconds(5));
    }

    void showingWithoutANavigatorFails()
    {
        // A widget without a parent has no Navigator above it. The call and the await both sit
        // inside the macro, so the failure is caught whether it is thrown at once or through the
        // task.
        QWidget loose;
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(showEhSpellDetailsSheet(&loose, {}, Json::object())));
    }
};

// The .moc include below is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(SpellDetailsSheetTest)
#include "eh_spell_details_sheet_test.moc"
