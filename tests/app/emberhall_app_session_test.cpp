#include "app/app_config.h"
#include "app/app_scope.h"
#include "app/bootstrap_screen.h"
#include "app/emberhall_app.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/presentation/login_screen.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

Json userAnswer(const QString& email, const QString& token = {})
{
    Json user;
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
    FakeBackend* m_backend = nullptr;
    QTemporaryDir* m_dir = nullptr;
    std::unique_ptr<AppScope> m_scope;

    AppScope& scope()
    {
        if (!m_scope) {
            const AppConfig config = AppConfig::inFolder(m_backend->baseUrl(), m_dir->path());
            m_scope = std::make_unique<AppScope>(config);
        }
        return *m_scope;
    }

    void storeSession(const QString& email)
    {
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(scope().authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("stored-token"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), email}));
    }

    QStringList logged(const QString& prefix)
    {
        return testsupport::logMessages(scope().appLogControllerProvider(), std::nullopt, prefix);
    }

    static QWidget* homePage(const EmberhallApp& app)
    {
        Route* home = app.navigator().homeRoute();
        return home ? home->page() : nullptr;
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
        m_scope.reset();
        delete m_dir;
        delete m_backend;
    }

    void storedSessionLeavesTheLoginScreenBehind()
    {
        storeSession(QStringLiteral("ada@example.test"));
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/auth/me"),
                      FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"))).after(300ms));
        EmberhallApp app(scope());
        app.resize(1280, 720);
        app.show();
        QCOMPARE(app.home(), EmberhallApp::Home::bootstrap);
        QVERIFY(qobject_cast<BootstrapScreen*>(homePage(app)));

        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QVERIFY(!qobject_cast<LoginScreen*>(homePage(app)));
        QVERIFY(!qobject_cast<BootstrapScreen*>(homePage(app)));
        QCOMPARE(logged(QStringLiteral("session.")), QStringList{QStringLiteral("session.active ada@example.test")});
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
        QVERIFY(logged(QStringLiteral("session.")).isEmpty());
        QVERIFY(m_backend->requests().isEmpty());
    }

    void rejectedStoredSessionShowsTheLoginScreen()
    {
        storeSession(QStringLiteral("ada@example.test"));
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/auth/me"),
                      FakeResponse::json(Json{{"message", "Unauthenticated."}}, 401));
        EmberhallApp app(scope());
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        QVERIFY(qobject_cast<LoginScreen*>(homePage(app)));
        QVERIFY(logged(QStringLiteral("session.active")).isEmpty());
    }

    // A new sign-in with the same address logs nothing new; another address logs again; signing
    // out logs "session.cleared" once the state holds no session.
    void sessionChangesAreLoggedPerAddress()
    {
        EmberhallApp app(scope());
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        AuthController& controller = scope().authControllerProvider();
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/auth/login"),
                      QList<FakeResponse>{
                          FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"), QStringLiteral("t1"))),
                          FakeResponse::json(userAnswer(QStringLiteral("ada@example.test"), QStringLiteral("t2"))),
                          FakeResponse::json(userAnswer(QStringLiteral("bob@example.test"), QStringLiteral("t3")))});

        QVERIFY(testsupport::await(controller.login(QStringLiteral("ada@example.test"), QStringLiteral("pw")))
                    .isSuccess());
        QTRY_COMPARE(app.home(), EmberhallApp::Home::charactersList);
        QVERIFY(testsupport::await(controller.login(QStringLiteral("ada@example.test"), QStringLiteral("pw")))
                    .isSuccess());
        QCOMPARE(logged(QStringLiteral("session.")), QStringList{QStringLiteral("session.active ada@example.test")});
        QCOMPARE(app.home(), EmberhallApp::Home::charactersList);

        QVERIFY(testsupport::await(controller.login(QStringLiteral("bob@example.test"), QStringLiteral("pw")))
                    .isSuccess());
        QCOMPARE(logged(QStringLiteral("session.")),
                 (QStringList{QStringLiteral("session.active ada@example.test"),
                              QStringLiteral("session.active bob@example.test")}));

        testsupport::await(controller.logout());
        QCOMPARE(logged(QStringLiteral("session.")).last(), QStringLiteral("session.cleared"));
        QCOMPARE(logged(QStringLiteral("session.cleared")).size(), 1);
        QTRY_COMPARE(app.home(), EmberhallApp::Home::login);
        QVERIFY(logged(QStringLiteral("push.registration failed")).isEmpty());
    }
};

QTEST_MAIN(EmberhallAppSessionTest)
#include "emberhall_app_session_test.moc"
