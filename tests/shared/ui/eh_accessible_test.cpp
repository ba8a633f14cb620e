/*
 * Builds small widgets, some plain QWidgets and some from the shared UI set, and queries them
 * through QAccessible, the route a screen reader takes. EHAccessible::install() has to run before
 * the first query, so it sits in initTestCase. Two of the tests are driven by tables whose _data
 * method supplies the rows; the first table carries a maker function per row, so that each widget
 * is built only when its row runs. The other tests state values on a widget and read them back
 * through its interface, including the optional value and action interfaces.
 */
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_status_badge.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

using WidgetMaker = std::function<QWidget*()>;

// The interface belongs to Qt's accessibility cache and goes away with its widget, so callers must
// neither delete it nor use it after the widget is gone.
QAccessibleInterface* accessibleOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace

// Qt Test stores table cells by meta-type, so the column types Qt does not know itself are
// declared here, at global scope as the macro requires.
Q_DECLARE_METATYPE(WidgetMaker)
Q_DECLARE_METATYPE(std::optional<bool>)

// What assistive tools learn from the program's painted widgets through its one accessibility
// factory: the stated role, the value after the name, the checked state of marks, the numbers of
// bars, and the press action of clickable panels that are not Qt buttons.
class EHAccessibleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other tests. Qt caches an interface per object, so a
    // widget queried before the factory is installed would keep the one it got then.
    void initTestCase() { EHAccessible::install(); }

    void widgetsSayWhatTheyAre_data()
    {
        // A cell must have exactly its column's type, which is why each lambda is wrapped in
        // WidgetMaker and each role is cast to int.
        QTest::addColumn<WidgetMaker>("make");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Three outcomes in one cell: empty means not checkable at all, while true or false means
        // checkable and in that state.
        QTest::addColumn<std::optional<bool>>("checked");

        QTest::addRow("badge: label, then its value as written")
            << WidgetMaker([] { return new EHStatusBadge(QStringLiteral("Роль"), QStringLiteral("Мастер")); })
            << int(QAccessible::StaticText) << "Роль"
            << "Мастер" << std::optional<bool>();
        // No role is stated here: the expected check box has to follow from the checked state set
        // on a clickable widget.
        QTest::addRow("spent slot mark: a checked check box") << WidgetMaker([] {
            auto* mark = new QWidget();
            new EHClickable(mark);
            mark->setAccessibleName(QStringLiteral("Ячейка заклинаний 1 уровня, 1 из 2"));
            EHAccessible::setChecked(mark, true);
            EHAccessible::setValue(mark, QStringLiteral("использована"));
            return mark;
        }) << int(QAccessible::CheckBox) << "Ячейка заклинаний 1 уровня, 1 из 2"
                                                              << "использована" << std::optional<bool>(true);
        QTest::addRow("clickable panel without a state: a button") << WidgetMaker([] {
            auto* panel = new QWidget();
            new EHClickable(panel, EHClickable::Enabling::independent);
            panel->setAccessibleName(QStringLiteral("Элара"));
            return panel;
        }) << int(QAccessible::Button) << "Элара"
                                                                   << "" << std::optional<bool>();
        QTest::addRow("bar: a progress bar with its shown value") << WidgetMaker([] {
            auto* bar = new QWidget();
            bar->setAccessibleName(QStringLiteral("Хиты"));
            EHAccessible::setRole(bar, QAccessible::ProgressBar);
            // 12 of 20 is 60 on the 0 to 100 scale. This table compares only the text;
            // barsGiveTheirNumbers checks the numeric side.
            EHAccessible::setValue(bar, QStringLiteral("12 / 20"), 60, 0, 100);
            return bar;
        }) << int(QAccessible::ProgressBar) << "Хиты"
                                                                  << "12 / 20" << std::optional<bool>();
        QTest::addRow("icon button with a count: named by its tooltip") << WidgetMaker([] {
            // No accessible name is set, so the expected name can only come from the second
            // constructor argument.
            auto* bell = new EHIconButton(QStringLiteral("notifications_active"), QStringLiteral("Уведомления"));
            EHAccessible::setValue(bell, QStringLiteral("непрочитанных: 3"));
            return bell;
        }) << int(QAccessible::Button) << "Уведомления"
                                                                        << "непрочитанных: 3" << std::optional<bool>();
        // A toggle: a button whose state is checkable (read as a toggle button).
        QTest::addRow("checkable button: its checked state") << WidgetMaker([] {
            auto* segment = new EHButton(QStringLiteral("Лобби"));
            // Must precede setChecked, which a QAbstractButton ignores while it is not checkable.
            // The state is set on the button itself, not through EHAccessible.
            segment->setCheckable(true);
            segment->setChecked(true);
            EHAccessible::setValue(segment, QStringLiteral("выбран"));
            return segment;
        }) << int(QAccessible::Button) << "Лобби"
                                                             << "выбран" << std::optional<bool>(true);
    }
    void widgetsSayWhatTheyAre()
    {
        QFETCH(WidgetMaker, make);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(std::optional<bool>, checked);
        // Owns the widget for the whole row, and so keeps the interface queried below valid.
        const std::unique_ptr<QWidget> widget(make());
        QAccessibleInterface* accessible = accessibleOf(widget.get());
        QVERIFY(accessible);
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(accessible->text(QAccessible::Value), value);
        QCOMPARE(accessible->state().checkable, checked.has_value());
        // An empty expectation has no state to compare; the checkable test above has already
        // covered it.
        if (checked) {
            QCOMPARE(bool(accessible->state().checked), *checked);
        }
    }

    // A state stated after the first question is what the next question hears.
    void changesAreReadBackAtOnce()
    {
        QWidget mark;
        new EHClickable(&mark);
        EHAccessible::setChecked(&mark, false);
        // Fetched once and kept across the changes below, so an interface that copied the state
        // when it was created would fail here.
        QAccessibleInterface* accessible = accessibleOf(&mark);
        QVERIFY(!accessible->state().checked);
        EHAccessible::setChecked(&mark, true);
        QVERIFY(accessible->state().checked);
        EHAccessible::setValue(&mark, QStringLiteral("использована"));
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("использована"));
    }

    void barsGiveTheirNumbers()
    {
        QWidget bar;
        EHAccessible::setRole(&bar, QAccessible::ProgressBar);
        EHAccessible::setValue(&bar, QStringLiteral("300 / 900"), 33.0, 0, 100);
        // An optional part of the interface, null when a widget offers no numbers, hence the check
        // before its use.
        QAccessibleValueInterface* value = accessibleOf(&bar)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toDouble(), 33.0);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 100.0);

        // A badge states a text only: it offers no numbers.
        EHStatusBadge badge(QStringLiteral("Sync"), QStringLiteral("Синхронизировано"));
        QVERIFY(accessibleOf(&badge)->valueInterface() == nullptr);
    }

    // An assistive tool presses a painted clickable panel as a click does; a disabled one not.
    void pressActionActivatesClickablePanels_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addRow("enabled") << true;
        QTest::addRow("disabled") << false;
    }
    void pressActionActivatesClickablePanels()
    {
        QFETCH(bool, enabled);
        QWidget panel;
        auto* click = new EHClickable(&panel, EHClickable::Enabling::independent);
        int pressed = 0;
        click->setAction([&pressed] { ++pressed; });
        panel.setEnabled(enabled);
        QAccessibleActionInterface* actions = accessibleOf(&panel)->actionInterface();
        // Required in both rows: a disabled panel still has an action interface, and only the
        // press action is missing from its list.
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), enabled);
        // Called even when the action is not listed, so the disabled row also proves that a tool
        // pressing regardless leaves the count at 0.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pressed, enabled ? 1 : 0);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(EHAccessibleTest)
#include "eh_accessible_test.moc"
