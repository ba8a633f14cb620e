#pragma once

#include "app/app_router.h"
#include "features/auth/application/auth_controller.h"

#include <QWidget>

class AppScope;
class Navigator;

// The root screen: the application frame with its one navigator, the shared navigation observer
// and the named routes. Its home page follows the session: the bootstrap screen while the stored
// session is restored, then the characters list when a session is held, else the login screen. It
// also logs session changes and registers the device for a newly signed-in user.
class EmberhallApp : public QWidget {
    Q_OBJECT
public:
    static const QString title;

    // Which page the home route shows.
    enum class Home { bootstrap, login, charactersList };

    explicit EmberhallApp(AppScope& scope, QWidget* parent = nullptr);
    ~EmberhallApp() override;

    [[nodiscard]] Navigator& navigator() const { return *m_navigator; }
    [[nodiscard]] Home home() const noexcept { return m_home; }

private:
    // Re-evaluates the home page; the page is rebuilt only when the choice changes, so a sign-in in
    // progress keeps its screen (and what was typed). The root screen alone decides where a session
    // change leads: a sign-in brings the characters list, a sign-out the login screen, each on the
    // home route with nothing above it.
    void chooseHome();
    void onSessionChanged(const AuthState& previous, const AuthState& next);

    AppScope& m_scope;
    AppRouter m_router;
    Navigator* m_navigator;
    Home m_home = Home::bootstrap;
};
