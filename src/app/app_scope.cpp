#include "app/app_scope.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"

AppScope::AppScope(AppConfig config)
    : m_config(std::move(config)) {}

AppScope::~AppScope() {
    dispose();
}

template <typename T, typename Make> T& AppScope::provide(std::unique_ptr<T>& slot, Make make) {
    if (!slot) {
        if (m_disposed) {
            throw StateFailure(QStringLiteral("The composition root was disposed."));
        }
        slot = make();
    }
    return *slot;
}

AppLogController& AppScope::appLogControllerProvider() {
    return provide(m_appLogController, [] { return std::make_unique<AppLogController>(); });
}

AppNavigatorObserver& AppScope::appNavigatorObserverProvider() {
    return provide(m_appNavigatorObserver, [this] {
        // The observer asks for the log feed each time it logs; after disposal there is none.
        return std::make_unique<AppNavigatorObserver>(
            [this]() -> AppLogController* { return m_disposed ? nullptr : &appLogControllerProvider(); });
    });
}

void AppScope::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    if (m_appLogController) {
        m_appLogController->dispose();
    }
}
