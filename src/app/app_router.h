#pragma once

#include "app/app_routes.h"
#include "app/navigation/navigator_key.h"
#include "app/navigation/route.h"
#include "app/navigation/route_settings.h"

#include <memory>
#include <optional>

class AppScope;
struct LobbyServices;
class QWidget;

// The screen a route opens.
enum class AppScreen {
    login,
    registration,
    charactersList,
    characterWizard,
    characterFreeformEdit,
    lobbies,
    lobbyDetail,
    notificationInbox,
    levelUp,
    characterHistory,
    characterSheet,
    unknownRoute,
};

// What a route's settings resolve to: the screen, and the integer id for screens of one item.
struct RouteMatch {
    AppScreen screen = AppScreen::unknownRoute;
    std::optional<int> id;
};

// Builds the page of every named route. A route that shows one item takes the item's id from the
// route's argument, never from the name; it must be an integer.
class AppRouter {
public:
    explicit AppRouter(AppScope& scope);

    // The one navigator of the window.
    [[nodiscard]] static NavigatorKey& navigatorKey();

    // The route table. Never fails: an unknown name, or a missing or non-integer id, gives
    // `unknownRoute`.
    [[nodiscard]] static RouteMatch match(const RouteSettings& settings);

    // A route for `settings` whose page is the matched screen.
    [[nodiscard]] std::unique_ptr<Route> onGenerateRoute(const RouteSettings& settings) const;
    // The screen of the route table for `settings`, unparented (the root screen's home page).
    [[nodiscard]] QWidget* screenFor(const RouteSettings& settings) const;

    // The integer id held by a route argument; nothing for an absent or non-integer argument.
    [[nodiscard]] static std::optional<int> integerArgument(const QVariant& argument);

private:
    // A full-window route that keeps the settings it was opened with.
    [[nodiscard]] static std::unique_ptr<Route> buildRoute(QWidget* screen, const RouteSettings& settings);

    // One builder per screen. Screens that do not exist yet open the unknown-route page.
    [[nodiscard]] QWidget* loginScreen() const;
    [[nodiscard]] QWidget* registerScreen() const;
    [[nodiscard]] QWidget* charactersListScreen() const;
    [[nodiscard]] QWidget* characterWizardScreen() const;
    [[nodiscard]] QWidget* characterFreeformEditScreen(int characterId) const;
    // What both lobby screens are given.
    [[nodiscard]] LobbyServices lobbyServices() const;
    [[nodiscard]] QWidget* lobbiesScreen() const;
    [[nodiscard]] QWidget* lobbyScreen(int lobbyId) const;
    [[nodiscard]] QWidget* notificationInboxScreen() const;
    [[nodiscard]] QWidget* levelUpScreen(int characterId) const;
    [[nodiscard]] QWidget* characterHistoryScreen(int characterId) const;
    [[nodiscard]] QWidget* characterSheetScreen(int characterId) const;
    [[nodiscard]] static QWidget* unknownRouteScreen();

    AppScope& m_scope;
};
