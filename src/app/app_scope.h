#pragma once

#include "app/app_config.h"

#include <memory>

class AppLogController;
class AppNavigatorObserver;

// The composition root: owns every shared service of the program. Each service is created once, at
// its first use, by its accessor (named after the service it provides), and lives until the root is
// disposed. Screens and state holders obtain services here and never construct them.
//
// Adding a service: a member slot declared after the services it is built from (members are
// destroyed in reverse order, so a service never outlives what it uses), one accessor that builds
// it through `provide`, and its release in `dispose` when it holds a resource.
class AppScope {
public:
    explicit AppScope(AppConfig config);
    ~AppScope();

    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    [[nodiscard]] const AppConfig& config() const noexcept { return m_config; }

    AppLogController& appLogControllerProvider();
    AppNavigatorObserver& appNavigatorObserverProvider();

    // Releases what the services hold (the log feed stops taking entries). Services created so far
    // stay reachable until the root is destroyed; creating a new one after disposal is refused.
    void dispose();
    [[nodiscard]] bool isDisposed() const noexcept { return m_disposed; }

private:
    template <typename T, typename Make> T& provide(std::unique_ptr<T>& slot, Make make);

    AppConfig m_config;
    bool m_disposed = false;

    std::unique_ptr<AppLogController> m_appLogController;
    std::unique_ptr<AppNavigatorObserver> m_appNavigatorObserver;
};
