/*
 * Drives AbilitiesStepForm without ever showing it: screen data is built from JSON, a form is
 * constructed on it, and changes go in through its methods or through clicks on child widgets
 * found by object name. Results are read back from value(), remainingPoints() and the widgets' own
 * texts, so the numbers and what is displayed are held together. Slots ending in _data fill a
 * table that Qt Test feeds, row by row, to the slot with the same base name. Tests that need a
 * form build their own, so no scores pass from one to the next.
 */
#include "features/character_wizard/presentation/abilities_step_form.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_switch.h"
#include "shared/ui/eh_text.h"

#include <QLayout>
#include <QSet>
#include <QTest>

namespace {

// Callers pass only the inner data object and this adds the envelope of an abilities step. An
// empty object means that nothing is recommended, and the form then starts the six standard
// abilities at 8.
WizardScreenData screen(const Json& data)
{
    return WizardScreenData::fromJson(Json{{"type", "abilities"}, {"data", data}});
}

// Six standard abilities with the given recommended scores.
Json recommended(std::initializer_list<int> scores)
{
    // Scores are matched to keys by position, so recommended({13, 12}) sets STR to 13 and DEX to
    // 12 and leaves the other four out. The list may hold six scores at most.
    static const char* keys[] = {"STR", "DEX", "CON", "INT", "WIS", "CHA"};
    Json values = Json::object();
    int i = 0;
    for (const int score : scores) {
        values[keys[i++]] = score;
    }
    return Json{{"recommended", values}};
}

// Gives null when no descendant has both the type and the name, which lets tests assert that a
// widget was not created. Hidden widgets are found too.
template <typename T> T* child(QWidget& root, const QString& name)
{
    return root.findChild<T*>(name);
}

// Looks the badge up on each call, so the text is the one shown now, ready to be compared with
// remainingPoints().
QString badge(QWidget& form)
{
    return child<EHStatusBadge>(form, QStringLiteral("abilityPoints"))->value();
}

} // namespace

// The point-buy form: costs, the budget, the unlimited switch, dice rolls and the payload.
class AbilitiesStepFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void costs_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("cost");
        // The price is the total for reaching a score from 8, which is free. Below 8 each point
        // gives one back, so 0 costs -8. Steps cost 1 up to 13, 2 up to 15, 3 up to 17, then 4, 5
        // and 6, so 20 costs 5 + 4 + 6 + 4 + 5 + 6 = 30. The scores 21 and 30 lie above the range
        // and give 0.
        const QList<QPair<int, int>> table{{0, -8}, {3, -5},  {7, -1},  {8, 0},   {9, 1},   {12, 4},  {13, 5}, {14, 7},
                                           {15, 9}, {16, 12}, {17, 15}, {18, 19}, {19, 24}, {20, 30}, {21, 0}, {30, 0}};
        for (const auto& [score, cost] : table) {
            QTest::addRow("%d", score) << score << cost;
        }
    }
    void costs()
    {
        QFETCH(int, score);
        QFETCH(int, cost);
        QCOMPARE(AbilitiesStepForm::abilityCost(score), cost);
    }

    // What one step up costs, and what the badge then shows.
    void stepsUp_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("stepCost");
        QTest::addRow("8 to 9") << 8 << 1;
        QTest::addRow("13 to 14") << 13 << 2;
        QTest::addRow("14 to 15") << 14 << 2;
        QTest::addRow("15 to 16") << 15 << 3;
        QTest::addRow("18 to 19") << 18 << 5;
        QTest::addRow("19 to 20") << 19 << 6;
        QTest::addRow("7 to 8") << 7 << 1;
    }
    void stepsUp()
    {
        QFETCH(int, from);
        QFETCH(int, stepCost);
        AbilitiesStepForm form(screen(recommended({from, 8, 8, 8, 8, 8})));
        // Needed for the last step: at 19 only 27 - 24 = 3 points are left, and going to 20 costs
        // 6. The five scores of 8 cost nothing, so the balance depends on STR alone.
        form.setUnlimited(true);
        const int before = form.remainingPoints();
        QCOMPARE(badge(form), QString::number(before));
        child<EHIconButton>(form, QStringLiteral("abilityPlus_STR"))->click();
        QCOMPARE(form.value(QStringLiteral("STR")), qint64(from + 1));
        // Compares the balance before and after the click, so a row states only the difference.
        // From 15 it drops from 27 - 9 = 18 to 27 - 12 = 15, a step of 3.
        QCOMPARE(before - form.remainingPoints(), stepCost);
        QCOMPARE(badge(form), QString::number(before - stepCost));
    }

    void theBudgetStartsAt27AndFollowsTheScores()
    {
        AbilitiesStepForm form(screen(Json::object()));
        QCOMPARE(form.orderedKeys(), (QStringList{"STR", "DEX", "CON", "INT", "WIS", "CHA"}));
        QCOMPARE(badge(form), QStringLiteral("27"));
        // Seven steps take STR from 8 to 15 and cost 5 * 1 + 2 * 2 = 9, so 18 of the 27 points
        // remain.
        for (int i = 0; i < 7; ++i) {
            form.changeAbility(QStringLiteral("STR"), +1);
        }
        QCOMPARE(form.value(QStringLiteral("STR")), qint64(15));
        QCOMPARE(badge(form), QStringLiteral("18"));
        // Lowering 8 to 7 gives a point back.
        child<EHIconButton>(form, QStringLiteral("abilityMinus_DEX"))->click();
        QCOMPARE(form.value(QStringLiteral("DEX")), qint64(7));
        QCOMPARE(badge(form), QStringLiteral("19"));
        // The modifier is half the distance from 10, rounded down: 7 gives -1.5 and so -2, where
        // plain integer division would give -1. A score of 15 gives 2.5 and so +2, shown with its
        // sign.
        QCOMPARE(child<EHText>(form, QStringLiteral("abilityModifier_DEX"))->text(), QStringLiteral("-2"));
        QCOMPARE(child<EHText>(form, QStringLiteral("abilityModifier_STR"))->text(), QStringLiteral("+2"));
        QCOMPARE(child<EHText>(form, QStringLiteral("abilityScore_STR"))->text(), QStringLiteral("15"));
    }

    void withOnePointLeftOnlyCheapStepsAreOpen()
    {
        // 5 + 4 + 9 + 7 + 1 + 0 = 26 spent: one point left.
        AbilitiesStepForm form(screen(recommended({13, 12, 15, 14, 9, 8})));
        QCOMPARE(form.remainingPoints(), 1);
        // The next step costs 2 for STR at 13 and 3 for CON at 15, more than is left, while DEX at
        // 12 and WIS at 9 need 1 each.
        QVERIFY(!child<EHIconButton>(form, QStringLiteral("abilityPlus_STR"))->isEnabled());
        QVERIFY(child<EHIconButton>(form, QStringLiteral("abilityPlus_DEX"))->isEnabled());
        QVERIFY(!child<EHIconButton>(form, QStringLiteral("abilityPlus_CON"))->isEnabled());
        QVERIFY(child<EHIconButton>(form, QStringLiteral("abilityPlus_WIS"))->isEnabled());
        // A direct call goes past the disabled button, so the form itself has to refuse a step it
        // cannot pay for.
        form.changeAbility(QStringLiteral("STR"), +1);
        QCOMPARE(form.value(QStringLiteral("STR")), qint64(13));
        form.changeAbility(QStringLiteral("DEX"), +1);
        QCOMPARE(form.remainingPoints(), 0);
        // A balance of exactly zero has this colour; below zero the theme's error colour is
        // expected instead.
        QCOMPARE(child<EHStatusBadge>(form, QStringLiteral("abilityPoints"))->valueColor(), QColor(0x7B, 0xD8, 0x8F));
        // Nothing costs nothing once the budget is spent, except going down.
        for (const char* key : {"STR", "DEX", "CON", "INT", "WIS", "CHA"}) {
            QVERIFY(!form.canIncreaseAbility(QString::fromLatin1(key)));
        }
        QVERIFY(child<EHIconButton>(form, QStringLiteral("abilityMinus_CHA"))->isEnabled());
    }

    void scoresStayWithin0And20_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<int>("expected");
        QTest::addRow("0 does not go lower") << 0 << -1 << false << 0;
        QTest::addRow("20 does not go higher, even unlimited") << 20 << +1 << true << 20;
        // One step down from 25 would be 24, but the result is clamped to 20, so the first change
        // brings an oversized score back into range.
        QTest::addRow("above 20 is pulled down") << 25 << -1 << true << 20;
        QTest::addRow("1 goes to 0") << 1 << -1 << false << 0;
    }
    void scoresStayWithin0And20()
    {
        QFETCH(int, start);
        QFETCH(int, step);
        QFETCH(bool, unlimited);
        QFETCH(int, expected);
        AbilitiesStepForm form(screen(recommended({start, 8, 8, 8, 8, 8})));
        form.setUnlimited(unlimited);
        form.changeAbility(QStringLiteral("STR"), step);
        QCOMPARE(form.value(QStringLiteral("STR")), qint64(expected));
        // Both buttons follow the score after the step. The limited rows end at 0 with 27 + 8 = 35
        // points left, so there only the range can close a button, not the budget.
        QCOMPARE(child<EHIconButton>(form, QStringLiteral("abilityMinus_STR"))->isEnabled(), expected > 0);
        QCOMPARE(child<EHIconButton>(form, QStringLiteral("abilityPlus_STR"))->isEnabled(), expected < 20);
    }

    void theSwitchLiftsTheBudget()
    {
        AbilitiesStepForm form(screen(Json::object()));
        auto* toggle = child<EHSwitch>(form, QStringLiteral("abilityUnlimitedSwitch"));
        auto* subtitle = child<EHText>(form, QStringLiteral("abilityUnlimitedSubtitle"));
        QCOMPARE(subtitle->text(), QStringLiteral("Работает стандартное ограничение на 27 очков."));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Отключить ограничение"));
        // Clicks the switch rather than calling setUnlimited(), so the link from the widget to the
        // form is covered too.
        toggle->click();
        QVERIFY(form.isUnlimited());
        QCOMPARE(subtitle->text(),
                 QStringLiteral("Можно вручную ставить любые значения и использовать броски кубиков."));
        for (const char* key : {"STR", "DEX", "CON"}) {
            // Twelve steps lead from 8 to 20; the other three must change nothing.
            for (int i = 0; i < 15; ++i) {
                form.changeAbility(QString::fromLatin1(key), +1);
            }
            QCOMPARE(form.value(QString::fromLatin1(key)), qint64(20));
        }
        // Three scores of 20 cost 30 each. The balance is still kept with the limit off, and
        // simply goes below zero.
        QCOMPARE(form.remainingPoints(), 27 - 90);
        QCOMPARE(badge(form), QStringLiteral("-63"));
        QCOMPARE(child<EHStatusBadge>(form, QStringLiteral("abilityPoints"))->valueColor(),
                 AppTheme::dark().palette.error);
        QVERIFY(child<EHIconButton>(form, QStringLiteral("abilityPlus_INT"))->isEnabled());
        // Back under the limit: no rise while over budget, lowering still works.
        toggle->click();
        QVERIFY(!form.isUnlimited());
        QVERIFY(!child<EHIconButton>(form, QStringLiteral("abilityPlus_INT"))->isEnabled());
        form.changeAbility(QStringLiteral("INT"), +1);
        QCOMPARE(form.value(QStringLiteral("INT")), qint64(8));
        // Turning the limit back on left the scores alone, so the balance is still -63. Going to
        // 19 gives back 30 - 24 = 6 points, and the step is allowed although -57 remains over
        // budget.
        form.changeAbility(QStringLiteral("STR"), -1);
        QCOMPARE(form.value(QStringLiteral("STR")), qint64(19));
    }

    void diceRollFourAndDropTheLowest()
    {
        // The fixed seed repeats the same generator output in each run, so the check below does
        // not depend on luck.
        std::mt19937 generator(12345);
        QSet<int> seen;
        // The rarest total is 3, which needs four ones, a chance of 1 in 1296. Fair dice should
        // give it about four times in 5000 rolls.
        for (int i = 0; i < 5000; ++i) {
            const int roll = AbilitiesStepForm::rollFourDropLowest(generator);
            QVERIFY2(roll >= 3 && roll <= 18, qPrintable(QString::number(roll)));
            seen.insert(roll);
        }
        // Every total from 3 to 18 turns up over that many rolls.
        QCOMPARE(seen.size(), 16);
    }

    void theDiceButtonSetsARollWhateverTheBudget()
    {
        // Three scores of 15 cost 9 each and use up all 27 points, so a paid step for CHA is out
        // of reach and only a roll can raise it.
        AbilitiesStepForm form(screen(recommended({15, 15, 15, 8, 8, 8})));
        QCOMPARE(form.remainingPoints(), 0);
        auto* dice = child<EHIconButton>(form, QStringLiteral("abilityRoll_CHA"));
        QSet<qint64> seen;
        for (int i = 0; i < 400; ++i) {
            dice->click();
            const qint64 score = form.value(QStringLiteral("CHA"));
            QVERIFY(score >= 3 && score <= 18);
            seen.insert(score);
        }
        // The bound is loose because the test hands the button no seed.
        QVERIFY2(seen.size() > 5, "the rolls do not vary");
        // A high roll may push the points below zero; the badge says so.
        form.setUnlimited(true);
        // The limit must be off here: 20 costs 30 points, so under the budget changeAbility()
        // would stop short and the loop would never end.
        while (form.value(QStringLiteral("CHA")) < 20) {
            form.changeAbility(QStringLiteral("CHA"), +1);
        }
        form.setUnlimited(false);
        QVERIFY(form.remainingPoints() < 0);
        // The balance is 27 - 27 - 30 = -30 with the limit on. CHA stands at 20 and a roll gives
        // 18 at most, so a score of 18 or less proves that the button still works over budget.
        dice->click();
        QVERIFY(form.value(QStringLiteral("CHA")) <= 18);
    }

    void keysAndLabels_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("firstTitle");
        // Without an abilities map the form falls back to the standard keys and their built-in
        // titles, though only STR is mentioned.
        QTest::addRow("no labels: the six standard ones")
            << R"({"recommended": {"str": 10}})" << QStringList{"STR", "DEX", "CON", "INT", "WIS", "CHA"} << "Сила";
        QTest::addRow("server labels, keys upper-cased")
            << R"({"abilities": {"dex": "Ловк.", "str": "Сила"}, "recommended": {"str": 12}})"
            << QStringList{"STR", "DEX"} << "Сила";
        // WIS comes from the bonuses and SAN from the recommendations, so each of the three maps
        // can add an ability. WIS has no label from the server, and its title is then the key, not
        // a built-in name.
        QTest::addRow("extra keys after the standard ones, first seen first")
            << R"({"abilities": {"LUCK": "Удача", "CHA": "Харизма"}, "recommended": {"SAN": 9}, "bonuses": {"wis": 1}})"
            << QStringList{"WIS", "CHA", "LUCK", "SAN"} << "WIS";
        QTest::addRow("a label that is not text shows the key")
            << R"({"abilities": {"INT": 5}})" << QStringList{"INT"} << "INT";
    }
    void keysAndLabels()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, order);
        QFETCH(QString, firstTitle);
        const Json json = Json::parse(data.toStdString());
        // Checks the static helpers first and the form after them, so a failure shows whether the
        // order went wrong in the helpers or in the form.
        const AbilitiesStepForm::AbilityValues values = AbilitiesStepForm::normalizeAbilityValues(json);
        QCOMPARE(AbilitiesStepForm::abilityOrderFor(values), order);
        AbilitiesStepForm form(screen(json));
        QCOMPARE(form.orderedKeys(), order);
        auto* card = form.findChild<QWidget*>(QStringLiteral("abilityCard_") + order.constFirst());
        QVERIFY(card);
        QCOMPARE(card->accessibleName(), firstTitle);
    }

    void theCardsShowRecommendationsAndBonuses()
    {
        // DEX is recommended as text and must still be read as the number 14; CON is not mentioned
        // and starts at 8. A bonus stays apart from the score: DEX totals 14 + 2 = 16 and CHA 8 -
        // 1 = 7.
        AbilitiesStepForm form(screen(Json::parse(R"({"recommended": {"STR": 15, "DEX": "14"},
                                                      "bonuses": {"dex": 2, "INT": "1", "CHA": -1}})")));
        QCOMPARE(form.value(QStringLiteral("DEX")), qint64(14));
        QCOMPARE(form.value(QStringLiteral("CON")), qint64(8));
        QCOMPARE(child<EHText>(form, QStringLiteral("abilityTotal_DEX"))->text(), QStringLiteral("Итог 16"));
        QCOMPARE(child<EHText>(form, QStringLiteral("abilityTotal_CHA"))->text(), QStringLiteral("Итог 7"));
        QCOMPARE(child<EHStatusBadge>(form, QStringLiteral("abilityBonus_DEX"))->shownText(),
                 QStringLiteral("Бонус +2"));
        // A negative bonus lowers the total but gets no badge.
        QVERIFY(!child<EHStatusBadge>(form, QStringLiteral("abilityBonus_CHA")));
        QVERIFY(child<EHText>(form, QStringLiteral("abilityBonusNote")));

        // A bonus of 0 counts as no bonus, so the note is left out.
        AbilitiesStepForm plain(screen(Json::parse(R"({"bonuses": {"STR": 0}})")));
        QVERIFY(!child<EHText>(plain, QStringLiteral("abilityBonusNote")));
    }

    void thePayloadCarriesTheBaseScoresInDisplayOrder()
    {
        AbilitiesStepForm form(screen(Json::parse(R"({"abilities": {"CHA": "Харизма", "STR": "Сила", "LUCK": "Удача"},
                                                      "recommended": {"STR": 15}, "bonuses": {"STR": 2}})")));
        form.changeAbility(QStringLiteral("CHA"), -1);
        QList<Json> sent;
        // Payloads are gathered in a list, so a signal sent twice for one click would fail the
        // size check.
        connect(&form, &WizardStepForm::submitted, this, [&sent](const Json& payload) { sent.append(payload); });
        form.findChild<EHButton*>(QStringLiteral("wizardStepSubmit"))->click();
        QCOMPARE(sent.size(), 1);
        // STR goes out as 15, without its bonus of 2, and the untouched LUCK as 8. Comparing text
        // also checks the order, which relies on Json keeping insertion order; sorted keys would
        // put CHA first.
        QCOMPARE(fromStd(sent.constFirst().dump()), QStringLiteral(R"({"abilities":{"STR":15,"CHA":7,"LUCK":8}})"));
    }

    void submittingFreezesTheForm()
    {
        AbilitiesStepForm form(screen(Json::object()));
        form.setSubmitting(true);
        for (const char* name : {"abilityPlus_STR", "abilityMinus_STR", "abilityRoll_STR"}) {
            QVERIFY(!child<EHIconButton>(form, QString::fromLatin1(name))->isEnabled());
        }
        auto* toggle = child<EHSwitch>(form, QStringLiteral("abilityUnlimitedSwitch"));
        QVERIFY(!toggle->isEnabled());
        // Disabled widgets are not enough: the same changes made by direct calls have to be
        // ignored as well.
        form.rollAbility(QStringLiteral("STR"));
        form.changeAbility(QStringLiteral("STR"), +1);
        form.setUnlimited(true);
        QCOMPARE(form.value(QStringLiteral("STR")), qint64(8));
        QVERIFY(!form.isUnlimited());
        // The refused call must leave the switch off too, or it would disagree with the form.
        QVERIFY(!toggle->isChecked());
        form.setSubmitting(false);
        QVERIFY(toggle->isEnabled());
        QVERIFY(child<EHIconButton>(form, QStringLiteral("abilityPlus_STR"))->isEnabled());
    }

    void cardsTakeTwoColumnsWhenThereIsRoom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        // Two columns need a gap of 12 and at least 132 for each card: 2 * 132 + 12 = 276. One
        // pixel less puts the cards under each other.
        QTest::addRow("275: one column") << 275 << false;
        QTest::addRow("276: two columns") << 276 << true;
        QTest::addRow("700: two columns") << 700 << true;
    }
    void cardsTakeTwoColumnsWhenThereIsRoom()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        AbilitiesStepForm form(screen(Json::object()));
        auto* grid = form.findChild<QWidget*>(QStringLiteral("abilityGrid"));
        // A widget that was never shown gets no resize event yet, so the layout is given its
        // geometry by hand.
        grid->resize(width, grid->heightForWidth(width));
        grid->layout()->setGeometry(QRect(0, 0, width, grid->heightForWidth(width)));
        auto* str = form.findChild<QWidget*>(QStringLiteral("abilityCard_STR"));
        auto* dex = form.findChild<QWidget*>(QStringLiteral("abilityCard_DEX"));
        QCOMPARE(str->y() == dex->y(), sideBySide);
        const int columns = sideBySide ? 2 : 1;
        // At 700 each of the two cards gets (700 - 12) / 2 = 344; at 275 the single column takes
        // the full width.
        QCOMPARE(str->width(), (width - (columns - 1) * 12) / columns);
    }
};

// The Q_OBJECT class lives in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(AbilitiesStepFormTest)
#include "abilities_step_form_test.moc"
