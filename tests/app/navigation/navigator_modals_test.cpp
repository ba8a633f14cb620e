/*
 * Checks how the navigator layers dialogs, bottom sheets and messages over its pages, and which
 * value each surface hands back to whoever opened it. Opening a surface returns a task. The test,
 * or a responder installed beforehand, then closes the surface by a button, a click, a key or a
 * pop, and awaiting the task yields the answer. Clicks on a button of the home page are counted to
 * show whether input gets past an open surface. Message times are moved by a manual clock, which
 * must outlive the navigator.
 */
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/modal_overlay.h"
#include "app/navigation/navigator.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/manual_clock.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The route factory given to the navigator. It accepts any name and shows it as a label, so these
// tests need no real screens or router.
std::unique_ptr<Route> plainRoute(const RouteSettings& settings)
{
    return std::make_unique<Route>(settings, new QLabel(settings.name));
}

// A sheet's content: a fixed-height panel with a button that answers through the navigator, as
// the sheet's own controls do.
QWidget* sheetContent(int height, const QVariant& answer)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("sheetContent"));
    // This is only a lower bound: a sheet with a height factor can stretch the content beyond it.
    content->setMinimumHeight(height);
    auto* layout = new QVBoxLayout(content);
    auto* pick = new QPushButton(QStringLiteral("pick"), content);
    pick->setObjectName(QStringLiteral("pick"));
    layout->addWidget(pick);
    // The navigator is looked up from the button at the moment of the click, so the content can be
    // built before it belongs to any navigator. The answer is captured by value, and the
    // connection ends with the button.
    QObject::connect(pick, &QPushButton::clicked, pick, [pick, answer]() { Navigator::of(pick)->pop(answer); });
    return content;
}

} // namespace

class NavigatorModalsTest : public QObject {
    Q_OBJECT
private:
    // How long messages stay is counted on this clock alone: a test moves it rather than waiting.
    std::unique_ptr<testsupport::ManualClock> m_clock;
    std::unique_ptr<Navigator> m_navigator;
    // The button belongs to the home page and dies with it, so a guarded pointer is kept instead
    // of an owning one.
    QPointer<QPushButton> m_pageButton;
    // Counts the clicks that reach the page. It has to stay at 0 while a surface covers the page.
    int m_pageClicks = 0;

    // A click where the user would click: through the window, to whatever is on top there.
    void clickAt(QPoint position)
    {
        // The event goes to the native window, and Qt picks the widget under the position. Sent
        // straight to a widget, it would bypass an overlay lying above it and prove nothing about
        // blocking. The window handle exists only once the navigator has been shown.
        QTest::mouseClick(m_navigator->windowHandle(), Qt::LeftButton, Qt::NoModifier, position);
        testsupport::drainEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_pageClicks = 0;
        m_clock = std::make_unique<testsupport::ManualClock>();
        m_navigator = std::make_unique<Navigator>(&plainRoute);
        // The navigator gets a bare pointer here and the test keeps ownership of the clock.
        m_navigator->setTransientClock(m_clock.get());
        m_navigator->resize(800, 600);
        auto* home = new QWidget();
        m_pageButton = new QPushButton(QStringLiteral("page action"), home);
        m_pageButton->setGeometry(10, 10, 200, 40);
        connect(m_pageButton, &QPushButton::clicked, this, [this]() { ++m_pageClicks; });
        m_navigator->setHomePage(home);
        m_navigator->show();
        // Clicks go through the window, so it has to be on screen before a test starts.
        QVERIFY(QTest::qWaitForWindowExposed(m_navigator.get()));
    }
    void cleanup()
    {
        // The navigator goes before the clock it points to. Draining in between lets its remaining
        // events run while the clock still exists.
        m_navigator.reset();
        testsupport::drainEvents();
        m_clock.reset();
    }

    void confirmShowsTheQuestion()
    {
        // The responder receives the surface that was opened and acts as the user. It has to be
        // installed before the question is asked.
        m_navigator->setModalResponder([](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            // A failed check returns from the lambda only, so the dialog would stay unanswered and
            // the await below would run to its limit.
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmDialogTitle"))->text(),
                     QStringLiteral("Удалить персонажа?"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmDialogMessage"))->text(),
                     QStringLiteral("Это действие нельзя отменить."));
            QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Отмена"));
            QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Удалить"));
            QVERIFY(dialog->isVisible());
            // Cancelling ends the question with false, which is what the negated await expects.
            dialog->cancelButton()->click();
        });
        QVERIFY(!testsupport::await(m_navigator->confirm(QStringLiteral("Удалить персонажа?"),
                                                         QStringLiteral("Это действие нельзя отменить."),
                                                         QStringLiteral("Удалить")),
                                    5s));
    }

    // Only the confirm button and a popped true count as yes. Every other way out in this table
    // gives false.
    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("expected");
        QTest::addRow("confirmed") << "confirm" << true;
        QTest::addRow("cancelled") << "cancel" << false;
        QTest::addRow("click outside") << "outside" << false;
        QTest::addRow("escape key") << "escape" << false;
        QTest::addRow("popped with yes") << "pop" << true;
    }
    void confirmAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, expected);
        m_navigator->setModalResponder([this, answer](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            if (answer == QStringLiteral("confirm")) {
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            } else if (answer == QStringLiteral("cancel")) {
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            } else if (answer == QStringLiteral("outside")) {
                clickAt(QPoint(5, 5));
            } else if (answer == QStringLiteral("escape")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                // This passes by the dialog's buttons: the popped value itself becomes the answer.
                m_navigator->pop(true);
            }
        });
        QPointer<QWidget> shown;
        // The label of the confirm button is left out here, so the default one is expected below.
        auto pending = m_navigator->confirm(QStringLiteral("Удалить лобби?"), QStringLiteral("Точно?"));
        // The dialog is already listed when confirm returns and is still open, so the responder's
        // answer comes later, while the task is awaited.
        shown = m_navigator->openModals().value(0);
        QVERIFY(shown);
        QCOMPARE(qobject_cast<ConfirmDialog*>(shown.data())->confirmButton()->text(), QStringLiteral("Подтвердить"));
        QCOMPARE(testsupport::await(std::move(pending), 5s), expected);
        QVERIFY(m_navigator->openModals().isEmpty());
        // deleteLater only posts a DeferredDelete event, which ordinary event processing may leave
        // queued. Sending it explicitly makes the check on the guarded pointer reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shown); // the navigator deleted the dialog
        QCOMPARE(m_pageClicks, 0);
    }

    // A rejected dialog gives an empty QVariant, not its code 0, so dismissal can be told from a
    // real answer. Accepting gives 1, and done(5) gives 5 unchanged.
    void aDialogAnswersWithItsCodeOrThePoppedValue_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::addRow("accepted") << "accept" << QVariant(int(QDialog::Accepted));
        QTest::addRow("rejected") << "reject" << QVariant();
        QTest::addRow("own code") << "done" << QVariant(5);
        QTest::addRow("value popped") << "pop" << QVariant(QStringLiteral("choice"));
        QTest::addRow("value given by the dialog") << "close" << QVariant(QStringLiteral("picked"));
    }
    void aDialogAnswersWithItsCodeOrThePoppedValue()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        m_navigator->setModalResponder([this, how](QWidget* surface) {
            auto* dialog = qobject_cast<QDialog*>(surface);
            if (how == QStringLiteral("accept")) {
                dialog->accept();
            } else if (how == QStringLiteral("reject")) {
                dialog->reject();
            } else if (how == QStringLiteral("done")) {
                dialog->done(5);
            } else if (how == QStringLiteral("pop")) {
                m_navigator->pop(QStringLiteral("choice"));
            } else {
                // Any widget inside the dialog is enough to name the surface to close, here the
                // label added below. Its content therefore needs no pointer to the dialog itself.
                m_navigator->closeModalOf(dialog->findChild<QLabel*>(), QStringLiteral("picked"));
            }
        });
        auto* dialog = new QDialog();
        new QLabel(QStringLiteral("content"), dialog);
        QCOMPARE(testsupport::await(m_navigator->showDialog(dialog), 5s), expected);
    }

    void aDialogThatMustBeAnsweredIgnoresClicksOutside()
    {
        auto* dialog = new ConfirmDialog(QStringLiteral("Обновление"), QStringLiteral("Нужно обновить"),
                                         QStringLiteral("Подтвердить"));
        // The false turns off closing by a click outside. The dialog's own buttons keep working.
        auto pending = m_navigator->showDialog(dialog, DialogOptions{false});
        clickAt(QPoint(5, 5));
        clickAt(QPoint(790, 590));
        QCOMPARE(m_navigator->openModals().size(), 1);
        QCOMPARE(m_pageClicks, 0); // nor do the clicks reach the page
        dialog->confirmButton()->click();
        // showDialog reports the dialog's integer code, where confirm turns the outcome into a
        // bool.
        QCOMPARE(testsupport::await(std::move(pending), 5s), QVariant(int(QDialog::Accepted)));
    }

    void theDialogIsCentredAndThePageCannotBeClicked()
    {
        auto* dialog = new ConfirmDialog(QStringLiteral("Вопрос"), QStringLiteral("Текст"), QStringLiteral("Да"));
        auto pending = m_navigator->showDialog(dialog);
        // The layout has to settle before the geometry is read.
        testsupport::drainEvents();
        const QRect geometry = dialog->geometry();
        QVERIFY(dialog->isVisible());
        QVERIFY(geometry.width() <= ConfirmDialog::maximumWidth);
        // The window is 800 by 600, so its middle is (400, 300). One pixel is allowed for the
        // rounding in QRect::center.
        QVERIFY(qAbs(geometry.center().x() - 400) <= 1);
        QVERIFY(qAbs(geometry.center().y() - 300) <= 1);
        // The page's button lies outside the dialog: the click closes the dialog, not the button's action.
        clickAt(m_pageButton->geometry().center());
        QCOMPARE(m_pageClicks, 0);
        QCOMPARE(testsupport::await(std::move(pending), 5s), QVariant());
        // The same click now reaches the button, which shows that the earlier zero came from the
        // dialog covering the page and not from a missed position.
        clickAt(m_pageButton->geometry().center());
        QCOMPARE(m_pageClicks, 1);
    }

    void aSheetRisesFromTheBottomAndAnswers()
    {
        BottomSheetOptions options;
        // With a factor the sheet takes that share of the window, whatever its content asks for:
        // 0.72 of 600 is 432, so its top rests at 168, although the content needs only 100.
        options.heightFactor = 0.72;
        QWidget* content = sheetContent(100, QStringLiteral("picked"));
        auto pending = m_navigator->showModalBottomSheet(content, options);
        // Showing the sheet has moved the content into a frame. The frame is what slides and
        // carries the sheet's geometry.
        QWidget* frame = content->parentWidget();
        QCOMPARE(frame->objectName(), QStringLiteral("bottomSheet"));
        // It slides in, then rests on the lower edge at 72 % of the height.
        QTRY_COMPARE(frame->geometry(), QRect(0, 600 - 432, 800, 432));
        content->findChild<QPushButton*>(QStringLiteral("pick"))->click();
        QCOMPARE(testsupport::await(std::move(pending), 5s), QVariant(QStringLiteral("picked")));
        QVERIFY(m_navigator->openModals().isEmpty());
    }

    void aSheetTakesItsContentsHeightUpToItsLimit_data()
    {
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<int>("expected");
        QTest::addRow("short content") << 120 << 120;
        // Without a factor the limit is 9/16 of the window height: 600 * 9 / 16 = 337.5, rounded
        // to 338. Content of 500 is cut to that and the sheet's top lies at 262, while content of
        // 120 keeps its own height.
        QTest::addRow("tall content capped at 9/16") << 500 << 338;
    }
    void aSheetTakesItsContentsHeightUpToItsLimit()
    {
        QFETCH(int, contentHeight);
        QFETCH(int, expected);
        auto* content = new QWidget();
        content->setFixedHeight(contentHeight);
        [[maybe_unused]] auto pending = m_navigator->showModalBottomSheet(content);
        // The sheet slides in, so its final position is polled for.
        QTRY_COMPARE(content->parentWidget()->geometry(), QRect(0, 600 - expected, 800, expected));
        m_navigator->pop();
    }

    void aSheetIsDismissedFromAbove_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addRow("dismissible") << true;
        QTest::addRow("must be answered") << false;
    }
    void aSheetIsDismissedFromAbove()
    {
        QFETCH(bool, dismissible);
        BottomSheetOptions options;
        options.dismissible = dismissible;
        QWidget* content = sheetContent(200, 1);
        auto pending = m_navigator->showModalBottomSheet(content, options);
        // A sheet of 200 in a window of 600 comes to rest with its top at 400. Waiting for this
        // ensures that the click at y = 100 lands above it.
        QTRY_COMPARE(content->parentWidget()->geometry().top(), 600 - 200);
        clickAt(QPoint(400, 100));
        // If the click has closed the sheet, the content may be about to be deleted, so the key
        // goes to the navigator instead. Otherwise it goes to the content and checks that Escape
        // does not close the sheet either.
        QTest::keyClick(m_navigator->openModals().isEmpty() ? m_navigator.get() : content, Qt::Key_Escape);
        testsupport::drainEvents();
        QCOMPARE(m_navigator->openModals().isEmpty(), dismissible);
        if (!dismissible) {
            // A sheet that ignores outside clicks and Escape can still be closed by its own
            // button, which answers 1.
            content->findChild<QPushButton*>()->click();
            QCOMPARE(testsupport::await(std::move(pending), 5s), QVariant(1));
        } else {
            QCOMPARE(testsupport::await(std::move(pending), 5s), QVariant());
        }
        QCOMPARE(m_pageClicks, 0);
    }

    void popClosesTheTopmostSurfaceFirst()
    {
        [[maybe_unused]] auto route = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        QWidget* content = sheetContent(150, {});
        auto sheet = m_navigator->showModalBottomSheet(content);
        auto* dialog = new QDialog();
        auto answer = m_navigator->showDialog(dialog);
        // Open surfaces are listed from the oldest to the newest, so the last one is the next to
        // be popped.
        QCOMPARE(m_navigator->openModals(), (QList<QWidget*>{content, dialog}));

        QVERIFY(m_navigator->pop(QStringLiteral("dialog")));
        QCOMPARE(testsupport::await(std::move(answer), 5s), QVariant(QStringLiteral("dialog")));
        QVERIFY(m_navigator->pop(QStringLiteral("sheet")));
        QCOMPARE(testsupport::await(std::move(sheet), 5s), QVariant(QStringLiteral("sheet")));
        // Both pops were used up by the surfaces: the home route and the pushed one are still
        // there. Only the next pop removes a route.
        QCOMPARE(m_navigator->routes().size(), 2);
        QVERIFY(m_navigator->pop());
        QCOMPARE(m_navigator->routes().size(), 1);
    }

    void aRoutePushedUnderAnOpenDialogStaysBelowIt()
    {
        auto* dialog = new QDialog();
        auto answer = m_navigator->showDialog(dialog);
        [[maybe_unused]] auto route = m_navigator->pushNamed(QStringLiteral("/notifications"));
        testsupport::drainEvents();
        // The point (3, 3) lies in the corner, away from the centred dialog. Finding the overlay
        // there means the new page was placed beneath it, since a page on top would be found
        // instead.
        QCOMPARE(m_navigator->childAt(QPoint(3, 3))->objectName(), QStringLiteral("dialogOverlay"));
        // The pop closes the dialog although the route was pushed later. The value 0 arrives as a
        // real answer, distinct from the empty QVariant of a dismissal.
        m_navigator->pop(0);
        QCOMPARE(testsupport::await(std::move(answer), 5s), QVariant(0));
    }

    void clearingTheStackClosesOpenSurfaces()
    {
        auto sheet = m_navigator->showModalBottomSheet(sheetContent(100, 3));
        [[maybe_unused]] auto login = m_navigator->clearAndPushNamed(QStringLiteral("/"));
        // Clearing the stack completes the sheet's task with an empty value, so code awaiting it
        // is not left hanging.
        QCOMPARE(testsupport::await(std::move(sheet), 5s), QVariant());
        QVERIFY(m_navigator->openModals().isEmpty());
    }

    void aMessageShowsAtTheBottomAndGoes()
    {
        m_navigator->showMessage(QStringLiteral("Не удалось создать лобби: Exception: offline"), 150ms);
        QCOMPARE(m_navigator->currentMessage(), QStringLiteral("Не удалось создать лобби: Exception: offline"));
        auto* bar = m_navigator->findChild<SnackBar*>(QStringLiteral("snackBar"));
        QVERIFY(bar->isVisible());
        // QRect::bottom is top + height - 1, so a bar touching the lower edge of a window 600 high
        // reports 599.
        QCOMPARE(bar->geometry().bottom(), 599);
        QCOMPARE(bar->geometry().width(), 800);
        // One millisecond short of the 150 the message is still there. The next step reaches the
        // limit exactly and hides it.
        m_clock->advance(149ms);
        QCOMPARE(m_navigator->currentMessage(), QStringLiteral("Не удалось создать лобби: Exception: offline"));
        m_clock->advance(1ms);
        QCOMPARE(m_navigator->currentMessage(), QString());
        QVERIFY(!bar->isVisible());
    }

    void theNewestMessageReplacesTheShownOne()
    {
        m_navigator->showMessage(QStringLiteral("first"), 100ms);
        m_clock->advance(60ms);
        // The second message starts its own 300 ms at the moment it is shown, 60 ms into the first
        // one's time.
        m_navigator->showMessage(QStringLiteral("second"), 300ms);
        QCOMPARE(m_navigator->currentMessage(), QStringLiteral("second"));
        m_clock->advance(120ms); // past the first message's time: the second one stays its own time
        QCOMPARE(m_navigator->currentMessage(), QStringLiteral("second"));
        // This makes 120 + 179 = 299 ms for the second message, so it is still shown. One more
        // millisecond completes its 300.
        m_clock->advance(179ms);
        QCOMPARE(m_navigator->currentMessage(), QStringLiteral("second"));
        m_clock->advance(1ms);
        QCOMPARE(m_navigator->currentMessage(), QString());
    }

    // Without a clock of its own the navigator counts on Qt's timers: the message goes by itself.
    void aMessageGoesByItselfOnQtsTimers()
    {
        // The clock is removed before the message is shown, so that its whole time is counted by
        // Qt's timers.
        m_navigator->setTransientClock(nullptr);
        m_navigator->showMessage(QStringLiteral("сам уходит"), 50ms);
        QCOMPARE(m_navigator->currentMessage(), QStringLiteral("сам уходит"));
        // Real time passes here, so the test polls until the text is gone instead of expecting an
        // exact moment.
        QTRY_COMPARE(m_navigator->currentMessage(), QString());
    }

    void theMessageStaysAboveNewPagesAndDialogs()
    {
        // The manual clock is not moved in this test, so the message cannot expire however long
        // the steps below take.
        m_navigator->showMessage(QStringLiteral("над всем"), 5s);
        [[maybe_unused]] auto route = m_navigator->pushNamed(QStringLiteral("/lobbies"));
        [[maybe_unused]] auto answer = m_navigator->showDialog(new QDialog());
        testsupport::drainEvents();
        // The point is 5 pixels above the lower edge, inside the bar. childAt returns the deepest
        // widget there, which may be the bar or the text within it, so both names are accepted.
        QWidget* top = m_navigator->childAt(QPoint(400, 595));
        QVERIFY(top);
        QVERIFY(top->objectName() == QStringLiteral("snackBar") || top->objectName() == QStringLiteral("snackBarText"));
        // This closes the dialog, the topmost surface. The pushed route stays until cleanup
        // destroys the navigator.
        m_navigator->pop();
    }
};

QTEST_MAIN(NavigatorModalsTest)
#include "navigator_modals_test.moc"
