// Renders the freeform character editor at 1280 × 720 against the local backend running on the SRD
// catalogue: every tab, the main tab scrolled down, a validation message, both pickers open (one
// with a search typed), to PNG files for review (it asserts nothing).
// Usage: freeform_editor_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"

#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/result/result.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_sheet/presentation/character_edit_form.h"
#include "features/character_sheet/presentation/character_freeform_edit_screen.h"
#include "features/character_sheet/presentation/search_picker_dialog.h"
#include "http/dev_server.h"
#include "shared/ui/eh_text_field.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <sstream>

namespace {

// The shared data folder's SRD catalogue: beside the project, found from its source folder.
std::optional<QString> srdCatalogue()
{
    // Looks in the project folder and then in up to three of its parents, stopping early when
    // there is no parent left.
    QDir folder(QStringLiteral(EMBERHALL_PROJECT_DIR));
    for (int level = 0; level < 4; ++level) {
        const QString candidate = folder.filePath(QStringLiteral("shared/data/srd-5.1-definitions.json"));
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
        if (!folder.cdUp()) {
            break;
        }
    }
    return std::nullopt;
}

// Checks first, so a condition that already holds costs no wait. Between checks it settles for a
// moment instead of blocking, because the awaited work needs this thread's event loop. False means
// the time ran out.
template <typename Done> bool waitFor(Done done, int ms = 8000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        uisample::settle(20);
    }
    return true;
}

} // namespace

// Exits with 1 if the catalogue, the sign-in or the editor fails, or if any picture could not be
// written. The objects below depend on those declared before them, and are destroyed in reverse
// order.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    QTextStream out(stdout);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    const std::optional<QString> srd = srdCatalogue();
    if (!srd) {
        out << "FAILED: shared/data/srd-5.1-definitions.json not found\n";
        return 1;
    }

    // Declared before the server and the scope, so both are gone by the time their folders are
    // deleted.
    QTemporaryDir serverData;
    QTemporaryDir files;
    std::ostringstream serverLog;
    DevServerOptions options;
    options.dataDir = serverData.path().toStdString();
    options.port = 0;
    options.catalogueFile = srd->toStdString();
    options.demoAccounts = DevServerOptions::defaultDemoAccounts();
    options.passwordStrength = DevPasswordHasher::Strength::Minimal;
    // The server's messages go into a string stream, leaving standard output to this program's own
    // lines. The stream must outlive the server, which gets a pointer to it.
    options.output = &serverLog;
    DevServer server(options);
    // The server must be started before the scope is built, because the scope's base address
    // contains this port.
    const int port = server.start();

    auto scope = std::make_unique<AppScope>(
        AppConfig::inFolder(QStringLiteral("http://127.0.0.1:%1/api").arg(port), files.path()));
    const Result<AuthSession> signedIn = testsupport::await(
        scope->authControllerProvider().login(QStringLiteral("demo@emberhall.local"), QStringLiteral("demo12345")));
    if (!signedIn.isSuccess()) {
        out << "FAILED: sign-in " << signedIn.message() << '\n';
        return 1;
    }
    AppRouter router(*scope);
    // The navigator keeps a reference to the router, so the router has to live longer.
    Navigator navigator([&router](const RouteSettings& settings) { return router.onGenerateRoute(settings); });
    navigator.resize(1280, 720);
    // An empty page at the bottom of the stack, on which the editor is pushed.
    navigator.setHomePage(new QWidget());
    navigator.show();
    // The demo wizard: spells, a manual-free attack list, inventory and every background text.
    runDetached(navigator.pushNamed(QStringLiteral("/characters/edit"), QVariant::fromValue(2)));
    // Looked up at each call, because the push runs detached and the editor may not be the current
    // page yet; the cast then gives null.
    const auto screen = [&navigator] {
        return qobject_cast<CharacterFreeformEditScreen*>(navigator.currentRoute()->page());
    };
    // The page can exist before its form does, so both are awaited. On a timeout the page's own
    // error text is printed if there is a page.
    if (!waitFor([&] { return screen() && screen()->form(); })) {
        out << "FAILED: the editor did not open" << (screen() ? " " + screen()->errorText() : QString()) << '\n';
        return 1;
    }
    // This pointer is used to the end, so the editor must stay open; the later pops close only the
    // pickers above it.
    CharacterEditForm* form = screen()->form();
    uisample::settle(200);

    int failures = 0;
    // Settles first so that pending layout and painting are in the picture, then grabs the whole
    // navigator rather than just the form. A failed save is counted and the remaining pictures are
    // still taken.
    const auto shoot = [&](const QString& name) {
        uisample::settle(150);
        const bool saved = navigator.grab().save(QDir(folder).filePath(name));
        out << (saved ? "wrote " : "FAILED ") << QDir(folder).filePath(name) << '\n';
        failures += saved ? 0 : 1;
    };

    for (const SheetTabMeta& tab : CharacterEditForm::tabs()) {
        form->selectTab(tab.key);
        shoot(QStringLiteral("freeform_tab_%1.png").arg(tab.key));
    }
    // The loop above ends on the last tab, so the main one has to be selected again.
    form->selectTab(QStringLiteral("main"));
    if (auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("freeformTab_main"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    shoot(QStringLiteral("freeform_main_bottom.png"));
    // Back to the top, so that the next picture shows the start of the tab with its invalid
    // fields.
    if (auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("freeformTab_main"))) {
        scroll->verticalScrollBar()->setValue(0);
    }
    // Three kinds of bad input for one picture: an empty name, a class level of 0 and a word in
    // place of a number.
    form->lineEdit(QStringLiteral("name"))->clear();
    const QList<CharacterClass> classes = form->values().classes;
    // first() needs a non-empty list. The field's key is built from the class id, so id 3 gives
    // "class:3".
    if (!classes.isEmpty()) {
        form->lineEdit(QStringLiteral("class:") + QString::number(classes.first().id))->setText(QStringLiteral("0"));
    }
    for (const QString& key : {QStringLiteral("experience")}) {
        form->lineEdit(key)->setText(QStringLiteral("много"));
    }
    // Not awaited: the picture is meant to show how the form reacts to the values entered above.
    runDetached(form->save());
    shoot(QStringLiteral("freeform_main_invalid.png"));

    form->selectTab(QStringLiteral("features"));
    // setText emits textChanged just as typing does, so the list is filtered without simulated key
    // presses.
    if (auto* search = form->findChild<QLineEdit*>(QStringLiteral("selectorSearch_features"))) {
        search->setText(QStringLiteral("rage"));
    }
    shoot(QStringLiteral("freeform_features_search.png"));

    form->selectTab(QStringLiteral("inventory"));
    // Runs detached because the pick is open until the user chooses or closes it; waiting for it
    // here would leave no chance to take the picture.
    runDetached(form->pickItem());
    shoot(QStringLiteral("freeform_item_picker.png"));
    // The picker is closed before the next tab is selected, or it would still cover the form in
    // later pictures.
    navigator.pop();
    uisample::settle(100);

    form->selectTab(QStringLiteral("spells"));
    runDetached(form->pickSpell());
    shoot(QStringLiteral("freeform_spell_picker.png"));
    // The picker is created inside pickSpell(), so it has to be found among the open modals; the
    // cast skips modals of another type.
    for (QWidget* modal : navigator.openModals()) {
        if (auto* picker = qobject_cast<SearchPickerDialog*>(modal)) {
            picker->searchField()->setText(QStringLiteral("fire"));
        }
    }
    shoot(QStringLiteral("freeform_spell_picker_search.png"));
    navigator.pop();
    uisample::settle(100);
    return failures == 0 ? 0 : 1;
}
