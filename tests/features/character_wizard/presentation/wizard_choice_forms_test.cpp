/*
 * Drives the features, skills, spells and languages step forms through their tiles and compares
 * status texts, limit titles and the emitted JSON with literal expectations. A test builds its
 * form from the data that screen() wraps, taps tiles, and then usually calls submittedPayload(),
 * which presses the submit button and captures what the form emits. The data constants are shared
 * between tests but parsed anew for each form, so no choice carries over from one test to the
 * next. Payloads are compared as whole strings, so the order of keys and of ids is part of what is
 * checked.
 */
#include "app/navigation/navigator.h"
#include "features/character_wizard/presentation/features_step_form.h"
#include "features/character_wizard/presentation/languages_step_form.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "features/character_wizard/presentation/skills_step_form.h"
#include "features/character_wizard/presentation/spell_selection_tile.h"
#include "features/character_wizard/presentation/spells_step_form.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_spell_details_sheet.h"
#include "shared/ui/eh_text.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Wraps a step's data in the envelope of type and data that WizardScreenData::fromJson takes. The
// text goes through Json::parse first, so it has to be well-formed JSON; rows about wrong types
// use valid JSON of the wrong shape.
WizardScreenData screen(const char* type, const char* data)
{
    return WizardScreenData::fromJson(Json{{"type", type}, {"data", Json::parse(data)}});
}

// The payload the form hands to the host when its button is pressed, as compact JSON text.
QString submittedPayload(WizardStepForm& form)
{
    // A list rather than a single value, so that a double emission is noticed: the payload text is
    // returned only when exactly one arrived.
    QList<Json> sent;
    // The lambda refers to the local list, so the connection must end before this function
    // returns. Without the disconnect below, a later press on the same form would write to a list
    // that no longer exists.
    const QMetaObject::Connection connection =
        QObject::connect(&form, &WizardStepForm::submitted, [&sent](const Json& payload) { sent.append(payload); });
    auto* button = form.findChild<EHButton*>(QStringLiteral("wizardStepSubmit"));
    if (button && button->isEnabled()) {
        button->click();
    }
    QObject::disconnect(connection);
    // Tested again after the click, so a form that disables its button while handling it gives
    // this marker too. Neither marker is valid JSON, so it cannot equal an expected payload, and a
    // failed comparison shows which case occurred.
    if (!button || !button->isEnabled()) {
        return QStringLiteral("<no button>");
    }
    return sent.size() == 1 ? fromStd(sent.constFirst().dump()) : QStringLiteral("<not submitted>");
}

// Finds a text by object name at any depth below root. The result is null when there is no such
// child, and tests rely on that to check that a text was not created.
EHText* text(QWidget& root, const QString& name)
{
    return root.findChild<EHText*>(name);
}

// Seven options in four groups, which tiles() returns as one flat list: 0 and 1 are ids 21 and 22,
// 2 and 3 are 31 and 32, 4 and 5 are 41 and 42, and 6 is 43. Feature 12 and option 32 have no
// usable name.
const char* featuresData = R"({
    "required_features": [{"id": 11, "name": "Spellcasting", "description": "You can cast spells."},
                          {"id": 12, "name": null}],
    "selectable_feature_groups": [
        {"options": [{"id": 21, "name": "Archery"}, {"id": 22, "name": "Defense"}]},
        {"options": [{"id": 31, "name": "Draconic"}, {"id": 32}]},
        {"group": "Стиль", "options": [{"id": 41, "name": "Dueling"}, {"id": 42, "name": "Protection"}]},
        {"group": "Стиль", "name": "ignored", "options": [{"id": 43, "name": "Great Weapon Fighting"}]}
    ]})";

// Skill 3 stands in both lists, which the blocking test depends on. One limit is a number and the
// other is text, so both spellings have to be read, and skill 6 has no name.
const char* skillsData = R"({
    "class_skills": [{"id": 1, "name": "Arcana"}, {"id": 2, "name": "History"}, {"id": 3, "name": "Insight"},
                     {"id": 4, "name": "Investigation"}],
    "race_skills": [{"id": 3, "name": "Insight"}, {"id": 5, "name": "Perception"}, {"id": 6}],
    "class_skills_count": 2, "race_skills_count": "1"})";

// Level 0 has no entry in spells_count, and the count for level 2 names its level as text. Level 1
// offers four spells for two places, so it can be filled with some left over.
const char* spellsData = R"({
    "spell_levels": [
        {"level": 0, "spells": [{"id": 1, "name": "Fire Bolt"}, {"id": 2, "name": "Light"}]},
        {"level": 1, "spells": [{"id": 5, "name": "Magic Missile", "level": 1, "components": ["verbal"]},
                                {"id": 6, "name": "Shield"}, {"id": 7, "name": "Sleep"}, {"id": 8}]},
        {"level": 2, "spells": [{"id": 9, "name": "Misty Step"}]}
    ],
    "spells_count": [{"level": 1, "count": 2}, {"level": "2", "count": 1}],
    "component_labels": {"verbal": "Вербальный"}})";

// Four selectable languages against a limit of 2 leave room to go over it. Languages 2 and 6 lack
// a name, one in each list, to show the substitute name in both places.
const char* languagesData = R"({
    "fixed_languages": [{"id": 1, "name": "Common"}, {"id": 2}],
    "selectable_languages": [{"id": 3, "name": "Elvish"}, {"id": 4, "name": "Dwarvish"},
                             {"id": 5, "name": "Draconic"}, {"id": 6, "name": null}],
    "selectable_count": 2})";

} // namespace

// The selection forms of the wizard: features, skills, spells and languages, on their own.
class WizardChoiceFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this function to fill the table, then runs featureGroupKeys once for each row.
    // Each row holds a group, its position counted from zero, and the key expected for it.
    void featureGroupKeys_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("key");
        QTest::addRow("group text") << R"({"group": "Боевой стиль", "name": "x"})" << 0 << "Боевой стиль";
        QTest::addRow("name trimmed") << R"({"name": "  Draconic ancestry "})" << 0 << "Draconic ancestry";
        // A null group counts as missing, so the title is reached; position 3 plays no part
        // because a text was found.
        QTest::addRow("title") << R"({"group": null, "title": "Origin"})" << 3 << "Origin";
        QTest::addRow("numeric id") << R"({"id": 7})" << 0 << "7";
        // With nothing to name it, the group is called by its position plus one: position 1 gives
        // "Группа 2".
        QTest::addRow("nothing") << R"({"options": []})" << 1 << "Группа 2";
        // Blank text is not the same as null: the group field is present, so the name is not
        // tried, and position 2 gives "Группа 3".
        QTest::addRow("empty group does not fall through") << R"({"group": " ", "name": "Named"})" << 2 << "Группа 3";
    }
    void featureGroupKeys()
    {
        // QFETCH looks the column up by the variable's name and type, so both must match the
        // addColumn calls above.
        QFETCH(QString, group);
        QFETCH(int, position);
        QFETCH(QString, key);
        QCOMPARE(FeaturesStepForm::groupKey(Json::parse(group.toStdString()), position), key);
    }

    void featureGroupsKeepTheirOwnChoicesOrShareOne()
    {
        FeaturesStepForm form(screen("features", featuresData));
        const QList<SelectionTile*> tiles = form.tiles();
        QCOMPARE(tiles.size(), 7);
        const auto titles = form.findChildren<EHText*>(QStringLiteral("featureGroupTitle"));
        // There is a heading for each group, so four, although the last two have the same key. The
        // shared key joins their choices, not their headings.
        QCOMPARE(titles.size(), 4);
        QCOMPARE(titles.at(0)->text(), QStringLiteral("Группа 1"));
        QCOMPARE(titles.at(1)->text(), QStringLiteral("Группа 2"));
        // Tile 3 is option 32, which has no name and so shows the general word for a feature.
        QCOMPARE(tiles.at(3)->name(), QStringLiteral("Особенность"));

        // The two untitled groups keep separate choices.
        tiles.at(0)->tap();
        tiles.at(3)->tap();
        QVERIFY(tiles.at(0)->isSelected());
        QVERIFY(tiles.at(3)->isSelected());
        QCOMPARE(tiles.at(0)->status(), QStringLiteral("Выбрано"));
        QCOMPARE(tiles.at(1)->status(), QStringLiteral("Выбрать этот вариант"));
        // Another option of the same group replaces the choice.
        tiles.at(1)->tap();
        QVERIFY(!tiles.at(0)->isSelected());
        QVERIFY(tiles.at(1)->isSelected());
        // The two groups titled "Стиль" share one choice.
        tiles.at(4)->tap();
        tiles.at(6)->tap();
        QVERIFY(!tiles.at(4)->isSelected());
        QVERIFY(tiles.at(6)->isSelected());
        // Option 22 replaced 21 in the first group, 32 stands for the second, and 43 replaced 41
        // under the shared title. The required features 11 and 12 are sent without any tap.
        QCOMPARE(submittedPayload(form),
                 QStringLiteral(R"({"required_features":[11,12],"selectable_features":[22,32,43]})"));
    }

    void featurePayloads_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("payload");
        // An id given as the text "4" is sent as the number 4, next to one that was a number from
        // the start.
        QTest::addRow("required only") << R"({"required_features": [{"id": 3, "name": "Darkvision"}, {"id": "4"}]})"
                                       << R"({"required_features":[3,4],"selectable_features":[]})";
        // The button works even though the group has no choice, so this form does not insist on an
        // answer for each group.
        QTest::addRow("groups without a choice are left out")
            << R"({"selectable_feature_groups": [{"group": "A", "options": [{"id": 1}]}]})"
            << R"({"required_features":[],"selectable_features":[]})";
        QTest::addRow("nothing offered") << R"({})"
                                         << R"({"required_features":[],"selectable_features":[]})";
        // An object where a list belongs, or a text in its place, counts as an empty list; the
        // form is still built and can be submitted.
        QTest::addRow("mistyped lists read empty")
            << R"({"required_features": {"id": 1}, "selectable_feature_groups": "x"})"
            << R"({"required_features":[],"selectable_features":[]})";
    }
    void featurePayloads()
    {
        QFETCH(QString, data);
        QFETCH(QString, payload);
        // The byte array from toUtf8() is a temporary that lives until the end of this statement.
        // That is long enough because screen() parses the text before it returns.
        FeaturesStepForm form(screen("features", data.toUtf8().constData()));
        QCOMPARE(submittedPayload(form), payload);
    }

    void featuresWithoutOptionsSaySo()
    {
        FeaturesStepForm empty(screen("features", "{}"));
        // Checked before the text is read in the next line: QVERIFY leaves the test on failure, so
        // a missing child is not dereferenced.
        QVERIFY(text(empty, QStringLiteral("featuresEmpty")));
        QCOMPARE(text(empty, QStringLiteral("featuresEmpty"))->text(),
                 QStringLiteral("На этом шаге сервер не вернул вариантов особенностей."));
        FeaturesStepForm full(screen("features", featuresData));
        QVERIFY(!text(full, QStringLiteral("featuresEmpty")));
    }

    void skillGroupsHonourTheirLimits()
    {
        SkillsStepForm form(screen("skills", skillsData));
        using G = SkillsStepForm::Group;
        // The brackets hold the number chosen and the limit, so a fresh form shows 0 of 2 here and
        // 0 of 1 for race, whose limit came as text.
        QCOMPARE(form.limitLine(G::klass), QStringLiteral("Choose 2 (0/2)"));
        QCOMPARE(form.limitLine(G::race), QStringLiteral("Choose 1 (0/1)"));
        QCOMPARE(form.tile(G::race, 6)->name(), QStringLiteral("Навык"));
        form.tile(G::klass, 2)->tap();
        form.tile(G::klass, 1)->tap();
        QCOMPARE(form.limitLine(G::klass), QStringLiteral("Choose 2 (2/2)"));
        // limitLine() was asked directly above; this reads the label itself, so a label left stale
        // after a tap would be caught.
        QCOMPARE(text(form, QStringLiteral("classSkillsLimit"))->text(), QStringLiteral("Choose 2 (2/2)"));
        // A third class skill does nothing.
        form.tile(G::klass, 4)->tap();
        QVERIFY(!form.tile(G::klass, 4)->isSelected());
        // A full group keeps the ordinary prompt on its unchosen tiles, unlike a full spell level,
        // which says that its limit is used up.
        QCOMPARE(form.tile(G::klass, 4)->status(), QStringLiteral("Нажмите, чтобы выбрать"));
        // Taking one back makes room again.
        form.tile(G::klass, 2)->tap();
        form.tile(G::klass, 4)->tap();
        // Skills 2 and 1 filled the two places and 4 was refused. Dropping 2 left one place, which
        // 4 then took, so 1 and 4 remain; race_skills is sent as an empty list, not left out.
        QCOMPARE(submittedPayload(form), QStringLiteral(R"({"class_skills":[1,4],"race_skills":[]})"));
    }

    // Both directions are covered, since either group can be the one that blocks. The status names
    // the group that holds the skill, not the one showing the blocked tile.
    void skillsChosenInOneGroupAreBlockedInTheOther_data()
    {
        QTest::addColumn<bool>("raceFirst");
        QTest::addColumn<QString>("blockedStatus");
        QTest::addColumn<QString>("payload");
        QTest::addRow("race first") << true << "Already chosen by race"
                                    << R"({"class_skills":[],"race_skills":[3]})";
        QTest::addRow("class first") << false << "Already chosen by class"
                                     << R"({"class_skills":[3],"race_skills":[]})";
    }
    void skillsChosenInOneGroupAreBlockedInTheOther()
    {
        QFETCH(bool, raceFirst);
        QFETCH(QString, blockedStatus);
        QFETCH(QString, payload);
        using G = SkillsStepForm::Group;
        SkillsStepForm form(screen("skills", skillsData));
        const G first = raceFirst ? G::race : G::klass;
        const G second = raceFirst ? G::klass : G::race;
        // Insight, id 3, is the only skill offered by both groups.
        form.tile(first, 3)->tap();
        // The pointer is used again after later taps, so the test needs the form to update this
        // tile in place rather than build a new one.
        SelectionTile* blocked = form.tile(second, 3);
        QVERIFY(blocked->isBlocked());
        QVERIFY(!blocked->isSelected());
        QCOMPARE(blocked->status(), blockedStatus);
        QVERIFY(!blocked->isEnabled());
        QCOMPARE(blocked->accessibleName(), QStringLiteral("Insight, ") + blockedStatus);
        // tap() is called on the tile directly, so a disabled tile has to ignore the call as well
        // as real input.
        blocked->tap();
        QVERIFY(!blocked->isSelected());
        QCOMPARE(submittedPayload(form), payload);
        // Taking it back in the first group frees it in the second.
        form.tile(first, 3)->tap();
        QVERIFY(!blocked->isBlocked());
        QCOMPARE(blocked->status(), QStringLiteral("Нажмите, чтобы выбрать"));
    }

    void spellLevelsHaveTheirOwnLimits()
    {
        SpellsStepForm form(screen("spells", spellsData));
        // Level 0 has a title of its own without a number. Its limit is missing and reads as 0, so
        // it counts as full with nothing chosen.
        QCOMPARE(form.levelTitle(0), QStringLiteral("Заговоры (0/0)"));
        QCOMPARE(form.levelTitle(1), QStringLiteral("Заклинания 1 уровня (0/2)"));
        QCOMPARE(text(form, QStringLiteral("spellLevelTitle_2"))->text(), QStringLiteral("Заклинания 2 уровня (0/1)"));
        // A level without a count takes nothing.
        for (const qint64 id : {1, 2}) {
            SpellSelectionTile* tile = form.tile(0, id);
            QCOMPARE(tile->status(), QStringLiteral("Лимит на этот уровень исчерпан"));
            QVERIFY(tile->isDimmed());
            tile->tap();
            QVERIFY(!tile->isSelected());
        }
        QCOMPARE(form.tile(1, 8)->name(), QStringLiteral("Spell"));

        // Spell 7 is tapped before 5 so that the order of choosing differs from the order in the
        // list; the checks on chosen() and on the payload can then tell them apart.
        form.tile(1, 7)->tap();
        QCOMPARE(form.tile(1, 7)->status(), QStringLiteral("Выбрано"));
        QCOMPARE(form.tile(1, 5)->status(), QStringLiteral("Нажмите, чтобы выбрать"));
        form.tile(1, 5)->tap();
        QCOMPARE(text(form, QStringLiteral("spellLevelTitle_1"))->text(), QStringLiteral("Заклинания 1 уровня (2/2)"));
        // Only the unchosen tiles of a full level are dimmed. The chosen ones stay bright, since
        // they can still be tapped to give a place back.
        QCOMPARE(form.tile(1, 6)->status(), QStringLiteral("Лимит на этот уровень исчерпан"));
        QVERIFY(form.tile(1, 6)->isDimmed());
        QVERIFY(!form.tile(1, 5)->isDimmed());
        form.tile(1, 6)->tap();
        QCOMPARE(form.chosen(1), (QList<qint64>{7, 5}));
        // The other levels are untouched by a full level.
        QCOMPARE(form.tile(2, 9)->status(), QStringLiteral("Нажмите, чтобы выбрать"));
        // Levels become text keys, and a level with nothing chosen is still sent with an empty
        // list.
        QCOMPARE(submittedPayload(form), QStringLiteral(R"({"selected_spells":{"0":[],"1":[7,5],"2":[]}})"));

        // Taking back 7 leaves 1 of 2 places used, so spell 6 has to lose its limit status at
        // once, without being tapped itself.
        form.tile(1, 7)->tap();
        QCOMPARE(form.tile(1, 6)->status(), QStringLiteral("Нажмите, чтобы выбрать"));
        QVERIFY(!form.tile(1, 6)->isDimmed());
    }

    void spellPayloadsListEveryLevel_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("payload");
        QTest::addRow("no levels") << R"({})"
                                   << R"({"selected_spells":{}})";
        // Level 3 comes before 1 in the data and stays first in the payload, so levels are not
        // sorted. A level with no spells key is treated like one with an empty list.
        QTest::addRow("levels without spells") << R"({"spell_levels": [{"level": 3}, {"level": 1, "spells": []}]})"
                                               << R"({"selected_spells":{"3":[],"1":[]}})";
    }
    void spellPayloadsListEveryLevel()
    {
        QFETCH(QString, data);
        QFETCH(QString, payload);
        SpellsStepForm form(screen("spells", data.toUtf8().constData()));
        QCOMPARE(submittedPayload(form), payload);
    }

    void aSpellTileOpensTheSpellDetails()
    {
        // The route factory returns an empty pointer for each request. That is enough here because
        // the page is set directly and the details are expected as a modal, not as a named route.
        Navigator navigator([](const RouteSettings&) { return std::unique_ptr<Route>(); });
        navigator.resize(1000, 700);
        auto* form = new SpellsStepForm(screen("spells", spellsData));
        navigator.setHomePage(form);
        navigator.show();
        SpellSelectionTile* tile = form->tile(1, 5);
        QCOMPARE(tile->detailsButton()->toolTip(), QStringLiteral("О заклинании"));
        tile->detailsButton()->click();
        // The modal may open only after events are processed, so the macro keeps the event loop
        // running and retries until the count is 1 or its timeout ends.
        QTRY_COMPARE(navigator.openModals().size(), 1);
        // qobject_cast gives null for a modal of another class, which the next line turns into a
        // failure before details() is read.
        auto* sheet = qobject_cast<EHSpellDetailsSheet*>(navigator.openModals().constFirst());
        QVERIFY(sheet);
        QCOMPARE(sheet->details().title, QStringLiteral("Magic Missile"));
        QCOMPARE(sheet->details().levelLine, QStringLiteral("1 уровень"));
        bool labelled = false;
        // All chips are searched because the test does not fix their order or number. The spell
        // itself only carries "verbal"; the text looked for comes from component_labels in the
        // step data.
        for (const auto& chip : sheet->details().chips) {
            labelled = labelled || chip.second == QStringLiteral("Вербальный");
        }
        QVERIFY(labelled);
        // Asking for the details chooses nothing.
        QVERIFY(!tile->isSelected());
        navigator.pop();
        // Closing is also waited for, so the modal is gone before the navigator is destroyed at
        // the end of the test.
        QTRY_COMPARE(navigator.openModals().size(), 0);
    }

    void languagesOverTheLimitAreAllowedAndMarked()
    {
        LanguagesStepForm form(screen("languages", languagesData));
        QCOMPARE(form.fixedTiles().size(), 2);
        QVERIFY(text(form, QStringLiteral("fixedLanguagesTitle")));
        for (SelectionTile* fixed : form.fixedTiles()) {
            QVERIFY(fixed->isSelected());
            QCOMPARE(fixed->status(), QStringLiteral("Доступен автоматически"));
            // This tap must leave no trace: the payloads below list only selectable ids, so fixed
            // languages are neither switched off nor sent.
            fixed->tap();
        }
        QCOMPARE(form.fixedTiles().at(1)->name(), QStringLiteral("Язык"));
        QCOMPARE(form.tile(6)->name(), QStringLiteral("Язык"));
        QCOMPARE(text(form, QStringLiteral("languagesLimitHint"))->text(),
                 QStringLiteral("Лимит учитывается как подсказка. При необходимости можно выбрать больше."));

        form.tile(5)->tap();
        form.tile(3)->tap();
        // Two chosen out of 2 is exactly the limit, which does not count as over it, so the plain
        // status is kept.
        QCOMPARE(form.tile(5)->status(), QStringLiteral("Выбран"));
        QCOMPARE(form.tile(4)->status(), QStringLiteral("Нажмите, чтобы выбрать"));
        form.tile(4)->tap();
        QCOMPARE(text(form, QStringLiteral("languagesCountTitle"))->text(),
                 QStringLiteral("Дополнительные языки (3/2)"));
        // The third choice changes the status of all three, including the two made while there was
        // still room, because the mark depends on the total and not on which came last.
        for (const qint64 id : {3, 4, 5}) {
            QCOMPARE(form.tile(id)->status(), QStringLiteral("Выбран сверх лимита"));
        }
        QCOMPARE(form.tile(6)->status(), QStringLiteral("Нажмите, чтобы выбрать"));
        // The ids follow the order of the taps, 5, 3, 4, and the one beyond the limit is sent like
        // the others.
        QCOMPARE(submittedPayload(form), QStringLiteral(R"({"selected_languages":[5,3,4]})"));

        form.tile(3)->tap();
        // Removing 3 brings the total back to 2 of 2, so the mark disappears from the rest, and 5
        // and 4 keep their order.
        QCOMPARE(form.tile(5)->status(), QStringLiteral("Выбран"));
        QCOMPARE(submittedPayload(form), QStringLiteral(R"({"selected_languages":[5,4]})"));
    }

    // A limit of 0 and a missing limit must look the same: a hint that no limit is set, and no
    // mark however many are chosen. The row with limit 1 is the contrast, where the same two taps
    // go over.
    void languagesWithoutALimit_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("status");
        QTest::addRow("zero") << R"({"selectable_languages": [{"id": 1}, {"id": 2}], "selectable_count": 0})"
                              << "Базовый лимит не задан, но выбор дополнительных языков доступен."
                              << "Выбран";
        QTest::addRow("absent") << R"({"selectable_languages": [{"id": 1}, {"id": 2}]})"
                                << "Базовый лимит не задан, но выбор дополнительных языков доступен."
                                << "Выбран";
        QTest::addRow("one") << R"({"selectable_languages": [{"id": 1}, {"id": 2}], "selectable_count": 1})"
                             << "Лимит учитывается как подсказка. При необходимости можно выбрать больше."
                             << "Выбран сверх лимита";
    }
    void languagesWithoutALimit()
    {
        QFETCH(QString, data);
        QFETCH(QString, hint);
        QFETCH(QString, status);
        LanguagesStepForm form(screen("languages", data.toUtf8().constData()));
        // These rows have no fixed_languages, and then the heading for them is not created at all.
        QVERIFY(!text(form, QStringLiteral("fixedLanguagesTitle")));
        QCOMPARE(text(form, QStringLiteral("languagesLimitHint"))->text(), hint);
        form.tile(1)->tap();
        form.tile(2)->tap();
        QCOMPARE(form.tile(1)->status(), status);
        QCOMPARE(submittedPayload(form), QStringLiteral(R"({"selected_languages":[1,2]})"));
    }

    void emptyLanguagesSendAnEmptyList()
    {
        LanguagesStepForm form(screen("languages", "{}"));
        // Without data both numbers are 0, and the form can still be submitted.
        QCOMPARE(form.countTitle(), QStringLiteral("Дополнительные языки (0/0)"));
        QCOMPARE(submittedPayload(form), QStringLiteral(R"({"selected_languages":[]})"));
    }

    // While the host submits, no tile reacts and the button says so.
    void submittingFreezesTheChoices()
    {
        SkillsStepForm skills(screen("skills", skillsData));
        skills.setSubmitting(true);
        auto* button = skills.findChild<EHButton*>(QStringLiteral("wizardStepSubmit"));
        QCOMPARE(button->label(), QStringLiteral("Сохранение..."));
        QVERIFY(!button->isEnabled());
        SelectionTile* tile = skills.tile(SkillsStepForm::Group::klass, 1);
        QVERIFY(!tile->isEnabled());
        // The tap falls inside the frozen period, while the selection is checked after it ends.
        // That shows the tap was dropped and not merely held back.
        tile->tap();
        skills.setSubmitting(false);
        QVERIFY(!tile->isSelected());
        QCOMPARE(button->label(), QStringLiteral("Продолжить"));
        QVERIFY(tile->isEnabled());

        SpellsStepForm spells(screen("spells", spellsData));
        spells.setSubmitting(true);
        // Level 1 has 0 of 2 chosen here, so the dimming comes from submitting and not from the
        // limit.
        QVERIFY(spells.tile(1, 5)->isDimmed());
        // toggle() is called on the form without going through a tile, so the form itself has to
        // refuse the change while submitting.
        spells.toggle(1, 5);
        QVERIFY(spells.chosen(1).isEmpty());

        LanguagesStepForm languages(screen("languages", languagesData));
        languages.setSubmitting(true);
        languages.toggle(3);
        // Submitting has to be switched off before the payload is read, because submittedPayload()
        // returns its marker when the button is disabled.
        languages.setSubmitting(false);
        QCOMPARE(submittedPayload(languages), QStringLiteral(R"({"selected_languages":[]})"));

        FeaturesStepForm features(screen("features", featuresData));
        features.setSubmitting(true);
        features.tiles().at(0)->tap();
        QVERIFY(!features.tiles().at(0)->isSelected());
    }

    void tilesNameThemselvesWithTheirStatus()
    {
        LanguagesStepForm form(screen("languages", languagesData));
        SelectionTile* tile = form.tile(3);
        // The accessible name is the tile's name and its status joined by a comma, so it has to be
        // renewed whenever the status changes, as the check after the tap shows.
        QCOMPARE(tile->accessibleName(), QStringLiteral("Elvish, Нажмите, чтобы выбрать"));
        tile->tap();
        QCOMPARE(tile->accessibleName(), QStringLiteral("Elvish, Выбран"));
        // Strong focus means that the tile can be reached by Tab as well as by a click.
        QCOMPARE(tile->focusPolicy(), Qt::StrongFocus);
        SpellsStepForm spells(screen("spells", spellsData));
        // The tooltip is the same text on its own; the accessible name adds the spell, so that the
        // details buttons of a list can be told apart.
        QCOMPARE(spells.tile(1, 5)->detailsButton()->accessibleName(), QStringLiteral("О заклинании: Magic Missile"));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(WizardChoiceFormsTest)
#include "wizard_choice_forms_test.moc"
