/*
 * Drives the freeform character editor the way a user would and checks the payload its form
 * builds, the requests that reach a fake HTTP backend, and what the screen shows afterwards.
 * init() gives every run a fresh backend with default answers; a test that needs another answer
 * registers it before the request goes out. openEditor() then builds the scope, router and
 * navigator on top of that backend, and openForm() also waits until the form has loaded. The two
 * picker-entry tests skip this and work on the catalogue directly. cleanup() takes everything down
 * in the reverse order of use.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "core/sync/sync_queue.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/character_fixture.h"
#include "features/character_sheet/presentation/catalogue_list_view.h"
#include "features/character_sheet/presentation/character_edit_form.h"
#include "features/character_sheet/presentation/character_freeform_edit_screen.h"
#include "features/character_sheet/presentation/search_picker_dialog.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_text_field.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/user_input.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace freeformedit;

namespace {

// Goes into the route argument and the request paths. The expected form identities "2:7" and "2:8"
// spell the id out as a literal, so they have to change along with it.
constexpr qint64 characterId = 2;

// A small catalogue: the character's skill 10 and feature 3 are in it, its feature 8 is not.
Json catalogueAnswer()
{
    // Spells are listed as 1, 11, 4, 30, not by id, so tests can tell catalogue order (the
    // pickers) from ascending order (the payload's spell_ids). Items 6, 20, 21 and 22, which the
    // character carries, have no entry here, yet the payload is expected to keep them.
    return Json::parse(R"json({
  "schema_version": 1,
  "ruleset": {"id": 1, "slug": "test-rules", "name": "Тестовые правила", "version": "1", "content_version": 1},
  "definitions": {
    "skills": [
      {"id": 1, "name": "Акробатика", "attribute": "DEX"},
      {"id": 10, "name": "Магия", "attribute": "INT"},
      {"id": 17, "name": "Убеждение", "attribute": "CHA"}
    ],
    "features": [
      {"id": 3, "name": "Магическое восстановление", "description": "Возвращает часть ячеек."},
      {"id": 5, "name": "Боевой стиль", "description": null},
      {"id": 12, "name": "Ярость", "description": "Бонус к урону в ближнем бою."}
    ],
    "spells": [
      {"id": 1, "name": "Огненный снаряд", "level": 0, "concentration": false},
      {"id": 11, "name": "Удержание личности", "level": 2, "concentration": true},
      {"id": 4, "name": "Волшебная стрела", "level": 1, "concentration": false},
      {"id": 30, "name": "Благословение", "level": 1, "concentration": true}
    ],
    "items": [
      {"id": 3, "name": "Боевой посох", "type": "weapon", "damage": "1d6 дробящий"},
      {"id": 36, "name": "Зелье лечения", "type": "item"},
      {"id": 50, "name": "Кинжал", "type": "weapon", "damage": "1d4 колющий"},
      {"id": 60, "name": "Амулет наставницы", "type": "item"},
      {"id": 70, "name": "Щит", "type": "armor", "armor_class": 2}
    ]
  }
})json");
}

// The fixture's character, its custom amulet under an id that only the catalogue's base item shares.
Json character(qint64 version = 7)
{
    // Works on a copy of the fixture, so each caller may change its result freely. The default
    // version 7 is what a save must send back as expected_version; a test passes 8 to stand for
    // the state after a change on the server.
    Json c = fixture::character();
    c["version"] = version;
    // Addresses the amulet by position, so reordering the fixture's groups or entries would
    // renumber something else. Sharing 60 with the catalogue gives the inventory test two entries
    // that differ by source alone.
    c["inventory_groups"][2]["entries"][1]["id"] = 60;
    return c;
}

// The envelope is the same for loading a character and for a successful save, so both kinds of
// fake answer go through here.
Json answer(const Json& c)
{
    return Json{{"character", c}};
}

// Comparing dumped text instead of Json values makes the order of keys part of the check and lets
// a failed QCOMPARE print both sides.
QString jsonText(const Json& value)
{
    return QString::fromStdString(value.dump());
}

using FormEdit = std::function<void(CharacterEditForm*)>;

// Types `text` as key presses carrying their characters (QTest's own typing knows only Latin keys).
void typeText(QWidget* target, const QString& text)
{
    // Events are sent synchronously, so the widget has handled the whole text when this returns,
    // and it needs no keyboard focus. The loop goes by UTF-16 unit, which suits the Cyrillic and
    // Latin text used here; a character outside the basic plane would arrive as two separate
    // presses.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &release);
    }
}

// Replaces the field's content instead of appending to it: typing "3" into a class level of 1
// gives 3, not 13. An empty `text` just leaves the field blank. A failed QVERIFY returns from this
// helper only, so the calling test runs on unless it checks for the failure itself.
void typeInto(QLineEdit* edit, const QString& text)
{
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

// Same replacement for multi-line fields. It is a separate overload because the two widget classes
// share no base that offers selectAll().
void typeInto(QPlainTextEdit* area, const QString& text)
{
    QVERIFY(area);
    area->selectAll();
    QTest::keyClick(area, Qt::Key_Backspace);
    typeText(area, text);
}

// Finds a descendant by object name, running the event loop for up to 5 seconds so that widgets
// built after a load or a tab switch are found too. Gives null on timeout. When several widgets
// share a name it returns only one of them, which is why tests on attack rows use findChildren()
// instead.
template <typename T> T* named(QWidget* root, const QString& name)
{
    T* found = nullptr;
    const bool appeared = QTest::qWaitFor(
        [&] {
            found = root->findChild<T*>(name);
            return found != nullptr;
        },
        5000);
    return appeared ? found : nullptr;
}

// Scrolls the page that holds `widget` until it is in view.
void reveal(QWidget* widget)
{
    // Starts at the parent and stops at the nearest scroll area, so outer ones stay put. A null
    // widget ends the loop at once, which lets clickChip() pass on a failed lookup unchecked.
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            scroll->ensureWidgetVisible(widget);
            return;
        }
    }
}

// Scrolls before clicking, so that the chip lies in the visible part of the page when the click is
// made. The result is returned, not verified here, so that the caller's own QVERIFY can stop the
// caller.
bool clickChip(CharacterEditForm* form, const QString& name)
{
    auto* chip = named<QAbstractButton>(form, name);
    reveal(chip);
    return testsupport::clickAsUser(chip);
}

// Flips one entry of a selector tab: an unchecked id is added, a checked one removed. The tab's
// key doubles as the suffix of the list's object name, so "skills" leads to "selectorList_skills".
void toggleInSelector(CharacterEditForm* form, const QString& tab, qint64 id)
{
    form->selectTab(tab);
    auto* list = named<CatalogueListView>(form, QStringLiteral("selectorList_") + tab);
    QVERIFY(list);
    // The row's rectangle is the only way to aim at an entry, since the click goes to the list's
    // viewport. Clicking before the rectangle is valid would hit nothing.
    QTRY_VERIFY(list->rectOf(id).isValid() && list->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(id).center());
}

} // namespace

// Lets QTest store these types in data columns and fetch them again. The macro has to stand at
// global scope, outside the unnamed namespace, and before the first addColumn() that uses the
// type.
Q_DECLARE_METATYPE(FormEdit)
Q_DECLARE_METATYPE(FakeResponse)

// The freeform editor on a real navigator and composition root, saving through the character's
// real controller and repository against a fake backend over HTTP.
class CharacterFreeformEditScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Folder for the files of one test run. It has to outlive the scope, which is configured with
    // its path.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The router keeps a reference to this scope, so the scope must stay alive for as long as the
    // router does.
    std::unique_ptr<AppScope> m_scope;
    // The navigator's route callback holds a raw pointer to this router, so the navigator has to
    // go first.
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;
    // Non-owning copy of m_navigator for choose(), which is static because the edits in the data
    // rows are lambdas without a test object. Valid from openEditor() until cleanup().
    static inline Navigator* s_navigator = nullptr;

    // Builds the app around the fake backend and pushes the editor route. Returns null if the
    // route on top is not the editor. The form may still be loading at that point, so callers wait
    // for form() separately. Meant to be called once per test: a second call would replace the
    // scope while the earlier router still refers to it.
    CharacterFreeformEditScreen* openEditor()
    {
        const AppConfig config = AppConfig::inFolder(m_backend->baseUrl(), m_dir->path());
        m_scope = std::make_unique<AppScope>(config);
        // The session is stored before the router and navigator exist, so the first generated
        // route already finds a signed-in user.
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        s_navigator = m_navigator.get();
        m_navigator->resize(1280, 720);
        // An empty page below the editor gives it something to return to. Once the editor closes,
        // this page is on top and editorScreen() yields null.
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // Started without awaiting, because the tests need control back while the editor is still
        // open. The id is narrowed to int because the route argument is passed as one.
        runDetached(m_navigator->pushNamed(QStringLiteral("/characters/edit"), QVariant::fromValue(int(characterId))));
        QCoreApplication::processEvents();
        Route* route = m_navigator->currentRoute();
        return route ? qobject_cast<CharacterFreeformEditScreen*>(route->page()) : nullptr;
    }

    // For tests that need only the form. Null means that the route did not open or that loading
    // did not finish in 5 seconds, so each caller verifies the result before using it.
    CharacterEditForm* openForm()
    {
        CharacterFreeformEditScreen* screen = openEditor();
        if (!screen) {
            return nullptr;
        }
        // The form appears only after both the character and the catalogue have arrived, so this
        // wait covers the whole load.
        if (!QTest::qWaitFor([screen] { return screen->form() != nullptr; }, 5000)) {
            return nullptr;
        }
        return screen->form();
    }

    // Asks the navigator afresh on every call, which makes it usable in polling checks: the screen
    // while the editor is open, null once its route has closed.
    CharacterFreeformEditScreen* editorScreen() const
    {
        Route* route = m_navigator->currentRoute();
        return route ? qobject_cast<CharacterFreeformEditScreen*>(route->page()) : nullptr;
    }

    // Counts save attempts, not successes: a PUT that is answered with an error is recorded too.
    QList<RecordedRequest> saves() const
    {
        return m_backend->requestsTo(QStringLiteral("PUT"), QStringLiteral("/characters/%1/freeform").arg(characterId));
    }

public:
    // Opens the picker the form shows, types `query` and clicks the entry `id`.
    static void choose(const QString& query, qint64 id)
    {
        SearchPickerDialog* picker = nullptr;
        // The picker is opened by a detached task, so it may not be there yet. The loop overwrites
        // `picker` for each modal, so the last one counts, and the wait goes on while that one is
        // not a search picker.
        const bool opened = QTest::qWaitFor(
            [&] {
                for (QWidget* modal : s_navigator->openModals()) {
                    picker = qobject_cast<SearchPickerDialog*>(modal);
                }
                return picker != nullptr;
            },
            5000);
        QVERIFY(opened && picker);
        typeText(picker->searchField(), query);
        CatalogueListView* list = picker->list();
        // Waits until the entry has passed the filter and has been laid out. A query that hides
        // `id` fails here instead of clicking on some other row.
        QTRY_VERIFY(list->rectOf(id).isValid() && list->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(id).center());
        // An accepted choice closes the dialog. A disabled entry would leave it open and run this
        // check into its timeout.
        QTRY_VERIFY(s_navigator->openModals().isEmpty());
        // The form takes the answer once the dialog's result has reached it.
        testsupport::drainEvents(5);
    }

private Q_SLOTS:
    // Runs before each test and before each data row, so no recorded request carries over.
    // Registering the same method and path again in a test replaces the default given here. There
    // is no default for the PUT, so a test that depends on the outcome of a save registers its own
    // answer.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId),
                      FakeResponse::json(answer(character())));
        // The slug found here is what leads the app to the definitions path below, so the two must
        // agree.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/rulesets"),
                      FakeResponse::json(Json{{"rulesets", Json::array({Json{{"slug", "test-rules"}}})}}));
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/rulesets/test-rules/definitions"),
                      FakeResponse::json(catalogueAnswer()));
        // An empty roster is enough: the only interest in it is how often it is requested, since a
        // successful save has to cause another read.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(Json{{"characters", Json::array()}}));
        // Gives the sync queue a well-formed answer with nothing in it if it pushes during a test.
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/sync/push"),
                      FakeResponse::json(Json{
                          {"accepted", Json::array()}, {"rejected", Json::array()}, {"conflicts", Json::array()}}));
    }

    void cleanup()
    {
        // The scope is missing when a test never opened the editor, as in the two picker-entry
        // tests.
        if (m_scope) {
            // Lets a running sync finish while the backend is still there to answer it. The wait
            // is capped at 5 seconds and its outcome ignored, so a stuck queue delays the teardown
            // but does not block it.
            SyncQueue& queue = m_scope->syncQueueProvider();
            (void)QTest::qWaitFor([&queue] { return !queue.isRunning(); }, 5000);
        }
        // Cleared before the navigator is destroyed, so that it never dangles.
        s_navigator = nullptr;
        // Users go before what they use: the navigator calls into the router, the router refers to
        // the scope, and the scope talks to the backend and keeps its files in the folder.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // The payload of an untouched form: every key in its order, unknown catalogue ids left out.
    void untouchedFormSendsTheCharacterBack()
    {
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        // The identity joins the character's id and version, and decides when the form is rebuilt.
        QCOMPARE(form->identity(), QStringLiteral("2:7"));
        // The fixture's inventory_groups come out as one flat list in which every entry names its
        // source. Feature 8 disappears because the catalogue lacks it, while inventory entries
        // missing from the catalogue stay. Being compared as text, this literal must match down to
        // the order of keys.
        const QString expected = QStringLiteral(
            R"({"name":"Элара Звёздный Свет","experience":7000,)"
            R"("abilities":{"STR":8,"DEX":14,"CON":12,"INT":17,"WIS":12,"CHA":10},)"
            R"("hit_points":30,"current_hp":22,"temp_hp":3,"initiative":2,"speed":30,"passive_perception":11,)"
            R"("save_throw_difficulty":13,"mastery_bonus":3,"saving_throws":["INT","WIS"],)"
            R"("class_levels":[{"class_id":2,"level":4},{"class_id":1,"level":1}],)"
            R"("skill_ids":[10],"feature_ids":[3],)"
            R"("manual_attacks":[{"name":"Удар посохом с вложенной магией","attack":"+6","damage":"1d6+3 силовое поле"}],)"
            R"("background":"Выросла в библиотеке лунного храма.","personality_traits":"Задаёт слишком много вопросов.",)"
            R"("ideals":"Знание должно быть доступно всем.","bonds":"Ищет пропавшую наставницу.",)"
            R"("flaws":"Уверена, что всегда права.",)"
            R"("inventory":[{"source":"base","item_id":3,"count":1,"equipped":true},)"
            R"({"source":"base","item_id":6,"count":1,"equipped":false},)"
            R"({"source":"base","item_id":20,"count":1,"equipped":true},)"
            R"({"source":"base","item_id":21,"count":1,"equipped":false},)"
            R"({"source":"base","item_id":22,"count":1,"equipped":false},)"
            R"({"source":"base","item_id":36,"count":2,"equipped":false},)"
            R"({"source":"custom","item_id":60,"count":1,"equipped":false}],)"
            R"("spell_ids":[1,11]})");
        QCOMPARE(jsonText(form->values().payload()), expected);

        // The save sends exactly that, with the version the form started from.
        m_backend->on(QStringLiteral("PUT"), QStringLiteral("/characters/%1/freeform").arg(characterId),
                      FakeResponse::json(answer(character(8))));
        QVERIFY(testsupport::clickAsUser(named<EHButton>(form, QStringLiteral("freeformSave"))));
        QTRY_COMPARE(saves().size(), 1);
        // A copy, because the version is removed from it below while the recorded request stays as
        // it was.
        Json sent = *saves().first().json;
        QCOMPARE(sent["expected_version"].get<qint64>(), qint64(7));
        // payload() does not contain expected_version; the save adds it. With that key gone, the
        // rest must equal the form's own payload.
        sent.erase("expected_version");
        QCOMPARE(jsonText(sent), expected);
    }

    // Each row holds an edit, the payload key it affects and the value expected there. The data
    // function runs once, before init(), when no form exists yet, so the edits are stored as
    // functions and called later by the test.
    void editedFormsBuildTheirPayload_data()
    {
        QTest::addColumn<FormEdit>("edit");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // JSON text of the payload's value under `key`
        QTest::addRow("name trimmed") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->lineEdit(QStringLiteral("name")), QStringLiteral("  Элара Мудрая "));
        }) << "name"
                                      << R"("Элара Мудрая")";
        // Surrounding spaces are accepted in numeric fields, and the value goes out as a JSON
        // number, not as a string.
        QTest::addRow("experience") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->lineEdit(QStringLiteral("experience")), QStringLiteral(" 14000 "));
        }) << "experience"
                                    << "14000";
        // The whole abilities object is compared, which also shows that the other five scores stay
        // untouched. Negative scores are allowed.
        QTest::addRow("ability score") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->lineEdit(QStringLiteral("ability:CON")), QStringLiteral("-3"));
        }) << "abilities"
                                       << R"({"STR":8,"DEX":14,"CON":-3,"INT":17,"WIS":12,"CHA":10})";
        QTest::addRow("combat value") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->lineEdit(QStringLiteral("save_throw_difficulty")), QStringLiteral("15"));
        }) << "save_throw_difficulty"
                                      << "15";
        // Class 2 stays ahead of class 1: levels keep the character's order and are not sorted by
        // id.
        QTest::addRow("class level") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->lineEdit(QStringLiteral("class:1")), QStringLiteral("3"));
        }) << "class_levels"
                                     << R"([{"class_id":2,"level":4},{"class_id":1,"level":3}])";
        // Starting from INT and WIS, the clicks drop WIS and add STR, then CHA. In click order
        // that would be INT, STR, CHA; the payload sorts it to CHA, INT, STR.
        QTest::addRow("saving throws in text order") << FormEdit([](CharacterEditForm* f) {
            f->selectTab(QStringLiteral("main"));
            QVERIFY(clickChip(f, QStringLiteral("savingThrow_WIS")));
            QVERIFY(clickChip(f, QStringLiteral("savingThrow_STR")));
            QVERIFY(clickChip(f, QStringLiteral("savingThrow_CHA")));
        }) << "saving_throws"
                                                     << R"(["CHA","INT","STR"])";
        // The character already has 10. Adding 17 and then 1 would give 10, 17, 1 in click order,
        // so the expected list proves that the ids are sorted.
        QTest::addRow("skills ascending") << FormEdit([](CharacterEditForm* f) {
            toggleInSelector(f, QStringLiteral("skills"), 17);
            toggleInSelector(f, QStringLiteral("skills"), 1);
        }) << "skill_ids"
                                          << "[1,10,17]";
        // Clicking the one checked skill clears it. The key must still be present with an empty
        // array.
        QTest::addRow("skill removed") << FormEdit([](CharacterEditForm* f) {
            toggleInSelector(f, QStringLiteral("skills"), 10);
        }) << "skill_ids"
                                       << "[]";
        QTest::addRow("features ascending") << FormEdit([](CharacterEditForm* f) {
            toggleInSelector(f, QStringLiteral("features"), 12);
            toggleInSelector(f, QStringLiteral("features"), 5);
        }) << "feature_ids"
                                            << "[3,5,12]";
        QTest::addRow("manual attack added, trimmed")
            << FormEdit([](CharacterEditForm* f) {
                   f->selectTab(QStringLiteral("attacks"));
                   QVERIFY(testsupport::clickAsUser(named<EHButton>(f, QStringLiteral("addAttack"))));
                   QList<QLineEdit*> names;
                   // The assignment sits inside the retried expression, so the list is fetched
                   // again on every attempt and holds both rows once the check passes. The new row
                   // comes last.
                   QTRY_COMPARE((names = f->findChildren<QLineEdit*>(QStringLiteral("field_attackName"))).size(), 2);
                   typeInto(names.last(), QStringLiteral(" Бросок щита "));
                   typeInto(f->findChildren<QLineEdit*>(QStringLiteral("attackBonus")).last(), QStringLiteral("+7 "));
                   typeInto(f->findChildren<QLineEdit*>(QStringLiteral("attackDamage")).last(),
                            QStringLiteral(" 1d4+5"));
               })
            << "manual_attacks"
            << R"([{"name":"Удар посохом с вложенной магией","attack":"+6","damage":"1d6+3 силовое поле"},)"
               R"({"name":"Бросок щита","attack":"+7","damage":"1d4+5"}])";
        // Removing the last attack brings up the placeholder for an empty list, and the payload
        // gets an empty array, not null.
        QTest::addRow("manual attack removed") << FormEdit([](CharacterEditForm* f) {
            f->selectTab(QStringLiteral("attacks"));
            QVERIFY(testsupport::clickAsUser(named<EHIconButton>(f, QStringLiteral("removeAttack"))));
            QVERIFY(named<QWidget>(f, QStringLiteral("noManualAttacks")));
        }) << "manual_attacks"
                                               << "[]";
        // Text that is empty after trimming is sent as null and not as "".
        QTest::addRow("background of spaces is null") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->textArea(QStringLiteral("ideals")), QStringLiteral("   "));
        }) << "ideals"
                                                      << "null";
        QTest::addRow("background trimmed") << FormEdit([](CharacterEditForm* f) {
            typeInto(f->textArea(QStringLiteral("bonds")), QStringLiteral(" Клятва ордену \n"));
        }) << "bonds"
                                            << R"("Клятва ордену")";
        // Two different queries pick item 50, which must end up as one row with count 2. Base item
        // 60 does not merge with the custom 60 the character holds, because rows match on source
        // as well as id. New rows are appended and start unequipped.
        QTest::addRow("same item twice, and one held only from another source")
            << FormEdit([](CharacterEditForm* f) {
                   f->selectTab(QStringLiteral("inventory"));
                   for (const auto& [query, id] : {std::pair{"кинж", 50}, {"КИНЖАЛ", 50}, {"амулет", 60}}) {
                       // The task ends only when the picker answers, so it runs detached while
                       // choose() operates the dialog.
                       runDetached(f->pickItem());
                       choose(QString::fromUtf8(query), id);
                   }
               })
            << "inventory"
            << R"([{"source":"base","item_id":3,"count":1,"equipped":true},)"
               R"({"source":"base","item_id":6,"count":1,"equipped":false},)"
               R"({"source":"base","item_id":20,"count":1,"equipped":true},)"
               R"({"source":"base","item_id":21,"count":1,"equipped":false},)"
               R"({"source":"base","item_id":22,"count":1,"equipped":false},)"
               R"({"source":"base","item_id":36,"count":2,"equipped":false},)"
               R"({"source":"custom","item_id":60,"count":1,"equipped":false},)"
               R"({"source":"base","item_id":50,"count":2,"equipped":false},)"
               R"({"source":"base","item_id":60,"count":1,"equipped":false}])";
        // Indexes refer to the flat inventory list: position 0 is the staff, position 5 the
        // potions with a count of 2. Lowering a count that is already 1 neither goes to 0 nor
        // removes the row.
        QTest::addRow("item counts stay within 1 to 9999, removal")
            << FormEdit([](CharacterEditForm* f) {
                   f->selectTab(QStringLiteral("inventory"));
                   f->changeItemCount(0, -1); // already 1
                   f->changeItemCount(5, 1);  // the potions: 3
                   // Each removal moves the later rows up, so index 1 is in turn item 6, 20, 21
                   // and 22. That leaves 3, 36 and the custom 60, which now sits at index 2 and
                   // goes last.
                   f->removeItem(1);
                   f->removeItem(1);
                   f->removeItem(1);
                   f->removeItem(1);
                   f->removeItem(2);
               })
            << "inventory"
            << R"([{"source":"base","item_id":3,"count":1,"equipped":true},)"
               R"({"source":"base","item_id":36,"count":3,"equipped":false}])";
        QTest::addRow("spells ascending, a known one cannot be chosen again") << FormEdit([](CharacterEditForm* f) {
            f->selectTab(QStringLiteral("spells"));
            runDetached(f->pickSpell());
            choose(QStringLiteral("благо"), 30);
            runDetached(f->pickSpell());
            choose(QStringLiteral("стрела"), 4);
            // Takes out spell 1. With 30 and 4 added to the remaining 11, the payload is [4,11,30]
            // although 30 was chosen before 4.
            f->removeSpell(0);
        }) << "spell_ids"
                                                                              << "[4,11,30]";
    }
    void editedFormsBuildTheirPayload()
    {
        QFETCH(FormEdit, edit);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        // Runs the row's edit on a freshly loaded form.
        edit(form);
        // A failed QVERIFY inside the edit or one of its helpers only leaves that function.
        // Without this check the test would go on and report a misleading payload mismatch as
        // well.
        if (QTest::currentTestFailed()) {
            return;
        }
        // The edited values also have to be ones the form would agree to save. Nothing is sent:
        // the payload is read straight from the form.
        QVERIFY(form->validate());
        const Json payload = form->values().payload();
        QCOMPARE(jsonText(payload.at(key.toStdString())), expected);
    }

    void aKnownSpellIsDisabledInThePicker()
    {
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        form->selectTab(QStringLiteral("spells"));
        runDetached(form->pickSpell());
        SearchPickerDialog* picker = nullptr;
        // Fetches the dialog while polling, since it opens from a detached task; the order of the
        // condition keeps last() away from an empty list.
        QTRY_VERIFY(!m_navigator->openModals().isEmpty() &&
                    (picker = qobject_cast<SearchPickerDialog*>(m_navigator->openModals().last())) != nullptr);
        QCOMPARE(picker->title(), QStringLiteral("Выбрать заклинание"));
        QTRY_VERIFY(picker->searchField()->hasFocus());
        CatalogueListView* list = picker->list();
        // A spell the character already knows is still listed and has a rectangle; only choosing
        // it is blocked.
        QTRY_VERIFY(list->rectOf(11).isValid() && list->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(11).center());
        // Nothing is supposed to happen here, so there is no condition to wait for. The pause
        // gives a wrongly accepted click time to close the dialog before the count is checked.
        QTest::qWait(50);
        QCOMPARE(m_navigator->openModals().size(), 1);
        // The close button answers nothing: the list stays as it was.
        QVERIFY(testsupport::clickAsUser(named<EHIconButton>(picker, QStringLiteral("pickerClose"))));
        QTRY_VERIFY(m_navigator->openModals().isEmpty());
        QCOMPARE(jsonText(form->values().payload()["spell_ids"]), QStringLiteral("[1,11]"));
    }

    // Expected ids are in the order shown, which is that of the catalogue and not ascending. The
    // filter looks at the subtitle as well as at the name.
    void pickerEntriesFilterAsTyped_data()
    {
        QTest::addColumn<QString>("picker"); // "spells" or "items"
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::addRow("spells, empty search") << "spells"
                                              << "" << QList<qint64>{1, 11, 4, 30};
        // Trimmed and compared without regard to case, the query becomes "волш" and matches only
        // "Волшебная стрела".
        QTest::addRow("spells, any case, trimmed") << "spells"
                                                   << "  ВОЛШ " << QList<qint64>{4};
        // Level 0 has the subtitle "Заговор" in place of a level number, so this query finds spell
        // 1 although no spell name contains the word.
        QTest::addRow("spells, cantrip subtitle") << "spells"
                                                  << "заговор" << QList<qint64>{1};
        // Matches the subtitle "Уровень 1" of spells 4 and 30, but not "Уровень 2" of spell 11.
        QTest::addRow("spells, level subtitle") << "spells"
                                                << "уровень 1" << QList<qint64>{4, 30};
        QTest::addRow("spells, nothing") << "spells"
                                         << "qqq" << QList<qint64>{};
        // The type label is searched in its displayed form: "weapon" appears as "Оружие", which
        // brings up both weapons.
        QTest::addRow("items, type label") << "items"
                                           << "оруж" << QList<qint64>{3, 50};
        QTest::addRow("items, name") << "items"
                                     << "щит" << QList<qint64>{70};
    }
    // Uses the dialog on its own, without editor, navigator or backend. The filter is applied
    // while the keys are being handled, so the results are compared right after typing, with no
    // waiting.
    void pickerEntriesFilterAsTyped()
    {
        QFETCH(QString, picker);
        QFETCH(QString, query);
        QFETCH(QList<qint64>, shown);
        const RulesetDefinitions catalogue = RulesetDefinitions::fromJson(catalogueAnswer());
        const QList<SpellEditEntry> known = {{1, QStringLiteral("Огненный снаряд"), 0, false},
                                             {11, QStringLiteral("Удержание личности"), 2, true}};
        SearchPickerDialog dialog(QStringLiteral("Выбор"), picker == QLatin1String("spells")
                                                               ? spellPickerEntries(catalogue, known)
                                                               : itemPickerEntries(catalogue));
        typeText(dialog.searchField(), query);
        QCOMPARE(dialog.list()->catalogue()->shownIds(), shown);
        // Clearing the search shows everything again.
        dialog.searchField()->clear();
        // The catalogue defines four spells and five items. Known spells count too, since they are
        // disabled and not hidden.
        QCOMPARE(dialog.list()->catalogue()->rowCount(), picker == QLatin1String("spells") ? 4 : 5);
    }

    void pickerEntriesCarryBadgesAndDisabledMarks()
    {
        const RulesetDefinitions catalogue = RulesetDefinitions::fromJson(catalogueAnswer());
        // Entries follow the catalogue, so positions 0, 1 and 2 are spells 1, 11 and 4. Only 11 is
        // passed as known, which makes it the disabled one.
        const QList<PickerEntry> spells =
            spellPickerEntries(catalogue, {{11, QStringLiteral("Удержание личности"), 2, true}});
        QCOMPARE(spells.at(0).subtitle, QStringLiteral("Заговор"));
        QCOMPARE(spells.at(1).subtitle, QStringLiteral("Уровень 2"));
        // The badge marks concentration: spell 11 has it, and spell 4 at position 2 has no badge
        // at all, which is different from an empty one.
        QCOMPARE(spells.at(1).badge, std::optional<QString>(QStringLiteral("К")));
        QCOMPARE(spells.at(2).badge, std::optional<QString>());
        QCOMPARE(spells.at(0).disabled, false);
        QCOMPARE(spells.at(1).disabled, true);
        // An item's badge is its damage for a weapon or its armor class as text for armor, so the
        // shield at position 4 shows "2". The potion at position 1 has neither and gets none.
        const QList<PickerEntry> items = itemPickerEntries(catalogue);
        QCOMPARE(items.at(0).subtitle, QStringLiteral("Оружие"));
        QCOMPARE(items.at(0).badge, std::optional<QString>(QStringLiteral("1d6 дробящий")));
        QCOMPARE(items.at(1).badge, std::optional<QString>());
        QCOMPARE(items.at(4).subtitle, QStringLiteral("Броня"));
        QCOMPARE(items.at(4).badge, std::optional<QString>(QStringLiteral("2")));
        // No item is disabled, even one already carried, because choosing it again raises its
        // count.
        for (const PickerEntry& item : items) {
            QVERIFY(!item.disabled);
        }
    }

    void selectorTabFiltersByTitleAndSubtitle()
    {
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        form->selectTab(QStringLiteral("features"));
        auto* search = named<QLineEdit>(form, QStringLiteral("selectorSearch_features"));
        auto* list = named<CatalogueListView>(form, QStringLiteral("selectorList_features"));
        QVERIFY(search && list);
        QCOMPARE(list->catalogue()->shownIds(), (QList<qint64>{3, 5, 12}));
        // Found only in the description of feature 12 ("в ближнем бою"), in another letter case.
        // Feature 5 has a null description, which the filter has to cope with.
        typeText(search, QStringLiteral("БЛИЖН"));
        QCOMPARE(list->catalogue()->shownIds(), QList<qint64>{12});
        // A selection made while filtered stays when the filter goes.
        QTRY_VERIFY(list->rectOf(12).isValid() && list->isVisible());
        // Checks the only row left by the filter. Since checks belong to ids and not to visible
        // positions, 12 must still be checked in the full list, next to the character's own 3.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(12).center());
        search->clear();
        QCOMPARE(list->catalogue()->shownIds(), (QList<qint64>{3, 5, 12}));
        QVERIFY(list->catalogue()->isChecked(12) && list->catalogue()->isChecked(3));
        // The search belongs to its tab.
        QCOMPARE(named<QLineEdit>(form, QStringLiteral("selectorSearch_skills"))->text(), QString());
    }

    // Rows try the limits from both sides: a value on the limit is accepted, the next one beyond
    // it refused. Text that is not an integer gets one message, an integer outside the range
    // another.
    void numericFieldsAreValidated_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: valid
        const QString notInteger = QStringLiteral("Введите целое число.");
        const QString int32 = QStringLiteral("2147483647");
        // Builds the expected text around a single ellipsis character: "1" and "100" give
        // "Допустимо: 1…100.".
        const auto range = [](const QString& min, const QString& max) {
            return QStringLiteral("Допустимо: ") + min + QChar(0x2026) + max + QLatin1Char('.');
        };
        QTest::addRow("class level 0") << "class:2"
                                       << "0" << range("1", "100");
        QTest::addRow("class level 101") << "class:2"
                                         << "101" << range("1", "100");
        QTest::addRow("class level 100") << "class:2"
                                         << "100"
                                         << "";
        QTest::addRow("class level text") << "class:1"
                                          << "два" << notInteger;
        QTest::addRow("experience -1") << "experience"
                                       << "-1" << range("0", int32);
        // One above the largest 32-bit value. It must be reported as out of range and not as "no
        // integer", so the form has to read numbers wider than 32 bits before checking them.
        QTest::addRow("experience above 32 bits") << "experience"
                                                  << "2147483648" << range("0", int32);
        QTest::addRow("experience a real number") << "experience"
                                                  << "1.5" << notInteger;
        // An empty field is not taken as 0; it counts as input that is no integer.
        QTest::addRow("experience empty") << "experience"
                                          << "" << notInteger;
        QTest::addRow("ability 1001") << "ability:STR"
                                      << "1001" << range("-1000", "1000");
        QTest::addRow("ability -1000") << "ability:CHA"
                                       << "-1000"
                                       << "";
        QTest::addRow("ability -1001") << "ability:WIS"
                                       << "-1001" << range("-1000", "1000");
        QTest::addRow("maximum hp -1") << "hit_points"
                                       << "-1" << range("0", int32);
        QTest::addRow("current hp -1") << "current_hp"
                                       << "-1" << range("0", int32);
        QTest::addRow("temporary hp 2^31") << "temp_hp"
                                           << "2147483648" << range("0", int32);
        // Initiative shares its lower limit of -1000 with the ability scores, but its upper limit
        // is that of a 32-bit integer and not 1000.
        QTest::addRow("initiative -1001") << "initiative"
                                          << "-1001" << range("-1000", int32);
        QTest::addRow("initiative -1000, spaces") << "initiative"
                                                  << " -1000 "
                                                  << "";
        QTest::addRow("speed -5") << "speed"
                                  << "-5" << range("0", int32);
        QTest::addRow("passive perception text") << "passive_perception"
                                                 << "x" << notInteger;
        QTest::addRow("save difficulty -1001") << "save_throw_difficulty"
                                               << "-1001" << range("-1000", int32);
        QTest::addRow("mastery bonus 2^31") << "mastery_bonus"
                                            << "2147483648" << range("-1000", int32);
        // Not a number, but it goes through the same save and message path: a name made of spaces
        // counts as missing.
        QTest::addRow("blank name") << "name"
                                    << "   "
                                    << "Введите имя персонажа.";
    }
    void numericFieldsAreValidated()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, message);
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        typeInto(form->lineEdit(key), text);
        // Leaves the main tab before saving, so that the later check on the selected tab proves
        // that the form switched back by itself.
        form->selectTab(QStringLiteral("background"));
        QVERIFY(testsupport::clickAsUser(named<EHButton>(form, QStringLiteral("freeformSave"))));
        if (message.isEmpty()) {
            // Only the arrival of the request matters here; no answer for the PUT has been set up
            // for this test.
            QTRY_COMPARE(saves().size(), 1);
            QCOMPARE(form->fieldMessage(key), QString());
            return;
        }
        // Invalid input never reaches the server; the main tab shows the message.
        QTRY_COMPARE(form->selectedTab(), QStringLiteral("main"));
        QCOMPARE(form->fieldMessage(key), message);
        // Gives a save that was sent by mistake time to reach the backend before the list is
        // checked for emptiness.
        QTest::qWait(50);
        QVERIFY(saves().isEmpty());
        QVERIFY(!form->isSaving());
    }

    void anErrorLineKeepsItsNeighboursInPlace_data()
    {
        QTest::addColumn<QString>("invalid");
        QTest::addColumn<QStringList>("row"); // the fields sharing its row
        QTest::addRow("ability") << "ability:STR" << QStringList{"ability:DEX", "ability:CON"};
        QTest::addRow("combat value") << "current_hp" << QStringList{"temp_hp"};
    }
    void anErrorLineKeepsItsNeighboursInPlace()
    {
        QFETCH(QString, invalid);
        QFETCH(QStringList, row);
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        // Measures relative to the form, so the position does not depend on where the window
        // stands.
        const auto top = [form](const QString& key) {
            QLineEdit* edit = form->lineEdit(key);
            return edit->mapTo(form, QPoint(0, 0)).y();
        };
        QList<int> before;
        for (const QString& key : row) {
            before.append(top(key));
        }
        typeInto(form->lineEdit(invalid), QStringLiteral("x"));
        // The failed save is what brings up the error line under the field.
        QVERIFY(testsupport::clickAsUser(named<EHButton>(form, QStringLiteral("freeformSave"))));
        QTRY_VERIFY(!form->fieldMessage(invalid).isEmpty());
        // Lets pending layout work finish; measuring earlier could see the old positions and pass
        // for the wrong reason.
        testsupport::drainEvents();
        // The invalid field must stay level with its row, and the loop below checks that the
        // neighbours have not moved from where they were before the error.
        QCOMPARE(top(invalid), top(row.first()));
        for (int i = 0; i < row.size(); ++i) {
            QCOMPARE(top(row.at(i)), before.at(i));
        }
    }

    void aBlankAttackNameShowsTheAttacksTab()
    {
        CharacterEditForm* form = openForm();
        QVERIFY(form);
        // Creates two errors together with the next line: a new attack without a name on one tab
        // and an empty character name on another. The attacks tab has to win, while the name keeps
        // its message as well.
        form->addManualAttack();
        typeInto(form->lineEdit(QStringLiteral("name")), QString());
        QVERIFY(testsupport::clickAsUser(named<EHButton>(form, QStringLiteral("freeformSave"))));
        QTRY_COMPARE(form->selectedTab(), QStringLiteral("attacks"));
        QCOMPARE(form->fieldMessage(QStringLiteral("name")), QStringLiteral("Введите имя персонажа."));
        // There is one message widget for each attack row, including the valid one, so the number
        // alone does not prove that an error is on display. The loop looks for one that is
        // visible.
        QTRY_VERIFY(form->findChildren<QWidget*>(QStringLiteral("fieldMessage_attackName")).size() == 2);
        bool shown = false;
        for (QWidget* message : form->findChildren<QWidget*>(QStringLiteral("fieldMessage_attackName"))) {
            shown = shown || message->isVisible();
        }
        QVERIFY(shown);
        QVERIFY(saves().isEmpty());
    }

    // A character that comes back with another version starts a fresh form from it; a change
    // that keeps the version keeps the form and what was typed.
    void theFormRestartsOnlyOnANewVersion()
    {
        CharacterFreeformEditScreen* screen = openEditor();
        QVERIFY(screen);
        QTRY_VERIFY(screen->form() != nullptr);
        // A QPointer becomes null when the form is destroyed, so the test can tell a replaced form
        // from a kept one.
        QPointer<CharacterEditForm> first = screen->form();
        typeInto(first->lineEdit(QStringLiteral("name")), QStringLiteral("Набранное имя"));
        const std::shared_ptr<CharacterSheetController> controller = m_scope->characterSheetProvider(characterId);
        // Changes temp_hp but leaves the version at 7, so the identity remains "2:7" and the form
        // with its typed name must survive.
        testsupport::await(controller->updateGameplay(QStringLiteral("temp_hp"), Json(9)));
        QTest::qWait(50);
        QCOMPARE(screen->form(), first.data());
        QCOMPARE(first->lineEdit(QStringLiteral("name"))->text(), QStringLiteral("Набранное имя"));

        Json next = character(8);
        next["name"] = "Элара с сервера";
        // Registered before refresh(), which would otherwise load version 7 again and leave the
        // form as it is.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId),
                      FakeResponse::json(answer(next)));
        testsupport::await(controller->refresh());
        QTRY_VERIFY(screen->form() != nullptr && screen->form()->identity() == QStringLiteral("2:8"));
        // The old form may be destroyed a little after the new one appears, so this is polled as
        // well.
        QTRY_VERIFY(first.isNull());
        // With a new version the server's name wins and the typed one is dropped.
        QCOMPARE(screen->form()->lineEdit(QStringLiteral("name"))->text(), QStringLiteral("Элара с сервера"));
    }

    // Each row pairs a backend answer with the message the user should see. The order of
    // preference shows in the rows: known error codes, then a validation text, then the server's
    // message, then a general fallback.
    void saveOutcomes_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QString>("message"); // empty: saved, the route closes
        QTest::addRow("saved") << FakeResponse::json(answer(character(8))) << "";
        // The code under expected_version decides the text shown, even though the answer carries a
        // message of its own.
        QTest::addRow("stale version")
            << FakeResponse::json(Json{{"message", "Персонаж изменился с начала редактирования."},
                                       {"errors", {{"expected_version", Json::array({"CHARACTER_VERSION_MISMATCH"})}}}},
                                  422)
            << "Версия устарела. Перезагрузите персонажа и попробуйте снова.";
        QTest::addRow("classes changed")
            << FakeResponse::json(Json{{"errors", {{"class_levels", Json::array({"CHARACTER_CLASSES_MISMATCH"})}}}},
                                  422)
            << "Ошибка классов персонажа. Перезагрузите страницу.";
        // "name" has an empty list and "skills" is no list, so both are passed over. The first
        // usable text comes from "skill_ids" and is shown behind the validation prefix, in
        // preference to the answer's own message.
        QTest::addRow("validation, empty lists skipped")
            << FakeResponse::json(Json{{"message", "Ошибка"},
                                       {"errors",
                                        {{"name", Json::array()},
                                         {"skills", "текст"},
                                         {"skill_ids", Json::array({"Неизвестный навык: 999."})}}}},
                                  422)
            << "Ошибка валидации: Неизвестный навык: 999.";
        QTest::addRow("message only") << FakeResponse::json(Json{{"message", "Сервер занят"}}, 503) << "Сервер занят";
        // Without a JSON object there is no message to take over, so the fallback text appears. A
        // dropped connection ends in the same text.
        QTest::addRow("body not an object")
            << FakeResponse::text("Bad gateway", 502) << "Не удалось сохранить персонажа.";
        QTest::addRow("offline") << FakeResponse::drop() << "Не удалось сохранить персонажа.";
    }
    void saveOutcomes()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QString, message);
        m_backend->on(QStringLiteral("PUT"), QStringLiteral("/characters/%1/freeform").arg(characterId), response);
        CharacterFreeformEditScreen* screen = openEditor();
        QVERIFY(screen);
        QTRY_VERIFY(screen->form() != nullptr);
        QPointer<CharacterEditForm> form = screen->form();
        // Touches a plain field, a newly added attack row and a text area, so that the checks
        // after a failed save cover each kind of input.
        typeInto(form->lineEdit(QStringLiteral("name")), QStringLiteral("Новое имя"));
        form->addManualAttack();
        typeInto(form->findChildren<QLineEdit*>(QStringLiteral("field_attackName")).last(), QStringLiteral("Пинок"));
        typeInto(form->textArea(QStringLiteral("flaws")), QStringLiteral("Упряма"));
        // Held like the sheet below the editor holds it.
        const std::shared_ptr<CharacterSheetController> sheet = m_scope->characterSheetProvider(characterId);
        // Taken before the save, so that any later increase must come from the reload that a
        // successful save causes.
        const int rosterLoads = int(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters")).size());
        QVERIFY(testsupport::clickAsUser(named<EHButton>(form, QStringLiteral("freeformSave"))));
        // A dropped connection may be retried once by the transport: at least one request went out.
        QTRY_VERIFY(!saves().isEmpty());
        if (message.isEmpty()) {
            QTRY_VERIFY(editorScreen() == nullptr);
            QVERIFY(m_navigator->currentMessage().isEmpty());
            // The roster is read again from the server.
            QTRY_VERIFY(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters")).size() >
                        rosterLoads);
            QVERIFY(sheet->character() != nullptr);
            // The GET still answers with version 7, so 8 can only have come from the answer to the
            // save. It must reach the controller that the rest of the app shares.
            QCOMPARE(sheet->character()->version, qint64(8));
            return;
        }
        QTRY_COMPARE(m_navigator->currentMessage(), message);
        QTRY_VERIFY(!form->isSaving());
        // After a failure the same screen and the same form object are still there, not a rebuilt
        // form that happens to look alike.
        QCOMPARE(editorScreen(), screen);
        QCOMPARE(screen->form(), form.data());
        QCOMPARE(form->lineEdit(QStringLiteral("name"))->text(), QStringLiteral("Новое имя"));
        QCOMPARE(form->findChildren<QLineEdit*>(QStringLiteral("field_attackName")).last()->text(),
                 QStringLiteral("Пинок"));
        QCOMPARE(form->textArea(QStringLiteral("flaws"))->toPlainText(), QStringLiteral("Упряма"));
        QCOMPARE(named<EHButton>(form, QStringLiteral("freeformSave"))->label(), QStringLiteral("Сохранить изменения"));
        // The typed input is still what a second try sends.
        QCOMPARE(QString::fromStdString(form->values().payload()["name"].get<std::string>()),
                 QStringLiteral("Новое имя"));
    }

    void whileSavingCloseAndSaveDoNothing()
    {
        // The delay of 600 ms keeps the save running long enough to try the buttons in the
        // meantime.
        m_backend->on(QStringLiteral("PUT"), QStringLiteral("/characters/%1/freeform").arg(characterId),
                      FakeResponse::json(answer(character(8))).after(std::chrono::milliseconds(600)));
        CharacterFreeformEditScreen* screen = openEditor();
        QVERIFY(screen);
        QTRY_VERIFY(screen->form() != nullptr);
        CharacterEditForm* form = screen->form();
        auto* save = named<EHButton>(form, QStringLiteral("freeformSave"));
        QVERIFY(testsupport::clickAsUser(save));
        QTRY_VERIFY(form->isSaving());
        QCOMPARE(save->label(), QStringLiteral("Сохранение..."));
        QVERIFY(!save->isEnabled());
        QVERIFY(!named<EHIconButton>(form, QStringLiteral("freeformClose"))->isEnabled());
        // Calls save() directly, since the disabled button would not show whether the form itself
        // refuses a second save.
        runDetached(form->save());
        QTest::mouseClick(named<EHIconButton>(form, QStringLiteral("freeformClose")), Qt::LeftButton);
        QCOMPARE(editorScreen(), screen);
        // The editor closes only when the delayed answer arrives. By then exactly one PUT may have
        // been recorded.
        QTRY_VERIFY(editorScreen() == nullptr);
        QCOMPARE(saves().size(), 1);
    }

    void closeLeavesWithoutSaving()
    {
        CharacterFreeformEditScreen* screen = openEditor();
        QVERIFY(screen);
        QTRY_VERIFY(screen->form() != nullptr);
        // Leaves an unsaved change in the form, so the test shows that closing drops it without
        // sending anything.
        typeInto(screen->form()->lineEdit(QStringLiteral("name")), QStringLiteral("Не сохранять"));
        QVERIFY(testsupport::clickAsUser(named<EHIconButton>(screen->form(), QStringLiteral("freeformClose"))));
        QTRY_VERIFY(editorScreen() == nullptr);
        QVERIFY(saves().isEmpty());
    }

    void aFailedLoadShowsItsTextAndRetriesBoth()
    {
        // The answers are used in turn: the first request finds no ruleset and makes the load
        // fail, the one made by the retry succeeds.
        m_backend->on(
            QStringLiteral("GET"), QStringLiteral("/rulesets"),
            QList<FakeResponse>{FakeResponse::json(Json{{"rulesets", Json::array()}}),
                                FakeResponse::json(Json{{"rulesets", Json::array({{{"slug", "test-rules"}}})}})});
        CharacterFreeformEditScreen* screen = openEditor();
        QVERIFY(screen);
        QTRY_VERIFY(screen->isShowingError());
        QCOMPARE(screen->errorText(), QStringLiteral("Bad state: No active ruleset is available."));
        const auto characterLoads = [this] {
            return m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId))
                .size();
        };
        QCOMPARE(characterLoads(), 1);
        QVERIFY(testsupport::clickAsUser(named<EHButton>(screen, QStringLiteral("freeformRetry"))));
        QTRY_VERIFY(screen->form() != nullptr);
        // The character had loaded the first time, but a retry starts both loads again, so its
        // request count goes from 1 to 2.
        QCOMPARE(characterLoads(), 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. As the test class with Q_OBJECT is
// defined in a .cpp file, its generated .moc has to be included after it.
QTEST_MAIN(CharacterFreeformEditScreenTest)
#include "character_freeform_edit_screen_test.moc"
