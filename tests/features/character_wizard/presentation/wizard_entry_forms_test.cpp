/*
 * Checks what the inventory, characteristics and background forms show for given step data, when
 * they refuse to submit, and which JSON they emit. A test builds a form with screen(), changes it
 * through cards, drop-downs and fields, and calls press(), which clicks the submit button and
 * reports the emissions. A count of 0 is how a refused submission is recognised, and for the
 * inventory form error() then holds the reason. Payloads are compared as text, so the order of
 * their keys matters.
 */
#include "features/character_wizard/presentation/background_step_form.h"
#include "features/character_wizard/presentation/characteristics_step_form.h"
#include "features/character_wizard/presentation/inventory_step_form.h"
#include "features/character_wizard/presentation/wizard_text_area.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QTest>

namespace {

// Takes a QString so that data columns can be passed straight in; toStdString() encodes it as
// UTF-8, which keeps the Cyrillic names intact for the parser.
WizardScreenData screen(const char* type, const QString& data)
{
    return WizardScreenData::fromJson(Json{{"type", type}, {"data", Json::parse(data.toStdString())}});
}

// The count is kept apart from the payload so that a refusal, 0 with an empty payload, and a
// double emission can both be told from a normal submission.
struct Submission {
    int count = 0;
    QString payload;
};

// Expects the form to have a button named wizardStepSubmit. If the signal fires more than once,
// the last payload is kept and the count shows it.
Submission press(WizardStepForm& form)
{
    Submission result;
    const QMetaObject::Connection connection =
        QObject::connect(&form, &WizardStepForm::submitted, [&result](const Json& payload) {
            ++result.count;
            result.payload = fromStd(payload.dump());
        });
    form.findChild<EHButton*>(QStringLiteral("wizardStepSubmit"))->click();
    // The lambda writes to the local result, so it must be disconnected before returning; several
    // tests press the same form again afterwards.
    QObject::disconnect(connection);
    return result;
}

// Imitates a choice made by the user. A Qt combo box emits activated only for user interaction,
// not for setCurrentIndex, so the signal is sent by hand, and after the index is set so that a
// handler sees the new one.
void pick(EHDropdown* dropdown, int index)
{
    dropdown->setCurrentIndex(index);
    Q_EMIT dropdown->activated(index);
}

// Equipment of a fighter: a fixed pack, a choice of armour (one concrete, one to pick), a bundle of
// a weapon and a shield, and a bundle whose parts are all given.
const char* inventoryData = R"({
    "groups": [
        {"type": "fixed", "entries": [{"item": {"name": "Explorer Pack"}, "count": 1, "item_id": 90}]},
        {"type": "choice", "entries": [
            {"item": {"name": "Chain Mail"}, "item_id": 12, "count": 1},
            {"options": [{"id": 3, "name": "Leather"}, {"id": 4, "name": "Hide"}], "count": 1}]},
        {"type": "choice_group", "entries": [
            {"label": "Weapon and shield", "entries": [
                {"options": [{"id": 30, "name": "Longsword"}, {"id": 31, "name": "Battleaxe"}], "count": 1},
                {"item": {"name": "Shield"}, "item_id": 40, "count": 1}]},
            {"entries": [
                {"item": {"name": "Handaxe"}, "item_id": 50, "count": 2},
                {"item": {"name": "Javelin"}, "item_id": 51, "count": 5}]}]},
        {"type": "mystery", "entries": [{"item": {"name": "Oddity"}}]}
    ],
    "money": {"cp": 5, "sp": "12", "gp": 10, "pp": 99}})";

} // namespace

// The inventory, characteristics and background forms.
class WizardEntryFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryLabels_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        // A filled item decides the label even when options are present.
        QTest::addRow("item") << R"({"item": {"name": "Rope"}, "options": [{"name": "x"}]})"
                              << "Rope";
        // An item that has some fields but no name still counts as an item and gets the general
        // word.
        QTest::addRow("item without a name") << R"({"item": {"weight": 1}})"
                                             << "Предмет";
        // An empty item object counts as no item, so the options are used: their names are joined
        // with a slash, and the nameless one gets the general word.
        QTest::addRow("options") << R"({"item": {}, "options": [{"name": "Dagger"}, {"id": 2}]})"
                                 << "Dagger / Предмет";
        QTest::addRow("nothing") << R"({"count": 2})"
                                 << "Вариант снаряжения";
    }
    void entryLabels()
    {
        QFETCH(QString, entry);
        QFETCH(QString, label);
        QCOMPARE(InventoryStepForm::inventoryEntryLabel(Json::parse(entry.toStdString())), label);
    }

    void onlyFixedGroupsSendAnEmptyChoice()
    {
        // The first group has no type and is treated like a fixed one, since nothing has to be
        // chosen in it. Only gp is given, so the other four coins are sent as 0.
        InventoryStepForm form(screen("inventory", R"({"groups": [{"entries": [{"item": {"name": "Rope"}}]},
                                                                  {"type": "fixed", "entries": []}],
                                                      "money": {"gp": 15}})"));
        const Submission sent = press(form);
        QCOMPARE(sent.count, 1);
        QCOMPARE(sent.payload, QStringLiteral(R"({"choice":{},"money":{"cp":0,"sp":0,"gp":15,"ep":0,"pp":0}})"));
    }

    void everyChoiceGroupNeedsAnAnswer()
    {
        InventoryStepForm form(screen("inventory", inventoryData));
        auto* error = form.findChild<EHText*>(QStringLiteral("inventoryError"));
        // Groups 1 and 2 both need an answer and have none, so the click emits nothing and sets
        // the message instead.
        QCOMPARE(press(form).count, 0);
        QCOMPARE(error->text(), QStringLiteral("Выберите один из вариантов в каждой группе снаряжения."));
        // isHidden() is used because the form is never shown: isVisible() would be false here
        // whatever the form did, while isHidden() tells whether the label itself was hidden.
        QVERIFY(!error->isHidden());
        // Choosing an entry takes the message away.
        form.entryCard(1, 1)->tap();
        QVERIFY(error->isHidden());
        QVERIFY(!form.error());

        // The chosen entry's drop-down was left empty.
        form.entryCard(2, 0)->tap();
        // Both groups now have a chosen entry, so the check moves on to the items inside. The
        // drop-downs of both entries are still empty, and the one in group 1 is reported first.
        QCOMPARE(press(form).count, 0);
        QCOMPARE(*form.error(), QStringLiteral("Выерите предмет в отмеченном варианте."));
        // Selector keys are built from the group and entry positions, with the part added for a
        // bundle, as in 2:0:0 below. Index 1 is Hide, whose id 4 appears in the payload.
        pick(form.selector(QStringLiteral("1:1")), 1);
        QVERIFY(!form.error());

        // The chosen bundle has a part without an item.
        QCOMPARE(press(form).count, 0);
        QCOMPARE(*form.error(), QStringLiteral("Выерите все предметы в отмеченном наборе."));
        pick(form.selector(QStringLiteral("2:0:0")), 0);
        const Submission sent = press(form);
        QCOMPARE(sent.count, 1);
        // A single entry sends one id, while a bundle sends an object with an id for each part: 30
        // was picked, and 40 is the shield's own item_id. Groups 0 and 3 are not in the choice, as
        // neither asks for one.
        QCOMPARE(sent.payload, QStringLiteral(R"({"choice":{"1":{"entry":1,"selected":4},)"
                                              R"("2":{"entry":0,"selected":{"0":30,"1":40}}},)"
                                              R"("money":{"cp":5,"sp":12,"gp":10,"ep":0,"pp":0}})"));
    }

    void givenItemsNeedNoChoice()
    {
        InventoryStepForm form(screen("inventory", inventoryData));
        form.entryCard(1, 0)->tap();
        form.entryCard(2, 1)->tap();
        // The accent colour is optional, and only the chosen card of a group has one.
        QVERIFY(form.entryCard(2, 1)->accentColor().has_value());
        QVERIFY(!form.entryCard(2, 0)->accentColor().has_value());
        QCOMPARE(form.findChild<EHText*>(QStringLiteral("inventoryItem_2:1:1"))->text(), QStringLiteral("Javelin x5"));
        // This bundle has no label, so it is named by its position plus one: entry 1 becomes
        // "Bundle 2".
        QCOMPARE(form.entryCard(2, 1)->accessibleName(), QStringLiteral("Bundle 2"));
        // Clearing the gold sends 0.
        form.moneyField(QStringLiteral("gp"))->clear();
        const Submission sent = press(form);
        QCOMPARE(sent.count, 1);
        // The items given already have ids, so choosing the entries is enough to submit. The
        // counts, 2 handaxes and 5 javelins, are shown on the form but not sent.
        QCOMPARE(sent.payload, QStringLiteral(R"({"choice":{"1":{"entry":0,"selected":12},)"
                                              R"("2":{"entry":1,"selected":{"0":50,"1":51}}},)"
                                              R"("money":{"cp":5,"sp":12,"gp":0,"ep":0,"pp":0}})"));
    }

    void onlyTheChosenEntrysSelectorsAreOpen()
    {
        InventoryStepForm form(screen("inventory", inventoryData));
        // The drop-down exists from the start, disabled until its entry is chosen, so one pointer
        // can be followed through the whole test.
        EHDropdown* armour = form.selector(QStringLiteral("1:1"));
        QCOMPARE(armour->placeholderText(), QStringLiteral("Choose item x1"));
        QCOMPARE(armour->count(), 2);
        QVERIFY(!armour->isEnabled());
        form.entryCard(1, 1)->tap();
        QVERIFY(armour->isEnabled());
        form.entryCard(1, 0)->tap();
        QVERIFY(!armour->isEnabled());
        // A choice made earlier is kept under its key and used when the entry is chosen again.
        form.entryCard(1, 1)->tap();
        pick(armour, 0);
        form.entryCard(1, 0)->tap();
        form.entryCard(1, 1)->tap();
        // Index 0 was Leather with id 3, and it is still selected after switching to the other
        // entry and back.
        QCOMPARE(armour->chosenValue().toLongLong(), qint64(3));
        form.setSubmitting(true);
        // Entry 1 is still the chosen one, so it is submitting alone that closes its drop-down
        // here.
        QVERIFY(!armour->isEnabled());
        QVERIFY(!form.entryCard(1, 0)->isEnabled());
        QVERIFY(!form.moneyField(QStringLiteral("cp"))->isEnabled());
        form.entryCard(1, 0)->tap();
        // The tap on the disabled card was ignored: the choice is still entry 1 and did not move
        // to 0.
        QCOMPARE(*form.chosenEntry(1), 1);
    }

    void characteristicOrder_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QStringList>("order");
        // The known keys come out in a fixed order, whatever order the JSON has them in.
        QTest::addRow("known keys in their order") << R"({"speed": 30, "armor": 16, "initiative": 1, "hit_points": 12})"
                                                   << QStringList{"armor", "hit_points", "initiative", "speed"};
        // The two known keys move to the front although luck was first; luck and Ki follow in the
        // order they were met, and Ki is lowered.
        QTest::addRow("others after, first seen first")
            << R"({"luck": 1, "passive_perception": 13, "Ki": 2, "save_throw_difficulty": 13})"
            << QStringList{"passive_perception", "save_throw_difficulty", "luck", "ki"};
        QTest::addRow("capitals are lowered") << R"({"Speed": 30})" << QStringList{"speed"};
        // A list instead of an object gives an empty order rather than an error.
        QTest::addRow("not an object") << R"([1, 2])" << QStringList{};
    }
    void characteristicOrder()
    {
        QFETCH(QString, suggested);
        QFETCH(QStringList, order);
        QCOMPARE(CharacteristicsStepForm::characteristicOrderFor(Json::parse(suggested.toStdString())), order);
    }

    void characteristicsAreSentUnderLowerCaseKeys()
    {
        CharacteristicsStepForm form(
            screen("characteristics", R"({"suggested": {"armor": 16, "hit_points": "12", "Speed": 30, "luck": 3}})"));
        QCOMPARE(form.field(QStringLiteral("armor"))->text(), QStringLiteral("16"));
        QCOMPARE(form.field(QStringLiteral("hit_points"))->text(), QStringLiteral("12"));
        // Sent in capitals: found under its lower-cased key, starts at 0.
        QCOMPARE(form.field(QStringLiteral("speed"))->text(), QStringLiteral("0"));
        form.field(QStringLiteral("hit_points"))->setText(QStringLiteral("14"));
        // An emptied field and, below, a lone minus sign hold no number; both are sent as 0 and do
        // not stop the submission.
        form.field(QStringLiteral("luck"))->setText(QString());
        form.field(QStringLiteral("speed"))->setText(QStringLiteral("-"));
        const Submission sent = press(form);
        QCOMPARE(sent.count, 1);
        // The values go out as numbers, including hit_points, which arrived as text and was edited
        // to 14. Their order is the one characteristicOrderFor gives: known keys first, then luck.
        QCOMPARE(sent.payload, QStringLiteral(R"({"armor":16,"hit_points":14,"speed":0,"luck":0})"));
    }

    void characteristicPresentation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("icon");
        QTest::addRow("armor") << "armor"
                               << "Класс Брони"
                               << "Итоговая защита персонажа"
                               << "icons/armor.png";
        QTest::addRow("hit_points") << "hit_points"
                                    << "Хиты"
                                    << "Максимальный запас здоровья"
                                    << "icons/health.png";
        QTest::addRow("save_throw_difficulty") << "save_throw_difficulty"
                                               << "Сложность Заклинаний"
                                               << "СЛ ваших эффектов и заклинаний"
                                               << "icons/save_throw.png";
        // An unknown key serves as its own label, with a general subtitle and the same icon as
        // armor.
        QTest::addRow("other") << "luck"
                               << "luck"
                               << "Подтвердите рассчитанное значение"
                               << "icons/armor.png";
    }
    void characteristicPresentation()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, subtitle);
        QFETCH(QString, icon);
        const CharacteristicsStepForm::Presentation p = CharacteristicsStepForm::presentationFor(key);
        QCOMPARE(p.label, label);
        QCOMPARE(p.subtitle, subtitle);
        QCOMPARE(p.iconAsset, icon);
    }

    void backgroundStartsFromTheDraftAndTrims()
    {
        // The draft holds its alignment id as text while the list uses numbers, so the
        // preselection works only if both are read as numbers. Alignment 9 has no name, to show
        // the substitute text.
        BackgroundStepForm form(screen("background", R"({
            "alignments": [{"id": 1, "name": "Законно-добрый"}, {"id": 5, "name": "Нейтральный"}, {"id": 9}],
            "current": {"alignment_id": "5", "background": "  Sage ", "ideals": "Knowledge.", "flaws": null}})"));
        QCOMPARE(form.alignmentDropdown()->chosenValue().toLongLong(), qint64(5));
        QCOMPARE(form.alignmentDropdown()->itemText(2), QStringLiteral("Мировоззрение"));
        auto* button = form.findChild<EHButton*>(QStringLiteral("wizardStepSubmit"));
        QCOMPARE(button->label(), QStringLiteral("Завершить создание"));
        QCOMPARE(button->iconName(), QStringLiteral("check"));
        // The line breaks and spaces around the text are there to be trimmed; only "My sister" is
        // expected in the payload.
        form.findChild<WizardTextArea*>(QStringLiteral("background_bonds"))
            ->setPlainText(QStringLiteral("\n My sister \n"));
        pick(form.alignmentDropdown(), 0);
        const Submission sent = press(form);
        QCOMPARE(sent.count, 1);
        // Picking index 0 changed the alignment from 5 to 1. The spaces around Sage are gone, and
        // both the null flaws and the traits missing from the draft are sent as empty text.
        QCOMPARE(sent.payload, QStringLiteral(R"({"alignment_id":1,"background":"Sage","personality_traits":"",)"
                                              R"("ideals":"Knowledge.","bonds":"My sister","flaws":""})"));
        form.setSubmitting(true);
        QCOMPARE(button->label(), QStringLiteral("Сохранение..."));
        QVERIFY(!button->isEnabled());
        QVERIFY(!form.alignmentDropdown()->isEnabled());
        QVERIFY(!form.findChild<WizardTextArea*>(QStringLiteral("background_ideals"))->isEnabled());
        form.setSubmitting(false);
        // After submitting, the button has to return to this form's own label and not to the
        // "Продолжить" of the other steps.
        QCOMPARE(button->label(), QStringLiteral("Завершить создание"));
    }

    // An id of 0, a missing draft and missing data must all mean that no alignment is chosen.
    void backgroundWithoutAlignmentSendsNull_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addRow("alignment 0") << R"({"alignments": [{"id": 1, "name": "A"}], "current": {"alignment_id": 0}})";
        QTest::addRow("no current") << R"({"alignments": [{"id": 1, "name": "A"}]})";
        QTest::addRow("nothing") << R"({})";
    }
    void backgroundWithoutAlignmentSendsNull()
    {
        QFETCH(QString, data);
        BackgroundStepForm form(screen("background", data));
        QVERIFY(!form.alignmentId());
        // An invalid QVariant means that no entry is selected, so the first alignment is not taken
        // by default even when it is the only one.
        QVERIFY(!form.alignmentDropdown()->chosenValue().isValid());
        // The alignment key is still sent, with null as its value, and the story fields are sent
        // as empty text.
        QCOMPARE(press(form).payload, QStringLiteral(R"({"alignment_id":null,"background":"","personality_traits":"",)"
                                                     R"("ideals":"","bonds":"","flaws":""})"));
    }

    // Tab moves through the story fields instead of typing a tab into them.
    void tabLeavesTheStoryFields()
    {
        BackgroundStepForm form(screen("background", "{}"));
        // The form has to be on screen for this test, because a widget in a window that is not
        // shown cannot receive keyboard focus.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* traits = form.findChild<WizardTextArea*>(QStringLiteral("background_personality_traits"));
        auto* ideals = form.findChild<WizardTextArea*>(QStringLiteral("background_ideals"));
        traits->setFocus(Qt::TabFocusReason);
        QTest::keyClick(traits, Qt::Key_Tab);
        // A Qt text edit by default inserts a tab character for this key, so an empty text shows
        // that the key was not taken as typing.
        QVERIFY(traits->toPlainText().isEmpty());
        // Focus may arrive only once events are processed, so the check is retried. Ideals is the
        // field expected straight after personality traits.
        QTRY_VERIFY(ideals->hasFocus());
    }
};

// Gives this test its own main(), so it is a separate program from a test that has another
// QTEST_MAIN.
QTEST_MAIN(WizardEntryFormsTest)
#include "wizard_entry_forms_test.moc"
