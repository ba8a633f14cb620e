#pragma once

#include <QLatin1String>

// The named routes of the program. A leaf header: screens name the routes they open without
// depending on the router that builds them.
struct AppRoutes {
    static constexpr QLatin1String login{"/"};
    static constexpr QLatin1String registration{"/register"};
    static constexpr QLatin1String characters{"/characters"};
    static constexpr QLatin1String characterWizard{"/characters/wizard"};
    static constexpr QLatin1String characterEdit{"/characters/edit"};
    static constexpr QLatin1String lobbies{"/lobbies"};
    static constexpr QLatin1String lobbyDetail{"/lobbies/detail"};
    static constexpr QLatin1String notifications{"/notifications"};
    static constexpr QLatin1String levelUp{"/characters/level-up"};
    static constexpr QLatin1String characterHistory{"/characters/history"};
    // Any name that begins with this opens a character sheet (the id comes from the argument).
    static constexpr QLatin1String characterSheet{"/characters/sheet"};
};
