/*
 * Plays a user at the real widgets: a Navigator shows the sheet, its menu opens the freeform
 * editor, and key and mouse events fill in the form and save it. The outcome is then read back
 * from the backend as JSON and compared with a snapshot, the sheet or the form. Pages and pickers
 * open asynchronously, so they are started as detached tasks and the helpers poll until the
 * expected widget is there. The backend and its characters last for the whole run, while
 * directory, scope, router and navigator are rebuilt for each case and torn down in reverse order.
 */
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "core/sync/sync_queue.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_sheet/presentation/catalogue_list_view.h"
#include "features/character_sheet/presentation/character_edit_form.h"
#include "features/character_sheet/presentation/character_freeform_edit_screen.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "features/character_sheet/presentation/search_picker_dialog.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text_field.h"
#include "support/await_task.h"
#include "support/user_input.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {

// Sends each character as the text of a key event with no real key code, so Cyrillic is typed the
// same way as Latin. The events go straight to the widget, whichever one has the focus, and
// sendEvent handles them before it returns, so they can live on the stack.
void typeText(QWidget* target, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &release);
    }
}

// Replaces the content: everything is selected and deleted before the new text is typed. The null
// check leaves only this helper, with the failure recorded for the running case.
void typeInto(QLineEdit* edit, const QString& text)
{
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

// Collects ids into a set for membership tests; an empty list gives an empty set.
std::set<std::int64_t> idsOf(const Json& list)
{
    std::set<std::int64_t> ids;
    for (const auto& element : list) {
        ids.insert(element["id"].get<std::int64_t>());
    }
    return ids;
}

// The first entry of the catalogue list whose id `held` does not hold.
Json firstNotHeld(const Json& list, const std::set<std::int64_t>& held)
{
    // With catalogue ids 1, 2, 3 and 1, 2 held, the entry with id 3 is returned.
    for (const auto& element : list) {
        if (!held.count(element["id"].get<std::int64_t>())) {
            return element;
        }
    }
    // Everything is already held, or the list is empty. The null value fails the is_object check
    // in the calling case.
    return Json();
}

} // namespace

// The freeform editor in the program against the real local backend: opened from the sheet's
// menu, every kind of change typed and picked as a player does, saved, and then held by the server
// and shown by the sheet; a save against a version another client moved on, and one while the
// server is away, fail with their messages and keep what was typed.
class E2eFreeformEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    // Built on the scope and called through a raw pointer by the navigator, so it has to outlive
    // the navigator and go before the scope.
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;
    std::string m_token;
    // True while a case has the backend stopped; cleanup then brings it back for the next case.
    bool m_stopped = false;

    // Answers 0 when no character has exactly this name, which the cases test before they use the
    // id. A name saved by an earlier case counts, since the backend keeps it.
    std::int64_t characterNamed(const std::string& name) const
    {
        const DevReply reply = m_backend->get("/api/characters", m_token);
        for (const auto& character : reply.body["characters"]) {
            if (character["name"] == name) {
                return character["id"].get<std::int64_t>();
            }
        }
        return 0;
    }

    // Reads the definitions of the first ruleset the server lists: an object whose lists of
    // skills, features, spells and items supply the entries to pick.
    Json catalogue() const
    {
        const DevReply rulesets = m_backend->get("/api/rulesets", m_token);
        const std::string slug = rulesets.body["rulesets"][0]["slug"].get<std::string>();
        return m_backend->get("/api/rulesets/" + slug + "/definitions", m_token).body["definitions"];
    }

    // Null unless the topmost page is the editor. The cases therefore also use it to see that a
    // successful save has closed the editor.
    CharacterFreeformEditScreen* editor() const
    {
        Route* route = m_navigator->currentRoute();
        return route ? qobject_cast<CharacterFreeformEditScreen*>(route->page()) : nullptr;
    }

    // Opens the sheet of `id`, then the editor from its menu; answers the editor's form.
    CharacterEditForm* openEditorFromSheet(std::int64_t id)
    {
        // Started without awaiting it; progress is followed below by looking at the current page.
        // The id is narrowed to int because that is the type put into the route's argument.
        runDetached(m_navigator->pushNamed(QStringLiteral("/characters/sheet"), QVariant::fromValue(int(id))));
        CharacterSheetScreen* sheet = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // Looked up again on each poll: the page appears first and its view only later, so
                // both are needed before the menu can be used.
                sheet = qobject_cast<CharacterSheetScreen*>(m_navigator->currentRoute()->page());
                return sheet && sheet->view();
            },
            10000);
        if (!sheet || !sheet->view()) {
            return nullptr;
        }
        // The menu entry is found by its visible text, so renaming it in the program makes this
        // helper return null.
        QAction* edit = nullptr;
        for (QAction* action : sheet->view()->actionsMenu()->actions()) {
            if (action->text() == QStringLiteral("Редактировать персонажа")) {
                edit = action;
            }
        }
        if (!edit) {
            return nullptr;
        }
        edit->trigger();
        (void)QTest::qWaitFor([this] { return editor() && editor()->form(); }, 10000);
        // Asked again after the wait, because a timeout can leave no editor or one without a form.
        return editor() ? editor()->form() : nullptr;
    }

    // Works the picker that the caller has just opened: waits for it, filters by `query`, clicks
    // the row with `id` and waits until it closes. `tab` only labels the failure message.
    void choose(QWidget* form, const QString& tab, const QString& query, std::int64_t id)
    {
        Q_UNUSED(form)
        SearchPickerDialog* picker = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const QList<QWidget*> modals = m_navigator->openModals();
                // The last modal is the topmost one. The cast gives null for any other kind of
                // dialog, and the polling goes on.
                picker = modals.isEmpty() ? nullptr : qobject_cast<SearchPickerDialog*>(modals.last());
                return picker != nullptr;
            },
            5000);
        QVERIFY2(picker, qPrintable(tab));
        typeText(picker->searchField(), query);
        CatalogueListView* list = picker->list();
        // The filtered list fills in later, so the row must have a valid rectangle before its
        // centre can be clicked.
        QTRY_VERIFY(list->rectOf(id).isValid() && list->isVisible());
        // The click goes to the viewport, because that is the widget of a scroll area that
        // receives the mouse events for its rows.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(id).center());
        QTRY_VERIFY(m_navigator->openModals().isEmpty());
        // The pick that opened the dialog runs as a detached task, so pending events are handled
        // before the caller goes on.
        testsupport::drainEvents(5);
    }

    // Checks an entry by clicking its row in the tab's own list. The id must not be held yet: a
    // click on a checked entry would clear it and fail the last check.
    void toggle(CharacterEditForm* form, const QString& tab, std::int64_t id)
    {
        form->selectTab(tab);
        auto* list = form->findChild<CatalogueListView*>(QStringLiteral("selectorList_") + tab);
        QVERIFY(list);
        QTRY_VERIFY(list->rectOf(id).isValid() && list->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(id).center());
        QVERIFY(list->catalogue()->isChecked(id));
    }

private Q_SLOTS:
    void initTestCase() { m_backend = e2e::startBackend(); }
    void cleanupTestCase() { m_backend.reset(); }

    // Rebuilds everything above the backend for each case, from the directory up to a visible
    // navigator, since rows can be clicked only once they are laid out and shown.
    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        m_token = signedIn.value().token.toStdString();
        m_router = std::make_unique<AppRouter>(*m_scope);
        // The raw router pointer stays valid because cleanup destroys the navigator before the
        // router.
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->resize(1280, 720);
        // A bare widget is enough as the bottom page; each case pushes the sheet over it.
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
    }

    void cleanup()
    {
        // The scope is missing if init stopped before creating it. Otherwise a running sync gets
        // up to 5 seconds to finish before the objects it works with are destroyed.
        if (m_scope) {
            SyncQueue& queue = m_scope->syncQueueProvider();
            (void)QTest::qWaitFor([&queue] { return !queue.isRunning(); }, 5000);
        }
        // Users go before what they use: navigator, then router, then scope.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        if (m_stopped) {
            m_stopped = false;
            e2e::restartOnSamePort(*m_backend, m_backend->port());
        }
    }

    // Makes seven changes in one editing session: name, an ability, a skill, a feature, a spell,
    // an item and an attack. They must arrive together as one save.
    void everyChangeReachesTheServerAndTheSheet()
    {
        const std::int64_t id = characterNamed("Элара Звёздный Свет");
        QVERIFY(id != 0);
        const Json before = m_backend->character(id, m_token);
        const Json definitions = catalogue();
        // Entries the character lacks are chosen from the live catalogue, so each click adds
        // something and the case does not depend on fixed ids.
        const Json skill = firstNotHeld(definitions["skills"], idsOf(before["skills"]));
        const Json feature = firstNotHeld(definitions["features"], idsOf(before["features"]));
        const Json spell = firstNotHeld(definitions["spells"], idsOf(before["spells"]));
        // An inventory entry is told apart by id and source together, so an equal id from another
        // source does not count as holding the catalogue item.
        std::set<std::int64_t> baseItems;
        for (const auto& group : before["inventory_groups"]) {
            for (const auto& entry : group["entries"]) {
                if (entry["source"] == "base") {
                    baseItems.insert(entry["id"].get<std::int64_t>());
                }
            }
        }
        const Json item = firstNotHeld(definitions["items"], baseItems);
        QVERIFY(skill.is_object() && feature.is_object() && spell.is_object() && item.is_object());

        CharacterEditForm* form = openEditorFromSheet(id);
        QVERIFY(form);
        typeInto(form->lineEdit(QStringLiteral("name")), QStringLiteral("Элара Правленая"));
        typeInto(form->lineEdit(QStringLiteral("ability:CHA")), QStringLiteral("15"));
        toggle(form, QStringLiteral("skills"), skill["id"].get<std::int64_t>());
        toggle(form, QStringLiteral("features"), feature["id"].get<std::int64_t>());
        form->selectTab(QStringLiteral("spells"));
        // Left running because the dialog it opens has to be worked by the next call; the item
        // below is picked the same way.
        runDetached(form->pickSpell());
        choose(form, QStringLiteral("spells"), QString::fromStdString(spell["name"].get<std::string>()),
               spell["id"].get<std::int64_t>());
        form->selectTab(QStringLiteral("inventory"));
        runDetached(form->pickItem());
        choose(form, QStringLiteral("inventory"), QString::fromStdString(item["name"].get<std::string>()),
               item["id"].get<std::int64_t>());
        form->selectTab(QStringLiteral("attacks"));
        QVERIFY(testsupport::clickAsUser(form->findChild<EHButton*>(QStringLiteral("addAttack"))));
        // The new row is built after the click, so its name field is awaited before anything is
        // typed.
        QTRY_VERIFY(!form->findChildren<QLineEdit*>(QStringLiteral("field_attackName")).isEmpty());
        // Attack rows share their object names, so the last match is taken as the row just added;
        // its bonus and damage are found the same way.
        typeInto(form->findChildren<QLineEdit*>(QStringLiteral("field_attackName")).last(),
                 QStringLiteral("Звёздный луч"));
        typeInto(form->findChildren<QLineEdit*>(QStringLiteral("attackBonus")).last(), QStringLiteral("+7"));
        typeInto(form->findChildren<QLineEdit*>(QStringLiteral("attackDamage")).last(), QStringLiteral("2d8"));

        QVERIFY(testsupport::clickAsUser(form->findChild<EHButton*>(QStringLiteral("freeformSave"))));
        // Back on the sheet, which reloads from the server.
        QTRY_VERIFY_WITH_TIMEOUT(editor() == nullptr, 10000);
        auto* sheet = qobject_cast<CharacterSheetScreen*>(m_navigator->currentRoute()->page());
        QVERIFY(sheet);
        // The page is there before its reload ends and may still show the old character, so the
        // wait is for the new name.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->view() && sheet->view()->character().name == QStringLiteral("Элара Правленая"),
                                 10000);

        const Json after = m_backend->character(id, m_token);
        // All seven changes cost a single version step: from 3 the server must be at 4, not at 10.
        QCOMPARE(after["version"].get<std::int64_t>(), before["version"].get<std::int64_t>() + 1);
        QCOMPARE(sheet->view()->character().version, after["version"].get<qint64>());
        QCOMPARE(after["name"].get<std::string>(), std::string("Элара Правленая"));
        QCOMPARE(after["abilities"]["CHA"].get<int>(), 15);
        QVERIFY(idsOf(after["skills"]).count(skill["id"].get<std::int64_t>()));
        QVERIFY(idsOf(after["features"]).count(feature["id"].get<std::int64_t>()));
        QVERIFY(idsOf(after["spells"]).count(spell["id"].get<std::int64_t>()));
        bool itemHeld = false;
        for (const auto& group : after["inventory_groups"]) {
            for (const auto& entry : group["entries"]) {
                // The item must appear under the base source with a count of exactly 1, so a pick
                // that landed elsewhere or was added twice does not pass.
                itemHeld = itemHeld || (entry["source"] == "base" && entry["id"] == item["id"] && entry["count"] == 1);
            }
        }
        QVERIFY(itemHeld);
        bool attackHeld = false;
        for (const auto& row : after["attack_rows"]) {
            // All four values have to match in the same row; the name in one row and the damage in
            // another would not do.
            attackHeld = attackHeld || (row["name"] == "Звёздный луч" && row["kind"] == "manual" &&
                                        row["attack"] == "+7" && row["damage"] == "2d8");
        }
        QVERIFY(attackHeld);
        // What was not touched stays.
        JSON_COMPARE(after["abilities"]["INT"], before["abilities"]["INT"]);
        JSON_COMPARE(after["background"], before["background"]);
    }

    void aStaleVersionIsToldAndTheInputStays()
    {
        // Uses a character other than the one the case above renamed, with a second name to fall
        // back on when the first is not listed.
        const std::int64_t id =
            characterNamed("Брат Аларик") != 0 ? characterNamed("Брат Аларик") : characterNamed("Торин Дубощит");
        QVERIFY(id != 0);
        CharacterEditForm* form = openEditorFromSheet(id);
        QVERIFY(form);
        // Typed before the other client writes, so the form goes on holding the version it was
        // opened with.
        typeInto(form->lineEdit(QStringLiteral("name")), QStringLiteral("Имя из первого окна"));
        // A second client changes the character meanwhile.
        const Json current = m_backend->character(id, m_token);
        // This write names the current version and is accepted, which leaves the open editor one
        // version behind.
        const DevReply other = m_backend->put("/api/characters/" + std::to_string(id) + "/freeform",
                                              Json{{"expected_version", current["version"]}, {"temp_hp", 5}}, m_token);
        QCOMPARE(other.status, 200);

        QVERIFY(testsupport::clickAsUser(form->findChild<EHButton*>(QStringLiteral("freeformSave"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_navigator->currentMessage(),
                                  QStringLiteral("Версия устарела. Перезагрузите персонажа и попробуйте снова."),
                                  10000);
        QTRY_VERIFY(!form->isSaving());
        // The same form object must still be there: a rebuilt editor would have lost the typed
        // name even though the page looks alike.
        QCOMPARE(editor()->form(), form);
        QCOMPARE(form->lineEdit(QStringLiteral("name"))->text(), QStringLiteral("Имя из первого окна"));
        // The server still has the version the second client was given, so the refused save
        // changed nothing.
        JSON_COMPARE(m_backend->character(id, m_token)["version"], other.body["character"]["version"]);
    }

    void offlineTheSaveFailsAndTheInputStays()
    {
        const std::int64_t id = characterNamed("Торин Дубощит");
        QVERIFY(id != 0);
        CharacterEditForm* form = openEditorFromSheet(id);
        QVERIFY(form);
        typeInto(form->lineEdit(QStringLiteral("name")), QStringLiteral("Торин без сети"));
        form->addManualAttack();
        typeInto(form->findChildren<QLineEdit*>(QStringLiteral("field_attackName")).last(), QStringLiteral("Пинок"));
        // Noted before the stop, because the second save below goes to the address this scope was
        // configured with.
        const int port = m_backend->port();
        m_backend->stop();
        m_stopped = true;

        QVERIFY(testsupport::clickAsUser(form->findChild<EHButton*>(QStringLiteral("freeformSave"))));
        // Waits up to 20 seconds, twice as long as the other cases, for the unreachable server to
        // be reported.
        QTRY_COMPARE_WITH_TIMEOUT(m_navigator->currentMessage(), QStringLiteral("Не удалось сохранить персонажа."),
                                  20000);
        QTRY_VERIFY(!form->isSaving());
        QCOMPARE(editor()->form(), form);
        QCOMPARE(form->lineEdit(QStringLiteral("name"))->text(), QStringLiteral("Торин без сети"));
        QCOMPARE(form->findChildren<QLineEdit*>(QStringLiteral("field_attackName")).last()->text(),
                 QStringLiteral("Пинок"));

        // Nothing was queued: with the server back, a second press saves what was typed.
        e2e::restartOnSamePort(*m_backend, port);
        // Cleared only after the restart has worked; if it throws, the flag is still set and
        // cleanup tries again.
        m_stopped = false;
        // Nothing is typed again before this press, so the name the server then holds can only
        // come from the input kept through the failed save.
        QVERIFY(testsupport::clickAsUser(form->findChild<EHButton*>(QStringLiteral("freeformSave"))));
        QTRY_VERIFY_WITH_TIMEOUT(editor() == nullptr, 10000);
        QCOMPARE(m_backend->character(id, m_token)["name"].get<std::string>(), std::string("Торин без сети"));
    }
};

// Real widgets are shown and clicked here, so the full application object is needed, unlike in the
// controller test.
QTEST_MAIN(E2eFreeformEditTest)
#include "e2e_freeform_edit_test.moc"
