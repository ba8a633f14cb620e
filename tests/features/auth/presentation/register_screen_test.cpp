/*
 * Drives the registration screen with real mouse and key events against a fake backend and reads
 * back the widgets, the recorded requests and the route stack. A test builds its own fixture, so
 * nothing carries over from one to the next. The backend's answer has to be registered before the
 * submit click that needs it, and because answers arrive through the event loop, results are
 * polled with the QTRY macros instead of being read straight after a click.
 */
#include "auth_screen_fixture.h"

#include "app/app_router.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QTest>

using namespace std::chrono_literals;

class RegisterScreenTest : public QObject {
    Q_OBJECT

private:
    // Borrowed pointers: the widgets belong to the screen's object tree, so a Controls value must
    // not be used after its screen is gone.
    struct Controls {
        EHTextField* name;
        EHTextField* email;
        EHTextField* nickname;
        EHTextField* password;
        EHText* error;
        EHButton* submit;
        EHTextLink* link;
    };

    static Controls controlsOf(RegisterScreen* screen)
    {
        // The lookups fill the struct by position. Four fields share one type, so swapping two of
        // these lines still compiles and would make the tests type into the wrong field.
        Controls c{screen->findChild<EHTextField*>(QStringLiteral("registerNameField")),
                   screen->findChild<EHTextField*>(QStringLiteral("registerEmailField")),
                   screen->findChild<EHTextField*>(QStringLiteral("registerTelegramField")),
                   screen->findChild<EHTextField*>(QStringLiteral("registerPasswordField")),
                   screen->findChild<EHText*>(QStringLiteral("registerErrorLine")),
                   screen->findChild<EHButton*>(QStringLiteral("registerSubmitButton")),
                   screen->findChild<EHTextLink*>(QStringLiteral("registerLoginLink"))};
        // findChild() gives null when the object name or the type doesn't match. A debug build
        // stops here, before a test dereferences the pointer.
        Q_ASSERT(c.name && c.email && c.nickname && c.password && c.error && c.submit && c.link);
        return c;
    }

    static QString field(const RecordedRequest& request, const char* key)
    {
        // A missing key or a value that isn't text throws instead of turning into an empty string,
        // so comparing the result with QString() proves that an empty text was sent, not null.
        return QString::fromStdString(request.json->at(key).get<std::string>());
    }

private Q_SLOTS:
    void showsNoStatusLineWithoutAnError()
    {
        AuthScreenFixture f;
        auto* screen = f.open<RegisterScreen>(AppRoutes::registration);
        QVERIFY(screen);
        const Controls c = controlsOf(screen);
        // isHidden() looks at the widget's own flag and, unlike !isVisible(), doesn't depend on
        // whether its window is shown.
        QVERIFY(c.error->isHidden());
        QVERIFY(c.password->isPasswordMode());
        QCOMPARE(c.nickname->label(), QStringLiteral("Ник в Telegram (необязательно)"));
        QCOMPARE(c.submit->label(), QStringLiteral("Создать аккаунт"));
    }

    // Empty fields still reach the server, the nickname as an empty text; its message is shown
    // in the error line, which disappears at the next submit before the answer arrives.
    void failureShowsTheServerMessageUntilTheNextSubmit()
    {
        AuthScreenFixture f;
        // The answers are used up in order, one per submit. The 400 ms delay on the second keeps
        // the request open long enough to look at the busy state.
        f.backend.on(
            QStringLiteral("POST"), QStringLiteral("/auth/register"),
            QList<FakeResponse>{
                FakeResponse::json(AuthScreenFixture::errorAnswer(QStringLiteral("Имя обязательно")), 422),
                FakeResponse::json(AuthScreenFixture::errorAnswer(QStringLiteral("Email занят")), 422).after(400ms)});
        auto* screen = f.open<RegisterScreen>(AppRoutes::registration);
        const Controls c = controlsOf(screen);
        QTest::mouseClick(c.submit, Qt::LeftButton);
        QTRY_VERIFY(!c.error->isHidden());
        QCOMPARE(c.error->text(), QStringLiteral("Имя обязательно"));
        auto requests = f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/register"));
        QCOMPARE(requests.size(), 1);
        // Checked before field() reads the key, so a missing nickname is reported as a failed
        // check and not as an exception.
        QVERIFY(requests[0].json->contains("tg_nickname"));
        QCOMPARE(field(requests[0], "tg_nickname"), QString());
        QCOMPARE(field(requests[0], "name"), QString());

        QTest::mouseClick(c.submit, Qt::LeftButton);
        // From here to the route check the second answer must still be pending, so slow steps or
        // waits longer than 400 ms don't belong in between.
        QTRY_VERIFY(screen->isBusy());
        QVERIFY(c.error->isHidden());
        QCOMPARE(c.submit->label(), QStringLiteral("Создание..."));
        for (EHTextField* fieldWidget : {c.name, c.email, c.nickname, c.password}) {
            QVERIFY(!fieldWidget->isEnabled());
        }
        QVERIFY(!c.submit->isEnabled());
        QVERIFY(!c.link->isEnabled());
        // Both clicks land on disabled widgets. The route check below shows that the link did
        // nothing, and the final count of 2 requests shows that the button did nothing.
        QTest::mouseClick(c.submit, Qt::LeftButton);
        QTest::mouseClick(c.link, Qt::LeftButton);
        QCOMPARE(f.currentRouteName(), QString(AppRoutes::registration));

        // Waits for the new text, since the label was already visible once with the first message.
        QTRY_COMPARE(c.error->text(), QStringLiteral("Email занят"));
        QVERIFY(!c.error->isHidden());
        QVERIFY(c.link->isEnabled());
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/register")).size(), 2);
    }

    // The four texts go out as typed. Where the new session leads is the root screen's choice, not
    // this screen's: on its own, the screen leaves the route stack as it was.
    void successSendsTheFourTextsAndLeavesNavigationToTheRoot()
    {
        AuthScreenFixture f;
        f.backend.on(QStringLiteral("POST"), QStringLiteral("/auth/register"),
                     FakeResponse::json(AuthScreenFixture::sessionAnswer(QStringLiteral("ada@example.test"))));
        auto* screen = f.open<RegisterScreen>(AppRoutes::registration);
        const Controls c = controlsOf(screen);
        QTest::keyClicks(c.name, QStringLiteral("Ada"));
        QTest::keyClicks(c.email, QStringLiteral("ada@example.test"));
        QTest::keyClicks(c.nickname, QStringLiteral("ada_tg"));
        QTest::keyClicks(c.password, QStringLiteral("secret pass"));
        QTest::keyClick(c.password, Qt::Key_Return);
        // That Return doesn't submit can't be polled for, so the event loop gets 50 ms in which a
        // request would have shown up.
        QTest::qWait(50);
        QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/register")).isEmpty());

        QTest::mouseClick(c.submit, Qt::LeftButton);
        // The order matters: the session is read only once the state holds data.
        QTRY_VERIFY(f.scope->authControllerProvider().state().hasData() &&
                    f.scope->authControllerProvider().session().has_value());
        // Runs what the new session has queued, so that a navigation started by it would be seen
        // by the next check.
        testsupport::drainEvents();
        QCOMPARE(f.currentRouteName(), QString(AppRoutes::registration));
        QVERIFY(!screen->errorMessage().has_value());
        const auto requests = f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/register"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(field(requests[0], "name"), QStringLiteral("Ada"));
        QCOMPARE(field(requests[0], "email"), QStringLiteral("ada@example.test"));
        QCOMPARE(field(requests[0], "tg_nickname"), QStringLiteral("ada_tg"));
        QCOMPARE(field(requests[0], "password"), QStringLiteral("secret pass"));
        // Still two routes with registration on top: nothing was pushed or popped.
        QCOMPARE(f.navigator->routes().size(), 2);
    }

    // Login takes the place of registration, so the depth stays 2; pushing it on top would give 3.
    void linkReplacesTheRouteByTheRoot()
    {
        AuthScreenFixture f;
        auto* screen = f.open<RegisterScreen>(AppRoutes::registration);
        QTest::mouseClick(controlsOf(screen).link, Qt::LeftButton);
        QTRY_COMPARE(f.currentRouteName(), QString(AppRoutes::login));
        QVERIFY(f.currentScreen<LoginScreen>());
        QCOMPARE(f.navigator->routes().size(), 2);
    }
};

// Widgets need a QApplication, which this macro creates. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RegisterScreenTest)
#include "register_screen_test.moc"
