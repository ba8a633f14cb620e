/*
 * Drives the real login screen with simulated keys and clicks, and checks what it shows, what
 * reaches the fake backend and which route is on top. Each test builds its own AuthScreenFixture,
 * opens the screen above a blank home page or as the home page itself, and acts on the controls it
 * finds there. A press on the button travels through the auth controller to the backend, and the
 * answer returns through the event loop, so results are awaited with the QTRY macros.
 */
#include "auth_screen_fixture.h"

#include "app/app_router.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"
#include "support/user_input.h"

#include <QTest>

using namespace std::chrono_literals;

class LoginScreenTest : public QObject {
    Q_OBJECT

private:
    // The pointers are borrowed from the screen, whose children these widgets are, so they are
    // valid only as long as the screen is.
    struct Controls {
        EHTextField* email;
        EHTextField* password;
        EHText* status;
        EHButton* submit;
        EHTextLink* link;
    };

    // Finds the widgets by object name, so renaming one in the screen breaks every test that uses
    // it. The assertion reports that at once, but only in builds with Q_ASSERT enabled. `screen`
    // must not be null.
    static Controls controlsOf(LoginScreen* screen)
    {
        Controls c{screen->findChild<EHTextField*>(QStringLiteral("loginEmailField")),
                   screen->findChild<EHTextField*>(QStringLiteral("loginPasswordField")),
                   screen->findChild<EHText*>(QStringLiteral("loginStatusLine")),
                   screen->findChild<EHButton*>(QStringLiteral("loginSubmitButton")),
                   screen->findChild<EHTextLink*>(QStringLiteral("loginRegisterLink"))};
        Q_ASSERT(c.email && c.password && c.status && c.submit && c.link);
        return c;
    }

    // at() throws for a missing key and get() for a value that is not a text, so a field left out
    // of the request cannot pass for an empty one.
    static QString field(const RecordedRequest& request, const char* key)
    {
        return QString::fromStdString(request.json->at(key).get<std::string>());
    }

private Q_SLOTS:
    void startsEmptyWithTheHostLine()
    {
        AuthScreenFixture f;
        auto* screen = f.open<LoginScreen>(AppRoutes::login);
        // open() returns null when the page on top is not a LoginScreen, so this also checks that
        // the route leads to the right screen.
        QVERIFY(screen);
        const Controls c = controlsOf(screen);
        QCOMPARE(c.email->text(), QString());
        QVERIFY(c.password->isPasswordMode());
        QCOMPARE(c.status->text(), QStringLiteral("Подключено к 127.0.0.1."));
        QCOMPARE(c.submit->label(), QStringLiteral("Войти"));
        QVERIFY(c.submit->isEnabled());
        QVERIFY(c.link->isEnabled());
    }

    // Empty fields still go to the server; its message replaces the host line, and the host line
    // comes back only when no error is shown.
    void emptyFieldsReachTheServerAndShowItsMessage()
    {
        AuthScreenFixture f;
        f.backend.on(QStringLiteral("POST"), QStringLiteral("/auth/login"),
                     FakeResponse::json(AuthScreenFixture::errorAnswer(QStringLiteral("Неверные данные")), 422));
        auto* screen = f.open<LoginScreen>(AppRoutes::login);
        const Controls c = controlsOf(screen);
        QTest::mouseClick(c.submit, Qt::LeftButton);
        // The click returns before the answer has arrived; this keeps processing events until the
        // text matches or the time limit runs out.
        QTRY_COMPARE(c.status->text(), QStringLiteral("Неверные данные"));
        QVERIFY(screen->errorMessage() == std::optional<QString>(QStringLiteral("Неверные данные")));
        const auto requests = f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/login"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(field(requests[0], "email"), QString());
        QCOMPARE(field(requests[0], "password"), QString());
        QVERIFY(!c.status->text().startsWith(QStringLiteral("Подключено")));
        QCOMPARE(f.currentRouteName(), QString(AppRoutes::login));
    }

    // While the request runs: fields, button and link are disabled, the label is the busy one, a
    // second press sends nothing, and the previous error is already gone.
    void busyWhileTheRequestRuns()
    {
        AuthScreenFixture f;
        // The answers are used in turn. The first comes at once and leaves an error on screen; the
        // second is held back for 400 ms, which gives the checks time to see the busy state. Their
        // different texts tell which answer is being shown.
        f.backend.on(
            QStringLiteral("POST"), QStringLiteral("/auth/login"),
            QList<FakeResponse>{
                FakeResponse::json(AuthScreenFixture::errorAnswer(QStringLiteral("Первая ошибка")), 422),
                FakeResponse::json(AuthScreenFixture::errorAnswer(QStringLiteral("Вторая ошибка")), 422).after(400ms)});
        auto* screen = f.open<LoginScreen>(AppRoutes::login);
        const Controls c = controlsOf(screen);
        QTest::mouseClick(c.submit, Qt::LeftButton);
        QTRY_COMPARE(c.status->text(), QStringLiteral("Первая ошибка"));

        QTest::mouseClick(c.submit, Qt::LeftButton);
        QTRY_VERIFY(screen->isBusy());
        QVERIFY(!screen->errorMessage().has_value());
        // Starting the second attempt clears the first error, so the host line returns although
        // the new answer is still on its way.
        QCOMPARE(c.status->text(), QStringLiteral("Подключено к 127.0.0.1."));
        QCOMPARE(c.submit->label(), QStringLiteral("Авторизация..."));
        QVERIFY(!c.submit->isEnabled());
        QVERIFY(!c.email->isEnabled());
        QVERIFY(!c.password->isEnabled());
        QVERIFY(!c.link->isEnabled());
        // The request is still running, so both clicks land on disabled controls. The unchanged
        // route shows that the link did nothing, and the total of two requests at the end shows
        // the same for the button.
        QTest::mouseClick(c.submit, Qt::LeftButton);
        QTest::mouseClick(c.link, Qt::LeftButton);
        QCOMPARE(f.currentRouteName(), QString(AppRoutes::login));

        QTRY_COMPARE(c.status->text(), QStringLiteral("Вторая ошибка"));
        QVERIFY(!screen->isBusy());
        QVERIFY(c.submit->isEnabled());
        QVERIFY(c.link->isEnabled());
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/login")).size(), 2);
    }

    // Tries both the main Return key and the keypad's Enter, one in each field.
    void enterInAFieldDoesNotSubmit()
    {
        AuthScreenFixture f;
        auto* screen = f.open<LoginScreen>(AppRoutes::login);
        const Controls c = controlsOf(screen);
        QTest::keyClicks(c.email, QStringLiteral("ada@example.test"));
        QTest::keyClick(c.email, Qt::Key_Return);
        QTest::keyClicks(c.password, QStringLiteral("secret"));
        QTest::keyClick(c.password, Qt::Key_Enter);
        // That nothing happens cannot be polled for, so the test gives an unwanted request 100 ms
        // to show up before checking that there is none.
        QTest::qWait(100);
        QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/login")).isEmpty());
        QVERIFY(!screen->isBusy());
    }

    // The texts go out as typed (the controller trims the address). Where the new session leads is
    // the root screen's choice, not this screen's: on its own, the screen leaves the stack as it was.
    void successLeavesNavigationToTheRoot()
    {
        AuthScreenFixture f;
        f.backend.on(QStringLiteral("POST"), QStringLiteral("/auth/login"),
                     FakeResponse::json(AuthScreenFixture::sessionAnswer(QStringLiteral("ada@example.test"))));
        auto* screen = f.open<LoginScreen>(AppRoutes::login);
        const Controls c = controlsOf(screen);
        QTest::keyClicks(c.email, QStringLiteral(" ada@example.test "));
        QTest::keyClicks(c.password, QStringLiteral(" pass word "));
        QTest::mouseClick(c.submit, Qt::LeftButton);
        // The screen stays where it is, so the end of the sign-in is read from the controller.
        // hasData() comes first, so that session() is asked only once there is a state to read.
        QTRY_VERIFY(f.scope->authControllerProvider().state().hasData() &&
                    f.scope->authControllerProvider().session().has_value());
        // Lets any navigation still queued take place first, so that a late route change would be
        // seen by the checks below.
        testsupport::drainEvents();
        QCOMPARE(f.currentRouteName(), QString(AppRoutes::login));
        // The blank home page and the login route. A screen that opened or closed something itself
        // would change this count.
        QCOMPARE(f.navigator->routes().size(), 2);
        const auto requests = f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/login"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(field(requests[0], "email"), QStringLiteral("ada@example.test"));
        QCOMPARE(field(requests[0], "password"), QStringLiteral(" pass word "));
    }

    // Still two routes afterwards: registration takes the place of login above the home page,
    // where a plain push would have made three.
    void linkReplacesTheRouteByRegistration()
    {
        AuthScreenFixture f;
        auto* screen = f.open<LoginScreen>(AppRoutes::login);
        QTest::mouseClick(controlsOf(screen).link, Qt::LeftButton);
        QTRY_COMPARE(f.currentRouteName(), QString(AppRoutes::registration));
        QVERIFY(f.currentScreen<RegisterScreen>());
        QCOMPARE(f.navigator->routes().size(), 2);
    }

    // Shown as the home page (the root screen's, while signed out), the screen opens registration
    // above it: the home route stays for the root screen to fill when the session changes.
    void linkFromTheHomePageKeepsTheHomeRoute()
    {
        AuthScreenFixture f;
        // Replaces the fixture's blank home page with the login screen, so the stack holds a
        // single route before the click.
        f.navigator->setHomePage(f.router->screenFor(RouteSettings{AppRoutes::login, {}}));
        Route* home = f.navigator->homeRoute();
        auto* screen = qobject_cast<LoginScreen*>(home->page());
        QVERIFY(screen);
        // The page has just been put on screen: the click waits until it is laid out, as a user must.
        QVERIFY(testsupport::clickAsUser(controlsOf(screen).link));
        QTRY_COMPARE(f.currentRouteName(), QString(AppRoutes::registration));
        // Compares the Route pointers themselves: the home route must be the same object as
        // before, with registration as the only one above it. The stack grows from one to two
        // here, whereas a login route opened above the home page is replaced.
        QCOMPARE(f.navigator->routes(), (QList<Route*>{home, f.navigator->currentRoute()}));
        QCOMPARE(home->page(), screen);
    }
};

// Creates a full QApplication, which widgets require, unlike the guiless variant that is enough
// for tests without a user interface.
QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
