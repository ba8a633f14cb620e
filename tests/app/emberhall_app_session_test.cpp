/*
 * Runs the root screen with real services against a fake backend and watches where session changes
 * lead. A session reaches the app in three ways: restored from the store, through the controller,
 * or typed into the login and registration screens. The tests then compare the home state, the
 * routes on the navigator's stack, the requests the backend recorded and the session lines in the
 * log. One lazily created scope is shared by the helpers and the app within a test, and backend,
 * folder and scope are renewed for the next one.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "app/bootstrap_screen.h"
#include "app/emberhall_app.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "app/unknown_route_screen.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/user_input.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Builds the body of an account answer. Without a token it holds just the user, as the answers to
// "/auth/me" here do; with one, such as "t1", it also carries the token a sign-in or registration
// hands out.
Json userAnswer(const QString& email, const QString& token = {})
{
    Json user;
    // The id is the same for every address. When "bob" follows "ada" in the tests below, the email
    // is what tells the two users apart.
    user["id"] = 7;
    user["name"] = "Ada";
    user["email"] = email.toStdString();
    Json body;
    if (!token.isEmpty()) {
        body["token"] = token.toStdString();
    }
    body["user"] = user;
    return body;
}

} // namespace

// The root screen over a real composition root: the home page follows the session restore and the
// session state, and session changes are logged once per signed-in address.
class EmberhallAppSessionTest : public QObject {
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(), so each test gets its own; the scope below
    // depends on both.
    FakeBackend* m_backend = nullptr;
    QTemporaryDir* m_dir = nullptr;
    std::unique_ptr<AppScope> m_scope;

    // Builds the scope on the first call, because the configuration needs the backend's address
    // and the folder, which exist only after init(). Later calls return the same scope, so a
    // session saved by storeSession() is found by the app under test.
    AppScope& scope()
    {
        if (!m_scope) {
            const AppConfig config = AppConfig::inFolder(m_backend->baseUrl(), m_dir->path());
            m_scope = std::make_unique<AppScope>(config);
        }
        return *m_scope;
    }

    // Call this before the root screen is built, since the restore reads the store when the app
    // starts.
    void storeSession(const QString& email)
    {
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(scope().authSessionStoreProvider());
        testsupport::await(store->save(
            AuthSession{QStringLiteral("stored-token"), QStringLiteral("7"), QStringLiteral("Ada"), email}));
    }

    // The prefix chooses how much is seen: "session." takes in both the active and the cleared
    // lines, while "session.cleared" counts sign-outs alone.
    QStringList logged(const QString& prefix)
    {
        return testsupport::logMessages(scope().appLogControllerProvider(), std::nullopt, prefix);
    }

    // Returns null when the stack holds no home route, as after a sign-out from the main
    // navigation. A qobject_cast of that null simply gives null again.
    static QWidget* homePage(const EmberhallApp& app)
    {
        Route* home = app.navigator().homeRoute();
        return home ? home->page() : nullptr;
    }

    // Types into the login screen shown by `route` and presses "Войти", as a user would.
    static void signInThrough(Route* route, const QString& email)
    {
        // A failed check in this helper returns from the helper only. The calling test carries on
        // and stops at its next check of the home state.
        QVERIFY(route);
        auto* screen = qobject_cast<LoginScreen*>(route->page());
        QVERIFY(screen);
        QTest::keyClicks(screen->findChild<EHTextField*>(QStringLiteral("loginEmailField")), email);
        QTest::keyClicks(screen->findChild<EHTextField*>(QStringLiteral("loginPasswordField")), QStringLiteral("pw"));
        QVERIFY(testsupport::clickAsUser(screen->findChild<EHButton*>(QStringLiteral("loginSubmitButton"))));
    }

    // Presses "Выйти" in the main navigation of the characters list that `route` shows.
    static void signOutThrough(Route* route)
    {
        QVERIFY(route);
        auto* screen = qobject_cast<CharactersListScreen*>(route->page());
        QVERIFY(screen);
        QVERIFY(testsupport::clickAsUser(screen->findChild<QWidget*>(QStringLiteral("logoutButton"))));
    }

    // The pages of the characters list alive now, once pages let go of have been deleted.
    static int charactersListPages(const EmberhallApp& app)
    {
        // Handling ordinary events does not by itself guarantee that objects passed to
        // deleteLater() are gone. The explicit DeferredDelete round makes sure that a page already
        // let go of is not counted.
        testsupport::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The search is recursive from the app's window, so a list left on a covered route would
        // be counted too, not just the one in view.
        return int(app.findChildren<CharactersListScreen*>().size());
    }

    // The account requests sent so far (the home screen's own reads of the roster and the inbox
    // are left out).
    QStringList pathsRequested() const
    {
        QStringList paths;
        for (const RecordedRequest& request : m_backend->requests()) {
            if (!request.path.startsWith(QLatin1String("/auth/"))) {
                continue;
            }
            // An entry reads like "POST /auth/login", in the order in which the backend received
            // the requests.
            paths.append(request.method + QLatin1Char(' ') + request.path);
        }
        return paths;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = new FakeBackend();
        m_dir = new QTemporaryDir();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // The scope goes first, because its services use the backend and have files in the folder.
        // The app of a test is a local object and is already destroyed by now, as it must be,
        // since it refers to the scope. The reset also leaves the pointer empty, so the next test
        // builds a scope for its own backend.
        m_scope.reset();
        delete m_dir;
        delete m_backend;
    }

    void storedSessionLeavesTheLoginScreenBehind()
    {
        storeSession(QStringLiteral("ada@example.test"));
        // The delay keeps the session check open long enough for the bootstrap screen to be seen.
        // With an immediate answer, the home page could have moved on before the next comparisons.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/auth/me"),
                      FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"))).after(300ms));
        EmberhallApp app(scope());
        app.resize(1280, 720);
        app.show();
        QCOMPARE(app.home(), EmberhallApp::Home::bootstrap);
        QVERIFY(qobject_cast<BootstrapScreen*>(homePage(app)));

        // QTRY_COMPARE keeps the event loop running while it waits, which lets the delayed answer
        // arrive.
        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QVERIFY(!qobject_cast<LoginScreen*>(homePage(app)));
        QVERIFY(!qobject_cast<BootstrapScreen*>(homePage(app)));
        QCOMPARE(logged(QStringLiteral("session.")), QStringList{QStringLiteral("session.active ada@example.test")});
        // One request, carrying the token saved above. The answer contains no token, so the header
        // proves that the value came from the store.
        const auto checks = m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/auth/me"));
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer stored-token"));
    }

    void noStoredSessionShowsTheLoginScreenWithoutClearing()
    {
        EmberhallApp app(scope());
        app.show();
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        QVERIFY(qobject_cast<LoginScreen*>(homePage(app)));
        // Starting without a session is not a sign-out, so neither an active nor a cleared line
        // may appear.
        QVERIFY(logged(QStringLiteral("session.")).isEmpty());
        // With no token there is nothing to check with the server, and the login screen itself
        // sends nothing.
        QVERIFY(m_backend->requests().isEmpty());
    }

    void rejectedStoredSessionShowsTheLoginScreen()
    {
        storeSession(QStringLiteral("ada@example.test"));
        // The token is stored but the server turns it down with 401, so having a stored session is
        // not enough to reach the characters list.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/auth/me"),
                      FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401));
        EmberhallApp app(scope());
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        QVERIFY(qobject_cast<LoginScreen*>(homePage(app)));
        // Only the active line is ruled out here; the check says nothing about a cleared one.
        QVERIFY(logged(QStringLiteral("session.active")).isEmpty());
    }

    // A new sign-in with the same address logs nothing new; another address logs again; signing
    // out logs "session.cleared" once the state holds no session.
    void sessionChangesAreLoggedPerAddress()
    {
        EmberhallApp app(scope());
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        // Signing in through the controller bypasses the login screen, so the home page can change
        // only because the app follows the session state.
        AuthController& controller = scope().authControllerProvider();
        // The answers are used up in this order, one per request. The second has a new token for
        // the same address, the third a new address.
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/auth/login"),
                      QList<FakeResponse>{
                          FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"), QStringLiteral("t1"))),
                          FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"), QStringLiteral("t2"))),
                          FakeResponse::json(userAnswer(QStringLiteral("bob@example.test"), QStringLiteral("t3")))});

        QVERIFY(
            testsupport::await(controller.login(QStringLiteral("ada@example.test"), QStringLiteral("pw"))).isSuccess());
        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QVERIFY(
            testsupport::await(controller.login(QStringLiteral("ada@example.test"), QStringLiteral("pw"))).isSuccess());
        // The session did change, since its token went from "t1" to "t2", but the address did not.
        // The log therefore still holds a single line and the home page stays.
        QCOMPARE(logged(QStringLiteral("session.")), QStringList{QStringLiteral("session.active ada@example.test")});
        QCOMPARE(app.home(), EmberhallApp::Home::charactersList);

        QVERIFY(
            testsupport::await(controller.login(QStringLiteral("bob@example.test"), QStringLiteral("pw"))).isSuccess());
        // The comparison is made once and not retried, so the line has to be in the log by the
        // time the awaited login returns.
        QCOMPARE(logged(QStringLiteral("session.")), (QStringList{QStringLiteral("session.active ada@example.test"),
                                                                  QStringLiteral("session.active bob@example.test")}));

        // No answer was set up for the logout request in this test. The local session has to be
        // cleared all the same, and the request still shows up in the list at the end.
        testsupport::await(controller.logout());
        QCOMPARE(logged(QStringLiteral("session.")).last(), QStringLiteral("session.cleared"));
        QCOMPARE(logged(QStringLiteral("session.cleared")).size(), 1);
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        QVERIFY(logged(QStringLiteral("push.registration failed")).isEmpty());
        // The device registration started for each new address, and the revocation of the
        // sign-out, reach no endpoint of their own.
        testsupport::drainEvents();
        // The exact list also fails on a repeated or additional account request, such as a "GET
        // /auth/me" after a login.
        QCOMPARE(pathsRequested(),
                 (QStringList{QStringLiteral("POST /auth/login"), QStringLiteral("POST /auth/login"),
                              QStringLiteral("POST /auth/login"), QStringLiteral("POST /auth/logout")}));
    }

    // The root screen alone decides where a sign-in leads. All through the screens: signing in
    // from the login screen on the home route, signing out from the main navigation (which clears
    // the stack and opens the login route), and signing in again from that route: each sign-in
    // shows one characters list on a home route with nothing above it, and the root screen keeps
    // following the session.
    void signInSignOutAndSignInAgainKeepTheHomeRoute()
    {
        // Each sign-in gets its own token, so the sign-out requests can later be matched to their
        // sessions.
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/auth/login"),
                      QList<FakeResponse>{
                          FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"), QStringLiteral("t1"))),
                          FakeResponse::json(userAnswer(QStringLiteral("bob@example.test"), QStringLiteral("t2")))});
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), FakeResponse::empty(204));
        EmberhallApp app(scope());
        app.resize(1280, 720);
        app.show();
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        Navigator& navigator = app.navigator();
        // QPointer turns null when the route is deleted. Testing it after the sign-in shows that
        // the route object itself survived, not merely that some home route exists.
        QPointer<Route> home = navigator.homeRoute();

        signInThrough(home, QStringLiteral("ada@example.test"));
        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QCOMPARE(charactersListPages(app), 1);
        QVERIFY(home);
        QCOMPARE(navigator.homeRoute(), home.data());
        // The stack must be exactly this one route. A characters list pushed on top of the login
        // screen would show the right page but fail here.
        QCOMPARE(navigator.routes(), QList<Route*>{home.data()});
        QVERIFY(qobject_cast<CharactersListScreen*>(home->page()));

        signOutThrough(home);
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        // The home state follows the session, while the login route is opened by the navigation,
        // so the two are waited for separately.
        QTRY_COMPARE(navigator.currentRoute()->name(), QString(AppRoutes::login));
        QCOMPARE(navigator.routes().size(), 1);
        // The stack was cleared, so the login screen now stands on a named route of its own and
        // the home route is gone. This is why the next sign-in goes through the current route.
        QVERIFY(!navigator.homeRoute());
        QCOMPARE(charactersListPages(app), 0);

        signInThrough(navigator.currentRoute(), QStringLiteral("bob@example.test"));
        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QCOMPARE(charactersListPages(app), 1);
        // Taken afresh, because the route held in the earlier pointer left the stack with the
        // sign-out.
        QPointer<Route> newHome = navigator.homeRoute();
        QVERIFY(newHome);
        QCOMPARE(navigator.routes(), QList<Route*>{newHome.data()});
        // A home route has an empty name. This tells it from the login route it replaced, which
        // could otherwise be mistaken for it in a stack of one.
        QCOMPARE(newHome->name(), QString());
        QVERIFY(qobject_cast<CharactersListScreen*>(newHome->page()));

        // Still following: signing out once more brings the login screen back.
        signOutThrough(newHome);
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        QTRY_VERIFY(qobject_cast<LoginScreen*>(navigator.currentRoute()->page()));
        QCOMPARE(navigator.routes().size(), 1);
        QCOMPARE(charactersListPages(app), 0);

        const auto signIns = m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/login"));
        QCOMPARE(signIns.size(), 2);
        // The recorded body is read back to make sure that what was typed into the field is what
        // was sent.
        QCOMPARE(QString::fromStdString(signIns[0].json->at("email").get<std::string>()),
                 QStringLiteral("ada@example.test"));
        QCOMPARE(QString::fromStdString(signIns[1].json->at("email").get<std::string>()),
                 QStringLiteral("bob@example.test"));
        const auto signOuts = m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/logout"));
        QCOMPARE(signOuts.size(), 2);
        // Each sign-out has to carry the token of the session it ends: "t1" for the first, "t2"
        // for the second. The request must therefore take the token before the session is cleared.
        QCOMPARE(signOuts[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer t1"));
        QCOMPARE(signOuts[1].header(QStringLiteral("Authorization")), QStringLiteral("Bearer t2"));
        // Two full rounds give exactly four lines in alternating order, so swapping the home page
        // or rebuilding the route must not log a session again.
        QCOMPARE(logged(QStringLiteral("session.")),
                 (QStringList{QStringLiteral("session.active ada@example.test"), QStringLiteral("session.cleared"),
                              QStringLiteral("session.active bob@example.test"), QStringLiteral("session.cleared")}));
    }

    // Registering from the screen opened above the home login screen leads to the same place: the
    // characters list on the home route, the registration route gone.
    void registeringFromTheLinkedScreenLeadsHome()
    {
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/auth/register"),
                      FakeResponse::json(userAnswer(QStringLiteral("new@example.test"), QStringLiteral("t1"))));
        EmberhallApp app(scope());
        app.resize(1280, 720);
        app.show();
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        Navigator& navigator = app.navigator();
        QPointer<Route> home = navigator.homeRoute();
        // Clicking the link opens the registration above the login screen rather than in its
        // place, which the stack of two routes below confirms.
        QVERIFY(testsupport::clickAsUser(home->page()->findChild<EHTextLink*>(QStringLiteral("loginRegisterLink"))));
        QTRY_VERIFY(qobject_cast<RegisterScreen*>(navigator.currentRoute()->page()));
        QCOMPARE(navigator.routes(), (QList<Route*>{home.data(), navigator.currentRoute()}));

        // This pointer is good only until the registration succeeds, because the route and its
        // page then go away. It is not used after the submit click.
        auto* registration = navigator.currentRoute()->page();
        QTest::keyClicks(registration->findChild<EHTextField*>(QStringLiteral("registerNameField")),
                         QStringLiteral("Nova"));
        QTest::keyClicks(registration->findChild<EHTextField*>(QStringLiteral("registerEmailField")),
                         QStringLiteral("new@example.test"));
        QTest::keyClicks(registration->findChild<EHTextField*>(QStringLiteral("registerPasswordField")),
                         QStringLiteral("secret"));
        QVERIFY(testsupport::clickAsUser(registration->findChild<EHButton*>(QStringLiteral("registerSubmitButton"))));
        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QCOMPARE(charactersListPages(app), 1);
        // Unlike after a sign-out from the main navigation, the home route is kept here: the route
        // above it is removed and its own page changes from login to the characters list.
        QVERIFY(home);
        QCOMPARE(navigator.homeRoute(), home.data());
        QCOMPARE(navigator.routes(), QList<Route*>{home.data()});
        const auto registrations = m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/register"));
        QCOMPARE(registrations.size(), 1);
        QCOMPARE(QString::fromStdString(registrations[0].json->at("email").get<std::string>()),
                 QStringLiteral("new@example.test"));
        // Registering counts as one sign-in: a single line for the new address, with no cleared
        // line before it.
        QCOMPARE(logged(QStringLiteral("session.")), QStringList{QStringLiteral("session.active new@example.test")});
    }
};

// The screens are real widgets that take key presses and clicks, so the tests need a QApplication.
QTEST_MAIN(EmberhallAppSessionTest)
#include "emberhall_app_session_test.moc"
