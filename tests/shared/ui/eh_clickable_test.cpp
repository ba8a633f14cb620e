/*
 * Runs the same mouse, key, hover and focus scenarios on a button, a text link, a choice card and
 * a bare QWidget, which all get their click behaviour from EHClickable. makeHost() puts one such
 * widget in a window of its own and returns it with its EHClickable. A test sets an action that
 * counts its runs, shows the window, sends simulated events and compares the count and the state
 * flags. Tests of keys and focus wait for the window to be active, since a widget has focus only
 * in an active window.
 */
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_text_link.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

enum class Kind { button, link, choiceCard, plainWidget };

// One clickable widget of each kind, alone in a window of its own, with its behaviour at hand.
struct Host {
    // Owns the widgets below, which are its children. The raw pointers are valid only as long as
    // this window lives.
    std::unique_ptr<QWidget> window;
    QWidget* widget = nullptr;
    EHClickable* click = nullptr;
    QWidget* other = nullptr; // a second focusable widget, to move focus away
};

// Returns the window still hidden and without an action, so a test can set its action first and
// show the window afterwards.
Host makeHost(Kind kind)
{
    Host host;
    host.window = std::make_unique<QWidget>();
    host.window->resize(400, 300);
    switch (kind) {
    case Kind::button: {
        auto* button = new EHButton(QStringLiteral("Войти"), EHButtonVariant::primary, host.window.get());
        host.widget = button;
        host.click = &button->clickable();
        break;
    }
    case Kind::link: {
        auto* link = new EHTextLink(QStringLiteral("Создать аккаунт"), host.window.get());
        host.widget = link;
        host.click = &link->clickable();
        break;
    }
    case Kind::choiceCard: {
        auto* card = new EHChoiceCard(host.window.get());
        host.widget = card;
        host.click = &card->clickable();
        break;
    }
    case Kind::plainWidget: {
        host.widget = new QWidget(host.window.get());
        // The other three kinds carry their own EHClickable. A plain widget has none, so one is
        // attached from outside.
        host.click = new EHClickable(host.widget);
        break;
    }
    }
    // The widget covers y from 40 to 159 and the other one starts at y = 200, so a click meant for
    // one cannot land on the other.
    host.widget->setGeometry(40, 40, 240, 120);
    // Created after the tested widget, so it follows it in the Tab order. With these two in the
    // chain, Tab from here wraps round to the tested widget.
    host.other = new QWidget(host.window.get());
    // A plain QWidget takes no focus by default. StrongFocus accepts it both by Tab and by click.
    host.other->setFocusPolicy(Qt::StrongFocus);
    host.other->setGeometry(0, 200, 40, 40);
    return host;
}

QPoint middle(const QWidget* widget)
{
    // In the widget's own coordinates, as QTest's mouse functions expect: (119, 59) for a widget
    // of 240 by 120.
    return widget->rect().center();
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class ClickableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shared table. QtTest looks for a slot named after the test with _data added, so the tests
    // that use these rows forward to it.
    void kinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addRow("EHButton") << Kind::button;
        QTest::addRow("EHTextLink") << Kind::link;
        QTest::addRow("EHChoiceCard") << Kind::choiceCard;
        QTest::addRow("plain widget") << Kind::plainWidget;
    }

    void mouseClickRunsTheActionOnce_data() { kinds_data(); }
    void mouseClickRunsTheActionOnce()
    {
        QFETCH(Kind, kind);
        Host host = makeHost(kind);
        int runs = 0;
        // The window serves as receiver because it lives as long as the test, so the action cannot
        // lapse halfway through.
        host.click->setAction(host.window.get(), [&runs] { ++runs; });
        QVERIFY(host.widget->isEnabled());
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));

        QTest::mouseClick(host.widget, Qt::LeftButton, {}, middle(host.widget));
        QCOMPARE(runs, 1);

        // Pressed inside, released outside: no click, and the pressed look goes away.
        QTest::mousePress(host.widget, Qt::LeftButton, {}, middle(host.widget));
        // Press and release are sent separately so that the pressed state between them can be
        // observed.
        QVERIFY(host.click->isPressed());
        // (-30, -30) from the widget's corner at (40, 40) is (10, 10) in the window: outside the
        // widget but still inside the window.
        QTest::mouseMove(host.widget, QPoint(-30, -30));
        QTest::mouseRelease(host.widget, Qt::LeftButton, {}, QPoint(-30, -30));
        QVERIFY(!host.click->isPressed());
        QCOMPARE(runs, 1);

        // The right button does nothing.
        QTest::mouseClick(host.widget, Qt::RightButton, {}, middle(host.widget));
        QCOMPARE(runs, 1);
    }

    void keysActivateOnlyWithFocus_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("key");
        // Three kinds times three keys give nine rows, named like "button Enter". Key_Enter is the
        // keypad key and Key_Return the main one, so both need a row.
        for (const auto& [name, kind] :
             {std::pair{"button", Kind::button}, std::pair{"link", Kind::link}, std::pair{"card", Kind::choiceCard}}) {
            QTest::addRow("%s Enter", name) << kind << int(Qt::Key_Enter);
            QTest::addRow("%s Return", name) << kind << int(Qt::Key_Return);
            QTest::addRow("%s Space", name) << kind << int(Qt::Key_Space);
        }
    }

    void keysActivateOnlyWithFocus()
    {
        QFETCH(Kind, kind);
        QFETCH(int, key);
        Host host = makeHost(kind);
        int runs = 0;
        host.click->setAction(host.window.get(), [&runs] { ++runs; });
        host.window->show();
        QVERIFY(QTest::qWaitForWindowActive(host.window.get()));

        host.other->setFocus(Qt::OtherFocusReason);
        // The key goes to the neighbour in the same window, so a clickable that reacted to keys
        // pressed elsewhere in its window would be caught here.
        QTest::keyClick(host.other, Qt::Key(key));
        QCOMPARE(runs, 0);

        host.widget->setFocus(Qt::TabFocusReason);
        QVERIFY(host.widget->hasFocus());
        QTest::keyClick(host.widget, Qt::Key(key));
        // Exactly once: a button host must not click again when the key is released.
        QCOMPARE(runs, 1);

        // An auto-repeated key does not fire again while held.
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(host.widget, &repeat);
        QCOMPARE(runs, 1);
    }

    void hoverAndFocusRing_data() { kinds_data(); }
    void hoverAndFocusRing()
    {
        QFETCH(Kind, kind);
        Host host = makeHost(kind);
        host.click->setAction(host.window.get(), [] {});
        host.window->show();
        QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
        QSignalSpy changed(host.click, &EHClickable::changed);

        // Enter and leave are sent by hand, so the result does not depend on where the real mouse
        // pointer is.
        QEnterEvent enter(QPointF(middle(host.widget)), QPointF(middle(host.widget)), QPointF());
        QCoreApplication::sendEvent(host.widget, &enter);
        QVERIFY(host.click->isHovered());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(host.widget, &leave);
        QVERIFY(!host.click->isHovered());
        // One change for entering and one for leaving. The check is a lower bound, so further
        // notifications do not fail it.
        QVERIFY(changed.count() >= 2);

        // Focus from the keyboard shows the ring; focus from a click does not.
        host.other->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(host.other, Qt::Key_Tab);
        QVERIFY(host.widget->hasFocus());
        QVERIFY(host.click->showsFocusRing());
        host.other->setFocus(Qt::OtherFocusReason);
        // Losing focus has to clear the ring, or the click below would start with it already
        // showing.
        QVERIFY(!host.click->showsFocusRing());
        QTest::mouseClick(host.widget, Qt::LeftButton, {}, middle(host.widget));
        QVERIFY(host.widget->hasFocus());
        QVERIFY(!host.click->showsFocusRing());

        // The clicked control disappears (its screen was replaced): Qt hands the focus on with a
        // Tab reason although no key was pressed, so no ring appears until the keyboard is used.
        QTest::mouseClick(host.other, Qt::LeftButton, {}, middle(host.other));
        QVERIFY(host.other->hasFocus());
        host.other->hide();
        QVERIFY(host.widget->hasFocus());
        QVERIFY(!host.click->showsFocusRing());
        host.other->show();
        // The shown neighbour is back in the Tab chain: the first Tab moves focus to it, the
        // second wraps round to the tested widget. This time a real key press brought the focus,
        // so the ring appears.
        QTest::keyClick(host.widget, Qt::Key_Tab);
        QTest::keyClick(host.other, Qt::Key_Tab);
        QVERIFY(host.widget->hasFocus());
        QVERIFY(host.click->showsFocusRing());
    }

    // An action belongs to its receiver: once the receiver is gone, activating the widget calls
    // nothing (no call on a dead object), and a button without an action turns disabled.
    void actionDiesWithItsReceiver_data() { kinds_data(); }
    void actionDiesWithItsReceiver()
    {
        QFETCH(Kind, kind);
        Host host = makeHost(kind);
        // A separate object rather than the window, so it can be destroyed while the widget stays
        // alive and clickable.
        auto receiver = std::make_unique<QObject>();
        int runs = 0;
        const QObject* seen = nullptr;
        // r is a plain copy of the pointer and is only compared, never followed. The receiver
        // passed as first argument is what ties the action's life to the object.
        host.click->setAction(receiver.get(), [&runs, &seen, r = receiver.get()] {
            ++runs;
            seen = r;
        });
        QVERIFY(host.click->hasAction());
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTest::mouseClick(host.widget, Qt::LeftButton, {}, middle(host.widget));
        QCOMPARE(runs, 1);
        QCOMPARE(seen, receiver.get());

        receiver.reset();
        // Checked with no event loop turn in between, so the action has to lapse as soon as the
        // receiver is destroyed.
        QVERIFY(!host.click->hasAction());
        QTest::mouseClick(host.widget, Qt::LeftButton, {}, middle(host.widget));
        // trigger() bypasses the mouse, so it must check for itself that there is still an action
        // to run.
        host.click->trigger();
        QCOMPARE(runs, 1);
        // The choice card is the exception: it stays enabled without an action, while the other
        // three turn disabled.
        const bool buttonLike = kind == Kind::button || kind == Kind::link || kind == Kind::plainWidget;
        QCOMPARE(host.widget->isEnabled(), !buttonLike);
    }

    void replacingOrClearingTheAction()
    {
        Host host = makeHost(Kind::button);
        int first = 0;
        int second = 0;
        host.click->setAction(host.window.get(), [&first] { ++first; });
        // Replaces the first action instead of adding to it, so one trigger() leaves first at 0
        // and second at 1.
        host.click->setAction(host.window.get(), [&second] { ++second; });
        host.click->trigger();
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        // An empty function counts as no action, which disables the button just as a lost receiver
        // does.
        host.click->setAction(std::function<void()>());
        QVERIFY(!host.widget->isEnabled());
        host.click->trigger();
        QCOMPARE(second, 1);
    }

    // The action may delete the widget that runs it (a screen closing itself).
    void actionMayDeleteItsWidget()
    {
        auto window = std::make_unique<QWidget>();
        // QPointer turns null when the card is deleted, which is how the test can tell after tap()
        // that the card is gone.
        QPointer<EHChoiceCard> card = new EHChoiceCard(window.get());
        card->setGeometry(10, 10, 200, 100);
        QSignalSpy tapped(card.data(), &EHChoiceCard::tapped);
        card->setAction([&card] { delete card.data(); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The card is destroyed while tap() is still running, so nothing after the action may
        // touch its members. That is also why tapped must not be emitted.
        card->tap();
        QVERIFY(card.isNull());
        QCOMPARE(tapped.count(), 0);
    }

    void disabledWidgetIgnoresInput()
    {
        Host host = makeHost(Kind::choiceCard);
        int runs = 0;
        host.click->setAction(host.window.get(), [&runs] { ++runs; });
        // Disabled after the action was set, so an action is present and only the disabled state
        // can hold it back.
        host.widget->setEnabled(false);
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTest::mouseClick(host.widget, Qt::LeftButton, {}, middle(host.widget));
        // The direct call has to respect the disabled state too, not only the mouse path.
        host.click->trigger();
        QCOMPARE(runs, 0);
        QVERIFY(!host.click->isPressed());
    }

    // A button's own click() (used by tests and accessibility tools) runs the action once.
    void buttonClickFromCode()
    {
        // The button has no window and is never shown, so click() and trigger() must work without
        // exposure or focus.
        EHButton button(QStringLiteral("Войти"));
        int runs = 0;
        button.setAction([&runs] { ++runs; });
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        button.click();
        QCOMPARE(runs, 1);
        QCOMPARE(clicked.count(), 1);
        // trigger() must also emit clicked and still run the action only once. Both counters go
        // from 1 to 2, so the two routes do not add up to a double run.
        button.clickable().trigger();
        QCOMPARE(runs, 2);
        QCOMPARE(clicked.count(), 2);
    }
};

// Supplies main() with a QApplication. The .moc include below it brings in the meta-object code
// for the Q_OBJECT class defined here.
QTEST_MAIN(ClickableTest)
#include "eh_clickable_test.moc"
