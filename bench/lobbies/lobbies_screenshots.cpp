// Renders the lobby screens for review (it asserts nothing): the lobby list with every role's
// section (wide and narrow), a lobby as its master and as a player, the settings dialog (filled, and
// new with a failed check) and the invitations dialog. The screens run on the real navigator and router, signed in as a
// sample user, against sample lobbies served over HTTP. Usage: lobbies_screenshots [output folder]; by default the
// build folder's "screenshots".

#include "sample_shell.h"

#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_routes.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/campaigns/presentation/lobby_content.h"
#include "features/campaigns/presentation/lobby_screen.h"
#include "features/campaigns/presentation/lobby_settings_dialog.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// The stored session, the "/auth/me" answer and the member lists of both lobbies use this id, so
// they all speak of one user.
constexpr int ownUserId = 7;

Json user(int id, const char* name)
{
    return Json{{"id", id}, {"name", name}};
}

// The master's user id depends on the role: lobby 3 with role "master" gets id 7, the sample user,
// while lobby 5 with role "player" gets id 1, the same id as its master in playerLobby(). Wrapping
// the literal in std::string makes the comparison go by text instead of by pointer.
Json summary(int id, const char* name, const char* role, const char* master, const char* status = "active")
{
    return Json{{"id", id},
                {"name", name},
                {"status", status},
                {"version", 4},
                {"current_user_role", role},
                {"master", user(role == std::string("master") ? ownUserId : 1, master)}};
}

// Without a character the member carries an explicit JSON null under "active_character"; the key
// is present either way.
Json member(int id, Json who, const char* role, Json character = Json(nullptr), const char* status = "active")
{
    return Json{{"id", id},     {"role", role},           {"status", status},
                {"version", 2}, {"user", std::move(who)}, {"active_character", std::move(character)}};
}

// The id is fixed, so the two characters of lobby 3 differ only by name.
Json character(const char* name)
{
    return Json{{"id", 20}, {"name", name}, {"version", 1}};
}

// Covers the three roles, with a paused lobby among the two where the user plays. Lobbies 3 and 5
// also have detail answers in Sample; 6 and 8 appear in the list only.
Json lobbyList()
{
    return Json{
        {"lobbies", Json::array({summary(5, "Пепел Драконьего Хребта", "player", "Мирэль"),
                                 summary(6, "Тайны Глубоководья", "player", "Эдрик", "paused"),
                                 summary(3, "Тени над Вальмором", "master", "Ада"),
                                 summary(8, "Забытые королевства: долгая дорога на север", "observer", "Сельма")})}};
}

// Lobby 3, run by the sample user.
Json masterLobby()
{
    // Starting from the same summary as in lobbyList() keeps name, status and version equal in the
    // list and on the lobby's own screen.
    Json lobby = summary(3, "Тени над Вальмором", "master", "Ада");
    lobby["description"] = "Кампания по вторникам в 19:30. Приносите кубики и хорошее настроение; "
                           "опоздавшие начинают с полутора очками здоровья.";
    lobby["telegram_chat_id"] = "-1001234567890";
    lobby["telegram_topic_id"] = 12;
    // In the zone set in main this is 19:30, the hour named in the description above.
    lobby["next_game"] = "2027-03-05T16:30:00Z";
    // The members cover different rows: the sample user as master, players with and without a
    // character, and an observer whose status is "invited".
    lobby["members"] = Json::array({member(13, user(ownUserId, "Ада"), "master"),
                                    member(11, user(2, "Борин"), "player", character("Торин Дубощит")),
                                    member(14, user(4, "Лира"), "player"),
                                    member(12, user(3, "Кира"), "observer", Json(nullptr), "invited"),
                                    member(15, user(5, "Грок"), "player", character("Грок Сокрушитель"))});
    return lobby;
}

// Lobby 5, where the sample user plays.
Json playerLobby()
{
    Json lobby = summary(5, "Пепел Драконьего Хребта", "player", "Мирэль");
    lobby["description"] = "Долгая кампания о драконах.";
    lobby["next_game"] = "2027-01-12T17:00:00Z";
    lobby["members"] = Json::array({member(20, user(1, "Мирэль"), "master"),
                                    member(21, user(ownUserId, "Ада"), "player", character("Арвен")),
                                    member(22, user(3, "Кира"), "observer")});
    return lobby;
}

// Three cases for the dialog: one use of five with a token, an invitation with neither a use limit
// nor a token, and one that is both used up (1 of 1) and revoked.
Json invitations()
{
    const auto invitation = [](int id, const char* role, Json maxUses, Json revokedAt, Json token) {
        return Json{{"id", id},
                    {"role", role},
                    {"max_uses", std::move(maxUses)},
                    {"used_count", 1},
                    {"expires_at", nullptr},
                    {"revoked_at", std::move(revokedAt)},
                    {"version", 1},
                    {"token", std::move(token)}};
    };
    return Json{{"invitations", Json::array({invitation(31, "player", 5, nullptr, "k7Qm-2xPa-91Lz"),
                                             invitation(32, "observer", nullptr, nullptr, nullptr),
                                             invitation(33, "player", 1, "2026-11-01T10:00:00Z", "old")})}};
}

// Member order matters: members are destroyed in reverse, so the scope goes first, while the
// folder holding its files and the server it talks to still exist.
struct Sample {
    FakeBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<AppScope> scope;

    Sample()
    {
        // The answers are registered before the scope is created, so they are in place for its
        // first request.
        backend.on(
            QStringLiteral("GET"), QStringLiteral("/auth/me"),
            FakeResponse::json(Json{{"user", {{"id", ownUserId}, {"name", "Ада"}, {"email", "ada@example.test"}}}}));
        backend.on(QStringLiteral("GET"), QStringLiteral("/notifications"),
                   FakeResponse::json(
                       Json{{"notifications", Json::array()}, {"unread_count", 3}, {"next_before_id", nullptr}}));
        backend.on(QStringLiteral("GET"), QStringLiteral("/lobbies"), FakeResponse::json(lobbyList()));
        backend.on(QStringLiteral("GET"), QStringLiteral("/lobbies/3"),
                   FakeResponse::json(Json{{"lobby", masterLobby()}}));
        backend.on(QStringLiteral("GET"), QStringLiteral("/lobbies/5"),
                   FakeResponse::json(Json{{"lobby", playerLobby()}}));
        backend.on(QStringLiteral("GET"), QStringLiteral("/lobbies/3/invitations"), FakeResponse::json(invitations()));
        scope = std::make_unique<AppScope>(AppConfig::inFolder(backend.baseUrl(), dir.path()));
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(scope->authSessionStoreProvider());
        // The session is written to the store before restoreSession() runs, so the user gets
        // signed in without a login request, for which no answer is registered. Both steps are
        // awaited, so a window opened later starts with the sign-in finished.
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QString::number(ownUserId),
                                                   QStringLiteral("Ада"), QStringLiteral("ada@example.test")}));
        testsupport::await(scope->authControllerProvider().restoreSession());
        uisample::fillLog(scope->appLogControllerProvider(), 160);
    }
};

// The program's window: navigator and router over the sample's composition root.
struct Window {
    // Declared before the navigator because members are initialized in this order, and the
    // navigator's route callback captures the raw pointer from `router`.
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<Navigator> navigator;

    // Opens `route` on top of an empty home page. `argument` goes along with the route; the lobby
    // detail route gets the lobby id this way.
    Window(Sample& sample, int width, int height, const QString& route, QVariant argument = {})
        : router(std::make_unique<AppRouter>(*sample.scope))
        , navigator(std::make_unique<Navigator>(
              [r = router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); }))
    {
        // Attached before the first page is set, so the observer is in place for the whole
        // navigation of this window.
        navigator->addObserver(&sample.scope->appNavigatorObserverProvider());
        navigator->resize(width, height);
        navigator->setHomePage(new QWidget());
        navigator->show();
        // The push is started without waiting for its task. The settle after it gives the page
        // time to fetch its data before the constructor returns.
        runDetached(navigator->pushNamed(route, std::move(argument)));
        uisample::settle(900);
    }

    // The navigator goes first, since its callback still points at the router.
    ~Window()
    {
        navigator.reset();
        router.reset();
    }

    // Runs the master's menu item `value` of the lobby on screen.
    void chooseMasterItem(LobbyMasterAction value) const
    {
        // The cast gives null when another page is on top, and the content or menu may be absent
        // too. In these cases nothing is triggered, and the next picture shows the window as it
        // stands.
        auto* screen = qobject_cast<LobbyScreen*>(navigator->currentRoute()->page());
        if (screen == nullptr || screen->content() == nullptr || screen->content()->masterMenu() == nullptr) {
            return;
        }
        // Items are matched by the action value in their data, not by their text. Triggering the
        // action runs it without opening the menu.
        for (QAction* item : screen->content()->masterMenu()->actions()) {
            if (item->data().toInt() == int(value)) {
                item->trigger();
            }
        }
        uisample::settle(700);
    }

    // Ends a running cross-fade of the log in each shell under the navigator, so the picture does
    // not catch it halfway; the short settle then lets the widgets repaint before the grab.
    bool save(const QString& path) const
    {
        for (EHShellScaffold* shell : navigator->findChildren<EHShellScaffold*>()) {
            shell->logOverlay()->finishCrossFade();
        }
        uisample::settle(50);
        return navigator->grab().save(path);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The sample's next games are given in UTC; the pictures show them in one fixed local zone.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        // POSIX zone strings count westwards, so "MSK-3" means three hours ahead of UTC: 16:30Z is
        // shown as 19:30. It is set before QApplication exists, ahead of any conversion to local
        // time here.
        qputenv("TZ", "MSK-3");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QTextStream out(stdout);
    bool ok = true;
    // The picture is saved before `ok` is updated, so one failure does not keep later pictures
    // from being written; it only turns the exit code to 1.
    const auto shoot = [&](const Window& window, const char* name) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        const bool saved = window.save(path);
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    };

    // One signed-in sample serves all windows below. Each window lives in its own block and is
    // destroyed before the next one opens, while the scope and what it holds carry on.
    Sample sample;
    {
        Window wide(sample, 1280, 720, AppRoutes::lobbies);
        shoot(wide, "lobbies_1280x720.png");
    }
    {
        Window narrow(sample, 520, 820, AppRoutes::lobbies);
        shoot(narrow, "lobbies_narrow_520x820.png");
        // A new lobby saved without a name: the dialog stays with its message under the fields.
        if (auto* create = narrow.navigator->findChild<EHButton*>(QStringLiteral("createLobbyButton"))) {
            create->click();
            uisample::settle(500);
        }
        // The dialog is looked up only after the click has had time to open it. save() is called
        // directly, with the name field left untouched.
        if (auto* dialog = narrow.navigator->findChild<LobbySettingsDialog*>()) {
            dialog->save();
            uisample::settle(100);
        }
        shoot(narrow, "lobby_new_dialog_520x820.png");
    }
    {
        Window master(sample, 1280, 720, AppRoutes::lobbyDetail, QVariant(3));
        shoot(master, "lobby_master_1280x720.png");
        // Runs after the plain picture of the lobby, because the dialog stays open in this window
        // from here on.
        master.chooseMasterItem(LobbyMasterAction::settings);
        shoot(master, "lobby_settings_dialog_1280x720.png");
    }
    {
        // A fresh window for the same lobby, so the invitations dialog opens without the settings
        // dialog from the block above.
        Window master(sample, 1280, 720, AppRoutes::lobbyDetail, QVariant(3));
        master.chooseMasterItem(LobbyMasterAction::invitations);
        shoot(master, "lobby_invitations_dialog_1280x720.png");
    }
    {
        // Lobby 5 lists the sample user as a player, so the same route gives the player's view
        // here.
        Window player(sample, 1280, 720, AppRoutes::lobbyDetail, QVariant(5));
        shoot(player, "lobby_player_1280x720.png");
    }
    {
        Window narrow(sample, 520, 820, AppRoutes::lobbyDetail, QVariant(3));
        shoot(narrow, "lobby_master_narrow_520x820.png");
    }
    return ok ? 0 : 1;
}
