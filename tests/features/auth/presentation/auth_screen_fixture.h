#pragma once

#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "features/auth/application/auth_controller.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One sign-in screen on a real navigator, with a composition root whose HTTP client talks to a fake
// backend and whose files live in a temporary folder.
struct AuthScreenFixture {
    FakeBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<Navigator> navigator;

    AuthScreenFixture()
    {
        const AppConfig config = AppConfig::inFolder(backend.baseUrl(), dir.path());
        scope = std::make_unique<AppScope>(config);
        router = std::make_unique<AppRouter>(*scope);
        navigator = std::make_unique<Navigator>(
            [r = router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        navigator->resize(1280, 720);
        navigator->setHomePage(new QWidget());
        navigator->show();
    }

    ~AuthScreenFixture()
    {
        navigator.reset();
        router.reset();
        scope.reset();
    }

    // Opens `route` above the home page and returns its screen.
    template <typename Screen> Screen* open(const QString& route)
    {
        runDetached(navigator->pushNamed(route));
        QCoreApplication::processEvents();
        return currentScreen<Screen>();
    }

    template <typename Screen> Screen* currentScreen() const
    {
        Route* route = navigator->currentRoute();
        return route ? qobject_cast<Screen*>(route->page()) : nullptr;
    }

    [[nodiscard]] QString currentRouteName() const
    {
        Route* route = navigator->currentRoute();
        return route ? route->name() : QString();
    }

    // The answer of a successful sign-in or registration.
    static Json sessionAnswer(const QString& email)
    {
        Json body;
        body["token"] = "token-1";
        Json user;
        user["id"] = 7;
        user["name"] = "Ada";
        user["email"] = email.toStdString();
        body["user"] = user;
        return body;
    }

    static Json errorAnswer(const QString& message)
    {
        Json body;
        body["message"] = message.toStdString();
        return body;
    }
};
