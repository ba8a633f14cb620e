#include "app/emberhall_app.h"

#include "app/app_scope.h"
#include "app/bootstrap_screen.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"
#include "features/auth/application/auth_bootstrap.h"
#include "features/notifications/application/push_notification_service.h"
#include "shared/ui/eh_accessible.h"

#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

const QString EmberhallApp::title = QStringLiteral("Emberhall");

EmberhallApp::EmberhallApp(AppScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_router(scope)
    , m_navigator(
          new Navigator([this](const RouteSettings& settings) { return m_router.onGenerateRoute(settings); }, this))
{
    setObjectName(QStringLiteral("emberhallApp"));
    setWindowTitle(title);
    // Before the first screen: screen readers learn our painted widgets' roles and values from it.
    EHAccessible::install();
    // The one supported locale: number and date formats of the standard controls follow it, while
    // the interface texts themselves are Russian.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    m_navigator->addObserver(&m_scope.appNavigatorObserverProvider());
    AppRouter::navigatorKey().attach(m_navigator);

    m_navigator->setHomePage(new BootstrapScreen(m_scope.appLogControllerProvider()));
    AuthController& controller = m_scope.authControllerProvider();
    connect(&controller, &AuthController::stateChanged, this, &EmberhallApp::onSessionChanged);
    // A session the server could not confirm at start (offline, a server error) is checked again
    // whenever the window comes back to the foreground, besides the controller's own retries.
    connect(m_navigator, &Navigator::resumed, this, [this] {
        if (!m_scope.isDisposed() && m_scope.authControllerProvider().sessionUnverified()) {
            runDetached(m_scope.authControllerProvider().recheckSession());
        }
    });
    // The first use of the bootstrap starts the session restore, which may change the session state
    // before the bootstrap is stored in the composition root: the home choice is connected only
    // afterwards, so it never asks for a bootstrap that is still being built.
    AuthBootstrap& bootstrap = m_scope.authBootstrapProvider();
    connect(&controller, &StateNotifier::changed, this, &EmberhallApp::chooseHome);
    connect(&bootstrap, &StateNotifier::changed, this, &EmberhallApp::chooseHome);
    chooseHome();
}

EmberhallApp::~EmberhallApp()
{
    if (AppRouter::navigatorKey().currentNavigator() == m_navigator) {
        AppRouter::navigatorKey().attach(nullptr);
    }
    m_navigator->removeObserver(&m_scope.appNavigatorObserverProvider());
}

void EmberhallApp::chooseHome()
{
    if (m_scope.isDisposed()) {
        return;
    }
    const auto& bootstrap = m_scope.authBootstrapProvider().state();
    Home next = Home::login;
    if (bootstrap.isLoading()) {
        next = Home::bootstrap;
    } else if (bootstrap.hasError()) {
        next = Home::login;
    } else if (m_scope.authControllerProvider().session()) {
        // A sign-in in progress keeps the previous session while loading, so this does not flip.
        next = Home::charactersList;
    }
    if (next == m_home) {
        return;
    }
    const bool homeRouteHeld = m_navigator->homeRoute() != nullptr;
    const Home previous = m_home;
    m_home = next;
    QWidget* page = nullptr;
    switch (next) {
    case Home::bootstrap:
        page = new BootstrapScreen(m_scope.appLogControllerProvider());
        break;
    case Home::login:
        page = m_router.screenFor(RouteSettings{AppRoutes::login, {}});
        break;
    case Home::charactersList:
        page = m_router.screenFor(RouteSettings{AppRoutes::characters, {}});
        break;
    }
    // This is the one place that decides where a sign-in or a sign-out leads. The first choice after
    // the restore only fills the home route; a change between signed in and signed out also closes
    // whatever was opened above it (the sign-in screens, or the pages of the signed-out user). When
    // something cleared the whole stack meanwhile (signing out opens the login route over an empty
    // stack), a new home route takes the stack back, so the window keeps following the session.
    if (previous == Home::bootstrap && homeRouteHeld) {
        m_navigator->setHomePage(page);
    } else {
        m_navigator->resetToHomePage(page);
    }
}

void EmberhallApp::onSessionChanged(const AuthState& previous, const AuthState& next)
{
    if (m_scope.isDisposed()) {
        return;
    }
    const std::optional<AuthSession> before = AuthController::sessionOf(previous);
    const std::optional<AuthSession> after = AuthController::sessionOf(next);
    AppLogController& log = m_scope.appLogControllerProvider();
    if (after && (!before || before->email != after->email)) {
        log.add(QStringLiteral("session.active ") + after->email, AppLogKind::auth);
        // Not awaited: a slow or failed registration never holds up the session.
        QPointer<AppLogController> logHandle(&log);
        runDetached(m_scope.pushNotificationServiceProvider().registerDeviceForActiveSession(),
                    [logHandle](const QString& text) {
                        if (logHandle) {
                            logHandle->add(QStringLiteral("push.registration failed ") + text, AppLogKind::error);
                        }
                    });
        return;
    }
    if (before && !after && !next.isLoading()) {
        log.add(QStringLiteral("session.cleared"), AppLogKind::auth);
    }
}
