// Renders the creation wizard to PNG files for review (it asserts nothing): the start form (as shown,
// and after pressing the button with no name), a draft's step beside its summary at 1280 × 720 and
// stacked at 900 × 720, and the completion view. The wizard talks to a scripted local HTTP server.
// Usage: wizard_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"

#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/api/api_client.h"
#include "core/async/detached.h"
#include "features/auth/data/auth_session_store.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The answer to the wizard's bootstrap request. The third race leaves out dark_vision and has an
// empty bonus object, so the start form gets a sparse entry beside the full ones.
Json bootstrap()
{
    return Json::parse(R"({"start": {
        "races": [{"id": 1, "name": "Дварф", "speed": 25, "dark_vision": true, "ability_bonuses": {"CON": 2}},
                  {"id": 2, "name": "Эльф", "speed": 30, "dark_vision": true, "ability_bonuses": {"DEX": 2}},
                  {"id": 3, "name": "Человек", "speed": 30, "ability_bonuses": {}}],
        "classes": [{"id": 1, "name": "Воин", "base_hit_dice": 10, "base_ability": "STR",
                     "saving_throws": ["STR", "CON"]},
                    {"id": 2, "name": "Волшебник", "base_hit_dice": 6, "base_ability": "INT",
                     "saving_throws": ["INT", "WIS"]}]}})");
}

// Builds the answer for a character in progress by walking the steps in their fixed order. With
// step "skills", features comes out completed, skills active and the other six pending.
Json draft(const char* step, const char* screenType)
{
    Json steps = Json::array();
    // Turns true only after the entry for `step` has been added, so earlier keys are completed and
    // later ones pending. A step that is none of the keys, such as "completed", leaves it false to
    // the end.
    bool reached = false;
    for (const char* key :
         {"features", "skills", "abilities", "spells", "inventory", "characteristics", "languages", "background"}) {
        const bool current = std::string(key) == step;
        steps.push_back({{"id", key}, {"state", current ? "active" : (reached ? "pending" : "completed")}});
        reached = reached || current;
    }
    if (std::string(step) == "completed") {
        for (Json& entry : steps) {
            entry["state"] = "completed";
        }
    }
    // The same `step` fills the character's status and current_step, so the two cannot disagree.
    // The screen's type is passed separately, and its data is an empty object.
    return Json{{"draft",
                 {{"character",
                   {{"id", 57},
                    {"name", "Торвин Искробород"},
                    {"avatar", "1"},
                    {"status", step},
                    {"race", {{"id", 1}, {"name", "Дварф"}}},
                    {"classes", {{{"id", 1}, {"name", "Воин"}, {"level", 1}}}}}},
                  {"current_step", step},
                  {"steps", steps},
                  {"screen", {{"type", screenType}, {"data", Json::object()}}}}}};
}

// The two draft shots share one server answer and differ in window width; startNameError differs
// from start by a button press.
enum class Shot { start, startNameError, draftWide, draftNarrow, completed };

// Takes one picture with its own server, temporary folder, scope and navigator, so that nothing
// stored for one shot shows in the next. The result tells whether the PNG was written.
bool shoot(Shot shot, const QString& path)
{
    FakeBackend backend;
    QTemporaryDir dir;
    backend.on("GET", "/character-wizard/bootstrap", FakeResponse::json(bootstrap()));
    // A null draft is the answer for the two start shots; the other three replace it before the
    // route is registered below.
    Json current = Json{{"draft", nullptr}};
    if (shot == Shot::draftWide || shot == Shot::draftNarrow) {
        current = draft("skills", "skills");
    } else if (shot == Shot::completed) {
        current = draft("completed", "completed");
    }
    backend.on("GET", "/character-wizard/current", FakeResponse::json(current));
    auto scope = std::make_unique<AppScope>(AppConfig::inFolder(backend.baseUrl(), dir.path()));
    // The session is stored before the router and navigator exist, so the wizard opens for a
    // signed-in user. The inner await gets the store, the outer one waits for the save.
    testsupport::await(testsupport::await(scope->authSessionStoreProvider())
                           ->save(AuthSession{QStringLiteral("token"), QStringLiteral("1"), QStringLiteral("Ада"),
                                              QStringLiteral("ada@example.test")}));
    AppRouter router(*scope);
    auto navigator = std::make_unique<Navigator>(
        [&router](const RouteSettings& settings) { return router.onGenerateRoute(settings); });
    navigator->resize(shot == Shot::draftNarrow ? QSize(900, 720) : QSize(1280, 720));
    navigator->setHomePage(new QWidget());
    navigator->show();
    // The push is not awaited: control goes on to settle, which gives the page time to load its
    // data from the local server and to paint.
    runDetached(navigator->pushNamed(AppRoutes::characterWizard));
    uisample::settle(400);
    if (shot == Shot::startNameError) {
        // The name field has not been touched, so this press brings out the name error.
        if (auto* create = navigator->findChild<EHButton*>(QStringLiteral("wizardCreate"))) {
            create->click();
        }
        uisample::settle(400);
    }
    // Ends the log background's cross-fade at once, so that the picture does not catch it halfway.
    if (auto* shell = navigator->currentRoute()->page()->findChild<EHShellScaffold*>()) {
        shell->logOverlay()->finishCrossFade();
    }
    uisample::settle(50);
    const bool saved = navigator->grab().save(path);
    // Open requests are aborted before the navigator and its pages go. The navigator in turn goes
    // before the router, which its route callback holds by reference, and the last settle runs
    // while the scope and server still live.
    scope->apiClientProvider().abortAll();
    navigator.reset();
    uisample::settle(20);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin on construction. A platform
    // set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // The size in each name repeats what shoot() gives the navigator, so a change of size there
    // needs a new name here.
    const struct {
        Shot shot;
        const char* name;
    } shots[] = {
        {Shot::start, "wizard_start_1280x720.png"},
        {Shot::startNameError, "wizard_start_name_error_1280x720.png"},
        {Shot::draftWide, "wizard_draft_1280x720.png"},
        {Shot::draftNarrow, "wizard_draft_900x720.png"},
        {Shot::completed, "wizard_completed_1280x720.png"},
    };
    QTextStream out(stdout);
    bool ok = true;
    for (const auto& shot : shots) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(shot.name));
        const bool saved = shoot(shot.shot, path);
        // One failed picture makes the exit code 1 but does not keep the remaining ones from being
        // taken.
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    }
    return ok ? 0 : 1;
}
