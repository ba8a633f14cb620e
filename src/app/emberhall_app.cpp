#include "app/emberhall_app.h"

#include "app/app_scope.h"
#include "app/bootstrap_screen.h"
#include "app/navigation/navigator.h"
#include "core/logging/app_navigator_observer.h"

#include <QLocale>
#include <QVBoxLayout>

const QString EmberhallApp::title = QStringLiteral("Emberhall");

EmberhallApp::EmberhallApp(AppScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_router(scope)
    , m_navigator(
          new Navigator([this](const RouteSettings& settings) { return m_router.onGenerateRoute(settings); }, this)) {
    setObjectName(QStringLiteral("emberhallApp"));
    setWindowTitle(title);
    // The one supported locale: number and date formats of the standard controls follow it, while
    // the interface texts themselves are Russian.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    m_navigator->addObserver(&m_scope.appNavigatorObserverProvider());
    AppRouter::navigatorKey().attach(m_navigator);

    // The home page follows the session once the session restore exists; until then start-up
    // stays on the bootstrap screen.
    m_navigator->setHomePage(new BootstrapScreen(m_scope));
}

EmberhallApp::~EmberhallApp() {
    if (AppRouter::navigatorKey().currentNavigator() == m_navigator) {
        AppRouter::navigatorKey().attach(nullptr);
    }
    m_navigator->removeObserver(&m_scope.appNavigatorObserverProvider());
}
