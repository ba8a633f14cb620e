/*
 * Drives the character history screen inside a real navigator and reads the result from the widget
 * tree by object name. A test scripts the history answer on the fake backend, then calls
 * openScreen(), which stores a session, loads the sheet, builds router and navigator and pushes
 * the route; after that it polls until the expected controls are visible. The history answer has
 * to be scripted before openScreen(), since the screen asks for it on opening. The two table tests
 * for words and labels call CharacterHistoryFormat directly and open no screen.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "core/storage/live_query.h"
#include "core/sync/sync_queue.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_history/presentation/character_history_format.h"
#include "features/character_history/presentation/character_history_screen.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/character_fixture.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/user_input.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The 2 is the character that openScreen() loads and passes to the route; the three have to change
// together.
const QString historyPath = QStringLiteral("/characters/2/history");

Json change(const char* field, Json from, Json to)
{
    return Json{{"field", field}, {"from", std::move(from)}, {"to", std::move(to)}};
}

Json entry(int id, const char* type, Json payload, Json changes, const char* device = "Ноутбук")
{
    // Versions are derived from the id so that the newest entry ends at the fixture's version: 13
    // goes from 6 to 7, and 9 from 2 to 3. A null device becomes JSON null, which makes the card
    // fall back to the client id.
    return Json{{"id", id},
                {"type", type},
                {"command_id", std::string("c-") + std::to_string(id)},
                {"payload", std::move(payload)},
                {"changes", std::move(changes)},
                {"version_before", id - 7},
                {"version_after", id - 6},
                {"client_id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                {"device_name", device ? Json(device) : Json(nullptr)},
                {"occurred_at", "2026-12-01T18:30:00Z"}};
}

// Newest first. The character (fixture: 22 of 30 hit points, version 7) was hurt last (13), had
// its staff taken up before (12), rested (11) and was hurt before that (10, overtaken by the rest
// and by 13), and was renamed at first (9).
Json history()
{
    // change() fills only field, from and to; an equipment change also names its item, so those
    // keys are added here.
    Json staff = change("equipped", false, true);
    staff["source"] = "base";
    staff["item_id"] = 3;
    staff["name"] = "Боевой посох";
    // The meta block says page 1 of 1, which is why no button for loading more is expected. Entry
    // 12 is the one without a device name.
    return Json{{"data", Json::array({
                             entry(13, "update_gameplay", {{"field", "current_hp"}, {"value", 22}},
                                   Json::array({change("current_hp", 26, 22)})),
                             entry(12, "toggle_equipment", {{"source", "base"}, {"item_id", 3}, {"confirm", false}},
                                   Json::array({staff}), nullptr),
                             entry(11, "rest", {{"type", "long"}},
                                   Json::array({change("current_hp", 10, 30), change("temp_hp", 2, 0)})),
                             entry(10, "update_gameplay", {{"field", "current_hp"}, {"value", 10}},
                                   Json::array({change("current_hp", 14, 10)})),
                             entry(9, "freeform", {{"name", "Элара Звёздный Свет"}},
                                   Json::array({change("name", "Элара", "Элара Звёздный Свет")})),
                         })},
                {"meta", {{"current_page", 1}, {"per_page", 50}, {"total", 5}, {"last_page", 1}}}};
}

// An answer that names no command at all: it is neither accepted, rejected nor in conflict. A
// pushed command therefore stays in the queue, which undoAsksFirst() counts on.
Json emptyPush()
{
    return Json{{"accepted", Json::array()}, {"rejected", Json::array()}, {"conflicts", Json::array()}};
}

} // namespace

// The history screen on a real navigator, its history and character read from a fake backend and
// its queue in a real database.
class CharacterHistoryScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Holds the scope's files. cleanup() leaves it alone, so it is replaced by the next init() or
    // destroyed with the test object, in both cases after the scope has gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;
    // Kept so that tests can read the shown character, and so that the sheet stays alive: the
    // provider shares one controller for as long as somebody holds it.
    std::shared_ptr<CharacterSheetController> m_sheet;

    // Takes the test from scripted answers to a pushed history route. The history may still be
    // loading when this returns, so callers poll for what they need. The result is null if the
    // current page is not the history screen.
    CharacterHistoryScreen* openScreen()
    {
        // Built here and not in init(), so the table tests on wording never open a scope.
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_sheet = m_scope->characterSheetProvider(2);
        runDetached(m_sheet->load());
        // QTRY_VERIFY returns without a value on failure, which this function's pointer result
        // does not allow; the void lambda takes that return. After a failure the function
        // therefore still runs on, with the test already marked as failed.
        [this] { QTRY_VERIFY(m_sheet->character() != nullptr); }();
        m_router = std::make_unique<AppRouter>(*m_scope);
        // The lambda keeps a plain pointer to the router, so the router has to outlive the
        // navigator.
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->resize(1280, 720);
        // An empty page below the history, so that popping the route leaves the navigator with
        // something to show.
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        runDetached(m_navigator->pushNamed(AppRoutes::characterHistory, QVariant::fromValue(2)));
        // Gives the detached push a turn of the event loop before the current route is read.
        QCoreApplication::processEvents();
        return qobject_cast<CharacterHistoryScreen*>(m_navigator->currentRoute()->page());
    }

    // Finds a widget whether or not it is shown. It suits parts that exist but are hidden, such as
    // the queued section of an empty queue.
    template <typename T> T* find(const QString& name) const { return m_navigator->findChild<T*>(name); }

    // A control of the screen that is shown (rows are rebuilt, and the old ones linger hidden
    // until they are deleted).
    template <typename T> T* visible(const QString& name) const
    {
        // isVisible() also needs every ancestor to be shown, so this works only after the
        // navigator's show(). A null result means "not on screen", which is what the tests for
        // absent buttons check.
        for (T* widget : m_navigator->findChildren<T*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // Has to be called before the click that opens the dialog. `title` is written when the dialog
    // appears, so the string must live until then.
    void answerNextDialog(bool confirm, QString* title = nullptr)
    {
        m_navigator->setModalResponder([confirm, title](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            // This QVERIFY leaves the lambda, not the test, so on a failure the dialog is left
            // unanswered and the title stays empty.
            QVERIFY(dialog);
            if (title) {
                *title = dialog->accessibleName();
            }
            // Both arms are cast to QWidget because the conditional needs one common pointer type.
            QTest::mouseClick(confirm ? static_cast<QWidget*>(dialog->confirmButton())
                                      : static_cast<QWidget*>(dialog->cancelButton()),
                              Qt::LeftButton);
        });
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        // Only the sheet and the push are scripted here; the history differs from test to test and
        // is left to each of them.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters/2"), FakeResponse::json(fixture::answer()));
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/sync/push"), FakeResponse::json(emptyPush()));
    }

    void cleanup()
    {
        // Users go before what they use: the navigator calls into the router, the router refers to
        // the scope, and the sheet came from the scope. The backend goes last, when nothing is
        // left to send requests.
        m_navigator.reset();
        m_router.reset();
        m_sheet.reset();
        m_scope.reset();
        m_backend.reset();
    }

    // A change can give several lines, one for each part that differs, or a single one for a plain
    // value.
    void changeWords_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QStringList>("lines");
        const auto row = [](const char* name, const char* change, QStringList lines) {
            QTest::addRow("%s", name) << QByteArray(change) << lines;
        };
        row("hit points", R"({"field":"current_hp","from":26,"to":20})", {QStringLiteral("Хиты: 26 → 20")});
        row("temporary hit points", R"({"field":"temp_hp","from":0,"to":5})",
            {QStringLiteral("Временные хиты: 0 → 5")});
        // The lines follow the spell level and not the order of `to`, which lists 2 before 1.
        // Level 10 has no old count, reads as 0 and stays 0, so it gets no line.
        row("slots, level by level", R"({"field":"used_spell_slots","from":{"1":1,"2":0},"to":{"2":1,"1":2,"10":0}})",
            {QStringLiteral("Потрачено ячеек ур. 1: 1 → 2"), QStringLiteral("Потрачено ячеек ур. 2: 0 → 1")});
        // A level missing from `to` reads as 0, so clearing the map shows as 2 → 0.
        row("slots cleared", R"({"field":"used_spell_slots","from":{"1":2},"to":{}})",
            {QStringLiteral("Потрачено ячеек ур. 1: 2 → 0")});
        // Failures stay at 2 and are left out; only the successes moved.
        row("death saves",
            R"({"field":"death_saves","from":{"successes":0,"failures":2},"to":{"successes":1,"failures":2}})",
            {QStringLiteral("Успехи спасбросков от смерти: 0 → 1")});
        row("item put on",
            R"({"field":"equipped","source":"base","item_id":3,"name":"Боевой посох","from":false,"to":true})",
            {QStringLiteral("Боевой посох: экипировано")});
        // Without a name the item is shown by its source and id, custom:4.
        row("unnamed item taken off", R"({"field":"equipped","source":"custom","item_id":4,"from":true,"to":false})",
            {QStringLiteral("Предмет custom:4: снято")});
        row("items gained", R"({"field":"item_count","name":"Стрелы","from":0,"to":20})",
            {QStringLiteral("Стрелы: 0 → 20 шт.")});
        // Strength is 16 on both sides and gets no line.
        row("abilities", R"({"field":"abilities","from":{"STR":16,"CON":16},"to":{"STR":16,"CON":18}})",
            {QStringLiteral("Телосложение: 16 → 18")});
        row("a text", R"({"field":"name","from":"Торин","to":"Торин Второй"})",
            {QStringLiteral("Имя: Торин → Торин Второй")});
        // A null old value is shown as a dash, not as empty text.
        row("a text that appeared", R"({"field":"background","from":null,"to":"Сирота"})",
            {QStringLiteral("Предыстория: — → Сирота")});
        // Lists of objects are not spelled out; the line only says that they changed.
        row("a list", R"({"field":"classes","from":[{"class_id":8,"level":3}],"to":[{"class_id":8,"level":4}]})",
            {QStringLiteral("Классы: изменено")});
        // A field without a translation keeps its raw name, so a new server field still shows
        // something.
        row("an unknown field", R"({"field":"luck","from":1,"to":2})", {QStringLiteral("luck: 1 → 2")});
    }
    void changeWords()
    {
        QFETCH(QByteArray, change);
        QFETCH(QStringList, lines);
        const std::optional<CharacterHistoryChange> parsed =
            CharacterHistoryChange::fromJson(Json::parse(change.toStdString()));
        QVERIFY(parsed.has_value());
        QCOMPARE(CharacterHistoryFormat::changeLines(*parsed), lines);
    }

    // The type alone does not decide the label: a gameplay change is named by its payload's field,
    // a rest by its payload's type, and a level-up takes the level from the payload. An unknown
    // type is shown as it came.
    void typeLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("label");
        QTest::addRow("hit points") << "update_gameplay" << QByteArray(R"({"field":"current_hp"})") << "Хиты";
        QTest::addRow("long rest") << "rest" << QByteArray(R"({"type":"long"})") << "Долгий отдых";
        QTest::addRow("short rest") << "rest" << QByteArray(R"({"type":"short"})") << "Короткий отдых";
        QTest::addRow("equipment") << "toggle_equipment" << QByteArray("{}") << "Экипировка";
        QTest::addRow("edit") << "freeform" << QByteArray("{}") << "Редактирование персонажа";
        QTest::addRow("level-up") << "level_up" << QByteArray(R"({"level":4})") << "Повышение уровня до 4";
        QTest::addRow("unknown") << "polymorph" << QByteArray("{}") << "polymorph";
    }
    void typeLabels()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, payload);
        QFETCH(QString, label);
        QCOMPARE(CharacterHistoryFormat::typeLabel(type, Json::parse(payload.toStdString())), label);
    }

    // Each entry with its kind, time, device and what changed; "Отменить" only on the last change
    // of each thing whose inverse is plain.
    void entriesAndWhereUndoIsOffered()
    {
        m_backend->on(QStringLiteral("GET"), historyPath, FakeResponse::json(history()));
        openScreen();
        // The answer arrives through the event loop, so the first card is waited for. The entries
        // came in one answer, and the checks after it need no waiting.
        QTRY_VERIFY(visible<EHCard>(QStringLiteral("historyEntry_13")) != nullptr);

        EHCard* hurt = visible<EHCard>(QStringLiteral("historyEntry_13"));
        QCOMPARE(hurt->title(), QStringLiteral("Хиты"));
        // The expected time starts from the same UTC instant and goes through the local zone, so
        // the test holds on a machine in any time zone.
        const QString when = QDateTime(QDate(2026, 12, 1), QTime(18, 30), Qt::UTC)
                                 .toLocalTime()
                                 .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        QCOMPARE(hurt->subtitle(), when + QStringLiteral(" · Устройство: Ноутбук"));
        auto* hurtBody = qobject_cast<EHText*>(hurt->body());
        QVERIFY(hurtBody);
        QCOMPARE(hurtBody->text(), QStringLiteral("Хиты: 26 → 22\nВерсия 6 → 7"));
        EHCard* staff = visible<EHCard>(QStringLiteral("historyEntry_12"));
        // Entry 12 has no device name, so the first eight characters of the client id are shown.
        QCOMPARE(staff->subtitle(), when + QStringLiteral(" · Устройство: 0f8fad5b"));
        QCOMPARE(visible<EHCard>(QStringLiteral("historyEntry_11"))->title(), QStringLiteral("Долгий отдых"));

        // The latest hit-point change and the latest equipment change, each with a plain inverse.
        for (const int id : {13, 12}) {
            EHButton* undo = visible<EHButton>(QStringLiteral("historyUndo_%1").arg(id));
            QVERIFY2(undo != nullptr, qPrintable(QString::number(id)));
            QVERIFY(undo->hasAction());
            // The button must be reachable with the keyboard.
            QVERIFY(undo->focusPolicy() & Qt::TabFocus);
            QVERIFY(undo->accessibleName().startsWith(QStringLiteral("Отменить")));
        }
        // 11 is a rest and 9 a freeform edit, which have no inverse whatever their position; 10
        // has one but is no longer the latest hit-point change.
        for (const int id : {11, 10, 9}) {
            QVERIFY2(visible<EHButton>(QStringLiteral("historyUndo_%1").arg(id)) == nullptr,
                     qPrintable(QString::number(id)));
        }
        // The section exists even when nothing is queued, so it is looked up with find() and
        // checked to be hidden.
        QVERIFY(!find<QWidget>(QStringLiteral("historyQueued"))->isVisible());
        QVERIFY(visible<EHButton>(QStringLiteral("historyLoadMore")) == nullptr);
    }

    void loadingThenFailureThenRetry()
    {
        // The list is answered one item per request: first the failure, then the history. The 400
        // ms delay keeps the progress indicator up long enough for the polling below to see it.
        m_backend->on(
            QStringLiteral("GET"), historyPath,
            QList<FakeResponse>{
                FakeResponse::json(Json{{"message", "Сервер занят."}}, 503).after(std::chrono::milliseconds(400)),
                FakeResponse::json(history())});
        openScreen();
        QTRY_VERIFY(visible<EHProgressIndicator>(QStringLiteral("historyLoading")) != nullptr);
        QTRY_VERIFY(visible<EHText>(QStringLiteral("historyError")) != nullptr);
        // Either the status or the server's message is enough; the rest of the error's wording is
        // left open.
        QVERIFY(visible<EHText>(QStringLiteral("historyError"))->text().contains(QStringLiteral("503")) ||
                visible<EHText>(QStringLiteral("historyError"))->text().contains(QStringLiteral("Сервер занят.")));
        EHButton* retry = visible<EHButton>(QStringLiteral("historyRetry"));
        QVERIFY(retry);
        QCOMPARE(retry->label(), QStringLiteral("Повторить"));
        QVERIFY(testsupport::clickAsUser(retry));
        QTRY_VERIFY(visible<EHCard>(QStringLiteral("historyEntry_13")) != nullptr);
        QVERIFY(visible<EHText>(QStringLiteral("historyError")) == nullptr);
        // One request on opening and one for the click: a failure is not retried without the user.
        QCOMPARE(m_backend->requestsTo(QStringLiteral("GET"), historyPath).size(), 2);
    }

    void emptyHistory()
    {
        // The meta block has no per_page here, so the page must be readable without it.
        m_backend->on(QStringLiteral("GET"), historyPath,
                      FakeResponse::json(Json{{"data", Json::array()},
                                              {"meta", {{"current_page", 1}, {"total", 0}, {"last_page", 1}}}}));
        openScreen();
        QTRY_VERIFY(visible<EHText>(QStringLiteral("historyEmpty")) != nullptr);
        QCOMPARE(visible<EHText>(QStringLiteral("historyEmpty"))->text(), QStringLiteral("Изменений пока нет."));
    }

    // Offline the server part fails, and what waits in the queue still shows, newest on top, in
    // the queue sheet's words. A queued change overtakes what it will change.
    void queuedCommandsShowWhenTheServerIsUnreachable()
    {
        // Only the history request is dropped. The sheet's own request is still answered, which
        // openScreen() needs in order to get past its wait.
        m_backend->on(QStringLiteral("GET"), historyPath, FakeResponse::drop());
        CharacterHistoryScreen* screen = openScreen();
        QVERIFY(screen);
        SyncQueue& queue = m_scope->syncQueueProvider();
        const Json hurt{{"field", "current_hp"}, {"value", 5}};
        // 7 is the base version and 2 the character, the same as in the loaded fixture.
        testsupport::await(queue.enqueue(hurt, 7, 2, SyncCommandType::updateGameplay));
        const Json rest{{"type", "short"}};
        testsupport::await(queue.enqueue(rest, 7, 2, SyncCommandType::rest));
        const Json elsewhere{{"type", "long"}};
        // Belongs to character 9 and must stay out of this screen: three commands are queued, two
        // rows are expected.
        testsupport::await(queue.enqueue(elsewhere, 3, 9, SyncCommandType::rest));

        QTRY_VERIFY(visible<EHText>(QStringLiteral("historyError")) != nullptr);
        QTRY_COMPARE(screen->findChildren<EHCard*>(QStringLiteral("historyQueuedRow")).size(), 2);
        QTRY_VERIFY(find<QWidget>(QStringLiteral("historyQueued"))->isVisible());
        // Evaluated anew on each poll, so it follows rows that are rebuilt in between.
        const auto shownRows = [&] {
            QList<EHCard*> shown;
            for (EHCard* row : screen->findChildren<EHCard*>(QStringLiteral("historyQueuedRow"))) {
                if (row->isVisible()) {
                    shown.append(row);
                }
            }
            return shown;
        };
        // Rows of an earlier build may still be waiting for deletion while the new ones appear.
        QTRY_COMPARE(shownRows().size(), 2);
        QList<EHCard*> rows = shownRows();
        // findChildren() says nothing about the place on screen, so the rows are ordered by their
        // y position. The rest was queued last and comes first.
        std::sort(rows.begin(), rows.end(), [](EHCard* a, EHCard* b) { return a->y() < b->y(); });
        QCOMPARE(rows[0]->title(), QStringLiteral("Короткий отдых"));
        QCOMPARE(rows[1]->title(), QStringLiteral("Хиты"));
        // enqueue() alone pushes nothing, so no attempt has been counted yet.
        QCOMPARE(rows[1]->subtitle(), QStringLiteral("Ожидает отправки · попыток: 0"));
        // A queued command knows its new value but no old one, so nothing stands before the arrow.
        QVERIFY(qobject_cast<EHText*>(rows[1]->body())->text().startsWith(QStringLiteral("Хиты: → 5")));

        // The server answers again: the hurt and the rest queued here overtake the last hit-point
        // change; the staff stays undoable.
        m_backend->on(QStringLiteral("GET"), historyPath, FakeResponse::json(history()));
        QVERIFY(testsupport::clickAsUser(visible<EHButton>(QStringLiteral("historyRetry"))));
        // The button of 12 is the sign that the server's entries have arrived. Checking for a
        // missing button on 13 before that would pass for the wrong reason.
        QTRY_VERIFY(visible<EHButton>(QStringLiteral("historyUndo_12")) != nullptr);
        QVERIFY(visible<EHCard>(QStringLiteral("historyEntry_13")) != nullptr);
        QVERIFY(visible<EHButton>(QStringLiteral("historyUndo_13")) == nullptr);
    }

    void undoAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addRow("confirmed") << true;
        QTest::addRow("cancelled") << false;
    }
    void undoAsksFirst()
    {
        QFETCH(bool, confirm);
        m_backend->on(QStringLiteral("GET"), historyPath, FakeResponse::json(history()));
        openScreen();
        QTRY_VERIFY(visible<EHButton>(QStringLiteral("historyUndo_13")) != nullptr);
        QString title;
        // Installed before the click, because the dialog is answered from the responder as soon as
        // it appears.
        answerNextDialog(confirm, &title);
        QVERIFY(testsupport::clickAsUser(visible<EHButton>(QStringLiteral("historyUndo_13"))));
        // The title is filled in by the responder, so a non-empty one shows that the dialog came
        // up and was answered.
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, QStringLiteral("Отменить изменение?"));

        if (!confirm) {
            // That nothing is sent cannot be polled for, so the test gives a push 200 ms to turn
            // up before it checks that there is none.
            QTest::qWait(200);
            QVERIFY(m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/sync/push")).isEmpty());
            QCOMPARE(m_sheet->character()->currentHp, qint64(22));
            QVERIFY(visible<EHButton>(QStringLiteral("historyUndo_13")) != nullptr);
            return;
        }
        // The inverse goes through the queue with the character's version as its base; the sheet
        // shows the old value at once and the history is read again.
        QTRY_COMPARE(m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/sync/push")).size(), 1);
        const RecordedRequest push = m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/sync/push"))[0];
        QVERIFY(push.json.has_value());
        // A reference into `push`, which is a local copy of the recorded request and outlives it.
        const Json& command = (*push.json)["commands"][0];
        QCOMPARE(command["type"].get<std::string>(), std::string("update_gameplay"));
        QCOMPARE(command["target_id"].get<int>(), 2);
        QCOMPARE(command["base_version"].get<int>(), 7);
        // 26 is the old value from entry 13; the payload of that entry held the new one, 22.
        QCOMPARE(command["payload"].dump(), Json({{"field", "current_hp"}, {"value", 26}}).dump());
        QCOMPARE(m_sheet->character()->currentHp, qint64(26));
        // The first request came from opening the screen, the second follows the undo.
        QTRY_COMPARE(m_backend->requestsTo(QStringLiteral("GET"), historyPath).size(), 2);
        // Not accepted yet: it waits in the queue, and the change it takes back is no longer offered.
        QTRY_VERIFY(visible<EHCard>(QStringLiteral("historyQueuedRow")) != nullptr);
        // Waiting for the button of 12 makes sure the rebuilt list is on screen before 13 is
        // checked for a missing one.
        QTRY_VERIFY(visible<EHButton>(QStringLiteral("historyUndo_12")) != nullptr);
        QVERIFY(visible<EHButton>(QStringLiteral("historyUndo_13")) == nullptr);
    }

    // The sheet's actions menu opens the history of its character.
    void reachedFromTheSheetMenu()
    {
        m_backend->on(QStringLiteral("GET"), historyPath, FakeResponse::json(history()));
        // Used for its set-up of session, sheet and navigator; the history page is popped again so
        // that the way through the menu starts without it.
        openScreen();
        m_navigator->pop();
        runDetached(m_navigator->pushNamed(AppRoutes::characterSheet, QVariant::fromValue(2)));
        QAction* action = nullptr;
        // The assignment sits inside the condition so that each poll looks again and the pointer
        // found last is kept.
        QTRY_VERIFY((action = find<QAction>(QStringLiteral("characterHistoryAction"))) != nullptr);
        QCOMPARE(action->text(), QStringLiteral("История изменений"));
        action->trigger();
        QTRY_VERIFY(qobject_cast<CharacterHistoryScreen*>(m_navigator->currentRoute()->page()) != nullptr);
        QCOMPARE(qobject_cast<CharacterHistoryScreen*>(m_navigator->currentRoute()->page())->characterId(), qint64(2));
    }
};

// Widgets need a full QApplication, unlike the tests of the rules alone.
QTEST_MAIN(CharacterHistoryScreenTest)
#include "character_history_screen_test.moc"
