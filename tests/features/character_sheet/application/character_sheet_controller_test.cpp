/*
 * Runs one action on the character sheet and then compares what it left behind: the character on
 * show, the rows of the pending command table, the requests the backend recorded and the log
 * lines. Expected characters start from loaded() and get a small Change, so a field that moves
 * without being named fails the comparison. m_verdict steers what the push handler answers and can
 * be switched in mid-test. openSheet() is for cases where a push can be answered;
 * openSheetOffline() loads first and then removes the backend, so the local guess stays on show.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/character_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>

namespace {

// The request paths in the tests spell this id out, so both have to change together.
constexpr qint64 characterId = 2;

// What the fake server does with each pushed command.
enum class PushVerdict { accept, conflict, acceptOtherCharacter, unavailable };

// Payloads are stored as text in the queue, so expected ones are compared as text too, including
// key order and the form of numbers.
QString dumped(const Json& json)
{
    return QString::fromStdString(json.dump());
}

// A change of the loaded character that an action is expected to show.
using Change = std::function<void(CharacterDetail&)>;

} // namespace

// Lets a test table carry the expected change as a function, next to the input that causes it.
Q_DECLARE_METATYPE(Change)

// The sheet controller as the composition root builds it: a real sync queue over a real SQLite
// file, and real HTTP against the fake backend. Covers loading, every optimistic rule, the queued
// commands, the rollback of a command that cannot be queued and the reload after an accepted push.
class CharacterSheetControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // The scope's database lives in this folder, so it has to outlast m_scope; cleanup() closes
    // the scope first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    // Shared because the push handler keeps its own reference, and atomic because a test may store
    // a new verdict while the handler reads it.
    std::shared_ptr<std::atomic<PushVerdict>> m_verdict;

    // The provider starts the load by itself; this waits for it to end. The sheet returned may
    // hold data or an error, and callers check which when it matters.
    std::shared_ptr<CharacterSheetController> openSheet()
    {
        std::shared_ptr<CharacterSheetController> sheet = m_scope->characterSheetProvider(characterId);
        // The macro returns without a value on failure, which only a void function allows, hence
        // the lambda.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!sheet->state().isLoading(), 10000); }();
        return sheet;
    }

    // The sheet loaded online, then the backend goes away: pushes fail from here on.
    std::shared_ptr<CharacterSheetController> openSheetOffline()
    {
        // The order matters: without the backend the first load would end in the error state, and
        // actions on a sheet without a character do nothing.
        auto sheet = openSheet();
        m_backend.reset();
        return sheet;
    }

    QList<PendingSyncCommand> rows()
    {
        using Commands = PendingSyncCommandsTable;
        // Oldest first. The insertion order settles rows with the same time, so queued[0] is
        // reliably the command made first.
        return testsupport::await(m_scope->appDatabaseProvider().select<Commands>(
            {}, {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()}));
    }

    QStringList sheetLog(AppLogKind kind)
    {
        // Narrowed to the sheet's own messages, so tests can compare whole lists without lines
        // from the queue or other parts getting in.
        return testsupport::logMessages(m_scope->appLogControllerProvider(), kind, QStringLiteral("sheet."));
    }

    // Parsed anew on each call, so a test may change its copy freely.
    static CharacterDetail loaded() { return CharacterDetail::fromJson(fixture::character()); }

    // The server's answer to a push: every command accepted (one version up), in conflict, or
    // accepted for a character other than the one sent.
    void scriptPush()
    {
        // The handler captures this copy and not the test object, so it depends on nothing but the
        // verdict.
        auto verdict = m_verdict;
        m_backend->on(
            "POST", "/sync/push", FakeHandler([verdict](const RecordedRequest& request) {
                // Refuses the whole request with a 503, so no command in it gets an outcome of its
                // own.
                if (verdict->load() == PushVerdict::unavailable) {
                    return FakeResponse::json(Json{{"message", "maintenance"}}, 503);
                }
                Json answer{{"accepted", Json::array()}, {"rejected", Json::array()}, {"conflicts", Json::array()}};
                for (const Json& command : request.json->at("commands")) {
                    // New versions are derived from what was sent: base version 7 is accepted as
                    // 8, while a conflict reports the server at 12.
                    const qint64 base = command.at("base_version").get<qint64>();
                    switch (verdict->load()) {
                    case PushVerdict::accept:
                        answer["accepted"].push_back({{"command_id", command.at("command_id")},
                                                      {"target_id", command.at("target_id")},
                                                      {"new_version", base + 1}});
                        break;
                    case PushVerdict::acceptOtherCharacter:
                        // The command id is the real one but the target is 99, so the queue can
                        // settle the command while nothing is said about character 2.
                        answer["accepted"].push_back(
                            {{"command_id", command.at("command_id")}, {"target_id", 99}, {"new_version", base + 1}});
                        break;
                    // Needed to cover the enum; such a request is normally answered above, before
                    // the loop.
                    case PushVerdict::unavailable:
                        break;
                    case PushVerdict::conflict:
                        answer["conflicts"].push_back({{"command_id", command.at("command_id")},
                                                       {"reason", "VERSION_CONFLICT"},
                                                       {"server_version", base + 5}});
                        break;
                    }
                }
                return FakeResponse::json(answer);
            }));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The backend and the folder come first because the scope's configuration needs the
        // address of one and the path of the other.
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("1"),
                                                   QStringLiteral("Игрок"), QStringLiteral("a@b.c")}));
        // Each test starts with a server that accepts, and switches the verdict itself if it needs
        // something else.
        m_verdict = std::make_shared<std::atomic<PushVerdict>>(PushVerdict::accept);
        m_backend->on("GET", "/characters/2", FakeResponse::json(fixture::answer()));
        scriptPush();
    }
    void cleanup()
    {
        // The scope goes first, so the database is closed before its folder is removed and no
        // request is left to a missing backend.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void theProviderSharesOneSheetPerCharacterAndLoadsIt()
    {
        std::shared_ptr<CharacterSheetController> first = m_scope->characterSheetProvider(characterId);
        // No event has been processed since the call, so the load has been started by the provider
        // but cannot have finished.
        QVERIFY(first->state().isLoading());
        std::shared_ptr<CharacterSheetController> second = m_scope->characterSheetProvider(characterId);
        QCOMPARE(first.get(), second.get());
        QTRY_VERIFY_WITH_TIMEOUT(first->state().hasData(), 10000);
        QCOMPARE(*first->character(), loaded());
        // Two callers shared one controller, and so one request.
        QCOMPARE(m_backend->requestsTo("GET", "/characters/2").size(), 1);

        // The answer is the same fixture; the check is about separate controllers and the id each
        // was asked for.
        m_backend->on("GET", "/characters/3", FakeResponse::json(fixture::answer()));
        const std::shared_ptr<CharacterSheetController> other = m_scope->characterSheetProvider(3);
        QVERIFY(other.get() != first.get());
        QCOMPARE(other->characterId(), qint64(3));

        // Released with its last handle: the next request builds and loads a fresh one.
        QPointer<CharacterSheetController> watched(first.get());
        // Both handles have to go before the controller is destroyed. The QPointer turns null by
        // itself when that happens, and the wait allows for a deletion that comes a little later.
        first.reset();
        second.reset();
        QTRY_VERIFY(!watched);
        const auto again = openSheet();
        QVERIFY(again->state().hasData());
        // One request for the first controller, one for the fresh one: a released sheet is not
        // kept for reuse.
        QCOMPARE(m_backend->requestsTo("GET", "/characters/2").size(), 2);
    }

    void loadLogsBeginAndSuccess()
    {
        const auto sheet = openSheet();
        QVERIFY(sheet->state().hasData());
        // Comparing the whole list also shows that a load writes these two lines and no others of
        // this kind.
        QCOMPARE(sheetLog(AppLogKind::system),
                 (QStringList{QStringLiteral("sheet.load begin id=2"),
                              QStringLiteral("sheet.load success Элара Звёздный Свет lvl=5")}));
    }

    void aFailedLoadIsTheErrorStateAndRefreshRetries()
    {
        // Answered one item per request: the first load gets the 500, the refresh gets the
        // character.
        m_backend->on("GET", "/characters/2",
                      QList<FakeResponse>{FakeResponse::json(Json{{"message", "boom"}}, 500),
                                          FakeResponse::json(fixture::answer())});
        const auto sheet = openSheet();
        QVERIFY(sheet->state().hasError());
        QVERIFY(!sheet->character());
        const QStringList errors = sheetLog(AppLogKind::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("sheet.load failed ")), qPrintable(errors[0]));

        // Attached after the failed load, so it counts only the changes the refresh makes.
        QSignalSpy changes(sheet.get(), &StateNotifier::changed);
        testsupport::await(sheet->refresh());
        QVERIFY(changes.size() >= 2); // loading, then data
        QVERIFY(sheet->state().hasData());
        QCOMPARE(*sheet->character(), loaded());
    }

    void offlineWithoutSnapshotTheErrorNamesIt()
    {
        // Taken away before the first load, so there has never been an answer to keep as a
        // snapshot.
        m_backend.reset();
        const auto sheet = openSheet();
        QVERIFY(sheet->state().hasError());
        QCOMPARE(sheet->state().errorText(),
                 QStringLiteral("Bad state: Character is unavailable offline and has no cached snapshot."));
    }

    // While loading or in error there is no character: every action is a no-op and queues nothing.
    void actionsWithoutACharacterDoNothing_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addRow("loading") << true;
        QTest::addRow("error") << false;
    }
    void actionsWithoutACharacterDoNothing()
    {
        QFETCH(bool, loading);
        // Three seconds keep the sheet loading while the four actions run; the 500 puts it into
        // the error state instead.
        m_backend->on("GET", "/characters/2",
                      loading ? FakeResponse::json(fixture::answer()).after(std::chrono::seconds(3))
                              : FakeResponse::json(Json{{"message", "boom"}}, 500));
        std::shared_ptr<CharacterSheetController> sheet = m_scope->characterSheetProvider(characterId);
        if (!loading) {
            QTRY_VERIFY_WITH_TIMEOUT(sheet->state().hasError(), 10000);
        }
        QCOMPARE(sheet->state().isLoading(), loading);
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(1)));
        testsupport::await(sheet->rest(QStringLiteral("long")));
        testsupport::await(sheet->toggleEquipment(3, QStringLiteral("base")));
        // A freeform edit does not go through the queue but straight to the server, so its request
        // is checked separately below.
        testsupport::await(sheet->updateFreeform(Json{{"name", "x"}}));
        QCOMPARE(sheet->state().isLoading(), loading);
        QVERIFY(rows().isEmpty());
        QVERIFY(m_backend->requestsTo("POST", "/sync/push").isEmpty());
        QVERIFY(m_backend->requestsTo("PUT", "/characters/2/freeform").isEmpty());
        // Actions log their start under this kind, so an empty list shows that they returned
        // before that point.
        QVERIFY(sheetLog(AppLogKind::auth).isEmpty());
    }

    // `value` is JSON text that is sent as it stands, and `expect` is what the sheet shows for it.
    // The two may differ: clamping applies to the display, not to the queued command.
    void gameplayChangesShowAtOnceAndWaitInTheQueue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<Change>("expect");
        QTest::addRow("hit points") << "current_hp"
                                    << "12" << Change([](CharacterDetail& c) { c.currentHp = 12; });
        // The fixture's maximum is 30, so 50 is shown as 30.
        QTest::addRow("hit points above the maximum") << "current_hp"
                                                      << "50" << Change([](CharacterDetail& c) { c.currentHp = 30; });
        QTest::addRow("hit points below zero") << "current_hp"
                                               << "-5" << Change([](CharacterDetail& c) { c.currentHp = 0; });
        // Text that holds a number is read as that number, but it is queued as the text it was.
        QTest::addRow("hit points as text") << "current_hp"
                                            << R"("7")" << Change([](CharacterDetail& c) { c.currentHp = 7; });
        QTest::addRow("temporary hit points") << "temp_hp"
                                              << "9" << Change([](CharacterDetail& c) { c.tempHp = 9; });
        QTest::addRow("temporary hit points below zero") << "temp_hp"
                                                         << "-1" << Change([](CharacterDetail& c) { c.tempHp = 0; });
        // The cap is 2^32 = 4294967296; 99999999999 lies above it and is cut to exactly that.
        QTest::addRow("temporary hit points past 2^32")
            << "temp_hp"
            << "99999999999" << Change([](CharacterDetail& c) { c.tempHp = 4294967296; });
        // Used slots are kept in two places, the map as sent and the count in each row, and both
        // have to follow.
        QTest::addRow("used slots") << "used_spell_slots"
                                    << R"({"1": 3, "2": 1})" << Change([](CharacterDetail& c) {
                                           c.usedSpellSlots = {{QStringLiteral("1"), 3}, {QStringLiteral("2"), 1}};
                                           c.spellSlotRows[QStringLiteral("1")].used = 3;
                                           c.spellSlotRows[QStringLiteral("2")].used = 1;
                                       });
        // The map keeps the 9 as sent, while row 1 has four slots and shows 4. Level 2 is missing
        // from the value and its row falls to 0; level 3 is kept in the map, but no row is made
        // for it.
        QTest::addRow("used slots: a missing level reads 0, extra levels get no row, counts clamp")
            << "used_spell_slots"
            << R"({"1": 9, "3": 1})" << Change([](CharacterDetail& c) {
                   c.usedSpellSlots = {{QStringLiteral("1"), 9}, {QStringLiteral("3"), 1}};
                   c.spellSlotRows[QStringLiteral("1")].used = 4;
                   c.spellSlotRows[QStringLiteral("2")].used = 0;
               });
        // The same split at the lower end: the map keeps -2 and the row shows 0. The text "2"
        // counts as 2 in both.
        QTest::addRow("used slots below zero")
            << "used_spell_slots"
            << R"({"1": -2, "2": "2"})" << Change([](CharacterDetail& c) {
                   c.usedSpellSlots = {{QStringLiteral("1"), -2}, {QStringLiteral("2"), 2}};
                   c.spellSlotRows[QStringLiteral("1")].used = 0;
                   c.spellSlotRows[QStringLiteral("2")].used = 2;
               });
        // A list instead of an object leaves the sheet as it is. The command is still queued, as
        // the shared checks below demand.
        QTest::addRow("used slots of the wrong shape") << "used_spell_slots"
                                                       << "[1, 2]" << Change([](CharacterDetail&) {});
        QTest::addRow("death saves, not clamped")
            << "death_saves"
            << R"({"successes": 2, "failures": "7"})" << Change([](CharacterDetail& c) {
                   c.deathSaves = {2, 7};
               });
        QTest::addRow("death saves of the wrong shape") << "death_saves"
                                                        << "3" << Change([](CharacterDetail&) {});
        // The sheet has no local rule for this field, so nothing shows, but the command is still
        // queued.
        QTest::addRow("an unknown field") << "experience"
                                          << "500" << Change([](CharacterDetail&) {});
    }
    void gameplayChangesShowAtOnceAndWaitInTheQueue()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(Change, expect);
        const auto sheet = openSheetOffline();
        // Starts from the loaded fixture, so fields the row does not mention are expected to stay
        // as they were.
        CharacterDetail expected = loaded();
        expect(expected);

        const Json sent = Json::parse(value.toStdString());
        // The wait covers the push attempt as well, which is why the attempt count can be checked
        // right after it.
        testsupport::await(sheet->updateGameplay(field, sent));

        QVERIFY(sheet->state().hasData());
        QCOMPARE(*sheet->character(), expected);
        const QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].type, QStringLiteral("update_gameplay"));
        QCOMPARE(queued[0].targetId, characterId);
        // 7 is the version of the loaded fixture.
        QCOMPARE(queued[0].baseVersion, qint64(7));
        // Built from the value as sent: for the row that shows 30, the payload still says 50.
        Json payload{{"field", toStd(field)}, {"value", sent}};
        QCOMPARE(queued[0].payloadJson, dumped(payload));
        // The push was tried and failed; the command waits with its attempt counted.
        QCOMPARE(queued[0].status, QStringLiteral("pending"));
        QCOMPARE(queued[0].attemptCount, qint64(1));
        QCOMPARE(sheetLog(AppLogKind::auth), QStringList{QStringLiteral("sheet.updateGameplay id=2 field=") + field});
        // An unreachable server is no failure of the action, because the command is safely stored
        // and waits.
        QVERIFY(sheetLog(AppLogKind::error).isEmpty());
    }

    void quickSuccessiveActionsBuildOnEachOther()
    {
        const auto sheet = openSheetOffline();
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(5)));
        testsupport::await(
            sheet->updateGameplay(QStringLiteral("death_saves"), Json{{"successes", 1}, {"failures", 1}}));
        QCOMPARE(sheet->character()->currentHp, qint64(5));
        QCOMPARE(sheet->character()->deathSaves, (DeathSaves{1, 1}));
        // Made against the loaded version: the queue chains them.
        const QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued[0].baseVersion, qint64(7));
        // The first command is expected to raise the version from 7 to 8, so the second is based
        // on 8, although the sheet itself still shows 7.
        QCOMPARE(queued[1].baseVersion, qint64(8));
        QCOMPARE(sheet->character()->version, qint64(7));
    }

    // Only a long rest has a local rule. A short or unknown one leaves the sheet as it is and
    // leaves the outcome to the server, but it is queued all the same.
    void restsOffline_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("restores");
        QTest::addRow("long") << "long" << true;
        QTest::addRow("short") << "short" << false;
        QTest::addRow("unknown") << "nap" << false;
    }
    void restsOffline()
    {
        QFETCH(QString, type);
        QFETCH(bool, restores);
        const auto sheet = openSheetOffline();
        testsupport::await(sheet->rest(type));
        CharacterDetail expected = loaded();
        // Hit points go to the maximum of 30. Slots are cleared in the map and in the rows, while
        // the rows keep their totals of 4 and 3.
        if (restores) {
            expected.currentHp = 30;
            expected.tempHp = 0;
            expected.usedSpellSlots = {};
            expected.spellSlotRows = {{QStringLiteral("1"), {4, 0}}, {QStringLiteral("2"), {3, 0}}};
            expected.deathSaves = {0, 0};
        }
        QCOMPARE(*sheet->character(), expected);
        const QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].type, QStringLiteral("rest"));
        QCOMPARE(queued[0].payloadJson, dumped(Json{{"type", toStd(type)}}));
        QCOMPARE(sheetLog(AppLogKind::auth), QStringList{QStringLiteral("sheet.rest id=2 type=") + type});
    }

    void toggleEquipmentOffline_data()
    {
        QTest::addColumn<qint64>("itemId");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<Change>("expect");
        // Groups of the fixture: 0 weapons (staff 3 equipped, longsword 6), 1 armour (leather 20
        // equipped, chain shirt 21 "13 (средняя броня)", plate 22 "18"), 2 items (base 36, custom 3).
        QTest::addRow("armour swap takes the new armour class")
            << qint64(21) << "base" << false << Change([](CharacterDetail& c) {
                   // One toggle moves two entries, because only one armour is worn at a time. The
                   // 13 is read from the start of the chain shirt's text.
                   c.inventoryGroups[1].entries[0].equipped = false;
                   c.inventoryGroups[1].entries[1].equipped = true;
                   c.armor = 13;
               });
        // There is no armour to read a class from, so the old number stays until the server sends
        // a new one.
        QTest::addRow("unequipping armour keeps the armour class")
            << qint64(20) << "base" << false
            << Change([](CharacterDetail& c) { c.inventoryGroups[1].entries[0].equipped = false; });
        QTest::addRow("a weapon changes only itself")
            << qint64(3) << "base" << false
            << Change([](CharacterDetail& c) { c.inventoryGroups[0].entries[0].equipped = false; });
        // The longsword would raise a warning; `confirm` set to true lets it pass.
        QTest::addRow("a weapon outside the proficiencies, confirmed")
            << qint64(6) << "base" << true
            << Change([](CharacterDetail& c) { c.inventoryGroups[0].entries[1].equipped = true; });
        QTest::addRow("armour outside the proficiencies, confirmed")
            << qint64(22) << "base" << true << Change([](CharacterDetail& c) {
                   c.inventoryGroups[1].entries[0].equipped = false;
                   c.inventoryGroups[1].entries[2].equipped = true;
                   // The plate's text "18" is a bare number and gives 18 directly.
                   c.armor = 18;
               });
        // The sheet shows no change, yet the toggle is queued like the others.
        QTest::addRow("an item that cannot be equipped changes nothing")
            << qint64(3) << "custom" << false << Change([](CharacterDetail&) {});
    }
    void toggleEquipmentOffline()
    {
        QFETCH(qint64, itemId);
        QFETCH(QString, source);
        QFETCH(bool, confirm);
        QFETCH(Change, expect);
        const auto sheet = openSheetOffline();
        testsupport::await(sheet->toggleEquipment(itemId, source, confirm));
        CharacterDetail expected = loaded();
        expect(expected);
        QCOMPARE(*sheet->character(), expected);
        const QList<PendingSyncCommand> queued = rows();
        // A swap moves two items but is one command; the payload names just the item that was
        // toggled.
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].type, QStringLiteral("toggle_equipment"));
        // The confirmation travels with the command, so the server sees that the player agreed.
        QCOMPARE(queued[0].payloadJson,
                 dumped(Json{{"source", toStd(source)}, {"item_id", itemId}, {"confirm", confirm}}));
        QCOMPARE(sheetLog(AppLogKind::auth),
                 QStringList{QStringLiteral("sheet.toggleEquipment id=2 source=%1 item=%2 confirm=%3")
                                 .arg(source)
                                 .arg(itemId)
                                 .arg(confirm ? "true" : "false")});
    }

    void armourEquippedAgainAfterASwapShowsItsOwnClass()
    {
        // The first toggle puts the chain shirt on and takes the leather off; the second takes the
        // chain shirt off again.
        const auto sheet = openSheetOffline();
        testsupport::await(sheet->toggleEquipment(21, QStringLiteral("base")));
        testsupport::await(sheet->toggleEquipment(21, QStringLiteral("base")));
        // Unequipped: the armour class stays at 13 until the server answers.
        QCOMPARE(sheet->character()->armor, qint64(13));
        QVERIFY(!sheet->character()->inventoryGroups[1].entries[1].equipped);
        // Taking armour off does not bring back what it replaced: the leather stays off after both
        // toggles.
        QVERIFY(!sheet->character()->inventoryGroups[1].entries[0].equipped);
    }

    void equipmentNeedingConfirmationFailsAndQueuesNothing_data()
    {
        QTest::addColumn<qint64>("itemId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("missing");
        QTest::addRow("weapon") << qint64(6) << QStringLiteral("Длинный меч") << QStringLiteral("оружие без владения");
        QTest::addRow("armour") << qint64(22) << QStringLiteral("Латы") << QStringLiteral("броня без владения");
    }
    void equipmentNeedingConfirmationFailsAndQueuesNothing()
    {
        QFETCH(qint64, itemId);
        QFETCH(QString, name);
        QFETCH(QString, missing);
        // Opened online, so an empty list of pushes below means that nothing was sent, not that
        // sending failed.
        const auto sheet = openSheet();
        // Caught by hand because the test looks into the exception. QFAIL records the failure and
        // returns, it does not throw, so the handler below never sees it.
        try {
            testsupport::await(sheet->toggleEquipment(itemId, QStringLiteral("base")));
            QFAIL("equipping without the proficiency must ask first");
        } catch (const EquipmentWarningException& warning) {
            QCOMPARE(warning.warning(), (EquipmentWarning{name, missing}));
            QCOMPARE(warning.text(), name + QStringLiteral(": ") + missing);
        }
        // The warning comes before anything is shown or queued, so there is nothing to roll back.
        QCOMPARE(*sheet->character(), loaded());
        QVERIFY(rows().isEmpty());
        QVERIFY(m_backend->requestsTo("POST", "/sync/push").isEmpty());
    }

    // A warning needs three things: a weapon or armour, a subtype missing from the matching list,
    // and an entry that is not equipped yet.
    void equipmentWarnings_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("warns");
        QTest::addRow("weapon outside") << R"({"type": "weapon", "item": {"subtype": 3}})" << true;
        QTest::addRow("weapon inside") << R"({"type": "weapon", "item": {"subtype": 2}})" << false;
        QTest::addRow("armour outside") << R"({"type": "armor", "item": {"subtype": 2}})" << true;
        QTest::addRow("armour inside") << R"({"type": "armor", "item": {"subtype": 1}})" << false;
        QTest::addRow("no subtype") << R"({"type": "weapon", "item": {}})" << false;
        // The same subtype as in the first row, but already equipped, so the toggle would take it
        // off.
        QTest::addRow("unequipping never warns")
            << R"({"type": "weapon", "equipped": true, "item": {"subtype": 3}})" << false;
        QTest::addRow("not equippable") << R"({"type": "item", "item": {"subtype": 3}})" << false;
        QTest::addRow("weapon subtype in armour list only") << R"({"type": "weapon", "item": {"subtype": 1}})" << false;
    }
    void equipmentWarnings()
    {
        QFETCH(QString, entry);
        QFETCH(bool, warns);
        CharacterDetail character = loaded();
        // The first list is for armour and the second for weapons. Subtype 2 tells them apart: it
        // warns for armour and passes for a weapon.
        character.mastery = CharacterMastery{{1}, {1, 2}};
        const auto warning = CharacterSheetController::equipmentWarning(
            character, CharacterInventoryEntry::fromJson(Json::parse(entry.toStdString())));
        QCOMPARE(warning.has_value(), warns);
    }

    // The first run of digits counts and the text around it is ignored; a text without digits or a
    // missing text gives no number.
    void armourClassTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::addRow("number with a note")
            << std::optional<QString>(QStringLiteral("14 + Ловкость")) << std::optional<qint64>(14);
        QTest::addRow("plus sign") << std::optional<QString>(QStringLiteral("+2")) << std::optional<qint64>(2);
        // The second number is not joined to the first: the result is 12, neither 122 nor 2.
        QTest::addRow("first run only") << std::optional<QString>(QStringLiteral("КД 12 (макс. 2)"))
                                        << std::optional<qint64>(12);
        QTest::addRow("no digits") << std::optional<QString>(QStringLiteral("как у кожи")) << std::optional<qint64>();
        QTest::addRow("no text") << std::optional<QString>() << std::optional<qint64>();
    }
    void armourClassTexts()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(CharacterSheetController::parseArmorClass(text), expected);
    }

    // An item is found by source and id together: 36 exists in the fixture as a base item, so
    // asking for custom:36 fails.
    void togglingAnItemNotInTheInventoryFails_data()
    {
        QTest::addColumn<qint64>("itemId");
        QTest::addColumn<QString>("source");
        QTest::addRow("unknown id") << qint64(404) << "base";
        QTest::addRow("id of another source") << qint64(36) << "custom";
        // Guards the message against chained QString::arg() calls: with "%1:%2" a source of
        // "loot%1" would take the next argument itself and give "loot5:%2".
        QTest::addRow("source with a placeholder") << qint64(5) << "loot%1";
    }
    void togglingAnItemNotInTheInventoryFails()
    {
        QFETCH(qint64, itemId);
        QFETCH(QString, source);
        const auto sheet = openSheet();
        try {
            testsupport::await(sheet->toggleEquipment(itemId, source));
            QFAIL("an unknown item must fail");
        } catch (const StateFailure& failure) {
            // Joined piece by piece, so a %1 in the source stays as it is in the expected text.
            QCOMPARE(failure.message(), QStringLiteral("Equipment item ") + source + QStringLiteral(":") +
                                            QString::number(itemId) +
                                            QStringLiteral(" is not in the character inventory."));
        }
        QCOMPARE(*sheet->character(), loaded());
        QVERIFY(rows().isEmpty());
    }

    // The server accepted: the sheet adopts the new version, then shows the server's character,
    // which replaces the local guess.
    void anAcceptedPushReloadsTheServersCharacter()
    {
        const auto sheet = openSheet();
        Json server = fixture::answer();
        server["character"]["version"] = 8;
        server["character"]["current_hp"] = 11; // the server's rule differs from the guess
        // Scripted after the sheet was opened, so the first load saw version 7 and only the reload
        // gets this character.
        m_backend->on("GET", "/characters/2", FakeResponse::json(server));

        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(12)));

        // The guess was 12, but the server's 11 is what remains on show.
        QCOMPARE(*sheet->character(), CharacterDetail::fromJson(server["character"]));
        QVERIFY(rows().isEmpty());
        QCOMPARE(m_backend->requestsTo("POST", "/sync/push").size(), 1);
        // The load on opening and one reload after the accepted push.
        QCOMPARE(m_backend->requestsTo("GET", "/characters/2").size(), 2);
    }

    void aFailedReloadAfterAnAcceptedPushKeepsTheGuessWithTheNewVersion()
    {
        const auto sheet = openSheet();
        // The push is still accepted; only the reload that follows it fails.
        m_backend->on("GET", "/characters/2", FakeResponse::json(Json{{"message", "boom"}}, 500));
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(12)));
        CharacterDetail expected = loaded();
        expected.currentHp = 12;
        // Taken from the push answer, 7 + 1, as no reload could deliver it. The next action is
        // then based on the right version.
        expected.version = 8;
        QCOMPARE(*sheet->character(), expected);
        const QStringList errors = sheetLog(AppLogKind::error);
        // The failed reload is logged and not thrown: the action itself succeeded, so the await
        // above returns normally.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("sheet.refresh after sync failed ")), qPrintable(errors[0]));
    }

    void aPushAcceptingOnlyAnotherCharacterKeepsTheGuess()
    {
        const auto sheet = openSheet();
        m_verdict->store(PushVerdict::acceptOtherCharacter);
        testsupport::await(sheet->rest(QStringLiteral("long")));
        // The long rest's guess of 30 hit points stays, as nothing in the answer speaks about this
        // character.
        QCOMPARE(sheet->character()->currentHp, qint64(30));
        QCOMPARE(sheet->character()->version, qint64(7));
        // Still the single request from opening: an answer about another character starts no
        // reload here.
        QCOMPARE(m_backend->requestsTo("GET", "/characters/2").size(), 1);
    }

    // A queued change pushed later by someone else (the queue sheet's retry, the return to the
    // foreground) moves the sheet on to the server's version and character, so the next action is
    // made against that version instead of coming back as a conflict with the player's own change.
    void aPushStartedElsewhereMovesTheSheetOnToTheServersVersion()
    {
        const auto sheet = openSheet();
        // The first push fails, so the command stays in the queue for someone else to send.
        m_verdict->store(PushVerdict::unavailable);
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(12)));
        QCOMPARE(sheet->character()->version, qint64(7));
        QCOMPARE(rows().size(), 1);

        Json server = fixture::answer();
        server["character"]["version"] = 8;
        server["character"]["current_hp"] = 12;
        m_backend->on("GET", "/characters/2", FakeResponse::json(server));
        m_verdict->store(PushVerdict::accept);
        // Pushes through the queue directly, as a retry from outside the sheet does.
        const SyncFlushResult flushed = testsupport::await(m_scope->syncQueueProvider().flushOnce());
        QCOMPARE(flushed.status, SyncFlushStatus::completed);
        // The flush does not wait for the sheet's reload, so the new character is polled for.
        QTRY_COMPARE(*sheet->character(), CharacterDetail::fromJson(server["character"]));

        testsupport::await(sheet->rest(QStringLiteral("long")));
        const auto pushes = m_backend->requestsTo("POST", "/sync/push");
        const Json& last = pushes.last().json->at("commands").at(0);
        QCOMPARE(last.at("type").get<std::string>(), std::string("rest"));
        // Based on the server's 8. With the old 7 the rest would clash with the player's own
        // earlier change.
        QCOMPARE(last.at("base_version").get<qint64>(), qint64(8));
        QVERIFY(rows().isEmpty());
    }

    // Answers arrive out of order: the reload after a push elsewhere answers after a refresh
    // started later, or after a saved edit, and the older character it brings must not replace the
    // newer one.
    void aReloadAnsweringAfterANewerCharacterIsDropped_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addRow("refresh") << false;
        QTest::addRow("freeform save") << true;
    }
    void aReloadAnsweringAfterANewerCharacterIsDropped()
    {
        QFETCH(bool, save);
        const auto sheet = openSheet();
        m_verdict->store(PushVerdict::unavailable);
        // Leaves one command behind, so that the flush below has something to push and sets off
        // the reload.
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(12)));
        QCOMPARE(rows().size(), 1);

        Json older = fixture::answer();
        older["character"]["version"] = 8;
        older["character"]["current_hp"] = 12;
        Json newer = fixture::answer();
        newer["character"]["version"] = 9;
        newer["character"]["current_hp"] = 20;
        const auto late = std::chrono::milliseconds(300);
        // Answers go out in the order of the requests: the reload gets version 8 after 300 ms, and
        // a later refresh gets version 9 at once.
        m_backend->on("GET", "/characters/2",
                      QList<FakeResponse>{FakeResponse::json(older).after(late), FakeResponse::json(newer)});
        m_verdict->store(PushVerdict::accept);
        QCOMPARE(testsupport::await(m_scope->syncQueueProvider().flushOnce()).status, SyncFlushStatus::completed);
        // The reload's request must have arrived before the next step, otherwise the refresh could
        // take the delayed older answer.
        QTRY_COMPARE(m_backend->requestsTo("GET", "/characters/2").size(), 2); // the open, the reload

        if (save) {
            m_backend->on("PUT", "/characters/2/freeform", FakeResponse::json(newer));
            testsupport::await(sheet->updateFreeform(Json{{"name", "Элара"}}));
        } else {
            testsupport::await(sheet->refresh());
        }
        QCOMPARE(*sheet->character(), CharacterDetail::fromJson(newer["character"]));
        // 300 ms for the delayed answer and as much again for it to be handled. Without the wait
        // the last comparison would run before the older character could do harm.
        QTest::qWait(int(late.count()) + 300); // the reload's late answer arrives meanwhile
        QCOMPARE(*sheet->character(), CharacterDetail::fromJson(newer["character"]));
    }

    // A refused command blocks the character: every later action shows and then reverts, queues
    // nothing and fails with the queue's reason.
    void anUnresolvedOutcomeRollsEveryActionBack_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("failureLog");
        QTest::addRow("gameplay") << 0 << "sheet.updateGameplay failed ";
        QTest::addRow("rest") << 1 << "sheet.rest failed ";
        QTest::addRow("equipment") << 2 << "sheet.toggleEquipment failed ";
    }
    void anUnresolvedOutcomeRollsEveryActionBack()
    {
        QFETCH(int, action);
        QFETCH(QString, failureLog);
        const auto sheet = openSheet();
        // The refused command stays in the table with the status conflict, and that row is what
        // blocks the actions below.
        m_verdict->store(PushVerdict::conflict);
        testsupport::await(sheet->updateGameplay(QStringLiteral("temp_hp"), Json(4)));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows()[0].status, QStringLiteral("conflict"));
        // The state to return to is the one on show, guess included, not the character as loaded.
        const CharacterDetail before = *sheet->character();
        QCOMPARE(before.tempHp, qint64(4)); // the guess of the refused command stays until a reload

        QList<qint64> shownHp;
        // Records the hit points at each change signal, so a change that is shown and then taken
        // back leaves a trace the final state would not.
        connect(sheet.get(), &StateNotifier::changed, this, [&] {
            if (sheet->character()) {
                shownHp.append(sheet->character()->currentHp);
            }
        });
        // Each action fails with the queue's message, so the type and text are checked in one
        // handler. The default case is the equipment row.
        try {
            switch (action) {
            case 0:
                testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(1)));
                break;
            case 1:
                testsupport::await(sheet->rest(QStringLiteral("long")));
                break;
            default:
                testsupport::await(sheet->toggleEquipment(21, QStringLiteral("base")));
                break;
            }
            QFAIL("the action must fail");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.message(), QStringLiteral("Character 2 has an unresolved sync outcome."));
        }
        QCOMPARE(*sheet->character(), before);
        // The change showed, then went.
        QCOMPARE(shownHp.size(), 2);
        // Just the refused command from before; the failed action added no row.
        QCOMPARE(rows().size(), 1);
        const QStringList errors = sheetLog(AppLogKind::error);
        // The log carries the exception's text, which puts "Bad state: " before the message that
        // the handler compared without it.
        QCOMPARE(errors,
                 QStringList{failureLog + QStringLiteral("Bad state: Character 2 has an unresolved sync outcome.")});
    }

    void freeformShowsTheSavedCharacter()
    {
        const auto sheet = openSheet();
        Json saved = fixture::answer();
        saved["character"]["name"] = "Элара Мудрая";
        saved["character"]["version"] = 8;
        m_backend->on("PUT", "/characters/2/freeform", FakeResponse::json(saved));
        testsupport::await(sheet->updateFreeform(Json{{"name", "Элара Мудрая"}}));
        QCOMPARE(sheet->character()->name, QStringLiteral("Элара Мудрая"));
        QCOMPARE(sheet->character()->version, qint64(8));
        const auto requests = m_backend->requestsTo("PUT", "/characters/2/freeform");
        QCOMPARE(requests.size(), 1);
        // The edit names the version it was made against, the loaded 7, so the server can refuse
        // it if the character has moved on. A missing key reads as 0 and fails the check.
        QCOMPARE(requests[0].json->value("expected_version", qint64(0)), qint64(7));
        // The save went straight to the server and left nothing in the queue.
        QVERIFY(rows().isEmpty());
    }

    void aFailedFreeformSaveLeavesTheSheet()
    {
        const auto sheet = openSheet();
        // The server refuses because the version no longer matches, and says so as a validation
        // error with status 422.
        m_backend->on(
            "PUT", "/characters/2/freeform",
            FakeResponse::json(Json{{"errors", {{"expected_version", {"CHARACTER_VERSION_MISMATCH"}}}}}, 422));
        // The failure reaches the caller. A freeform edit shows no guess beforehand, so the sheet
        // still holds the loaded character.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, testsupport::await(sheet->updateFreeform(Json{{"name", "x"}})));
        QCOMPARE(*sheet->character(), loaded());
    }
};

QTEST_GUILESS_MAIN(CharacterSheetControllerTest)
#include "character_sheet_controller_test.moc"
