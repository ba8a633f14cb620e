/*
 * Drives a character sheet controller through a signed-in AppScope and compares what it shows with
 * the character JSON read straight from the backend. One backend serves the whole run while scope,
 * directory and token are renewed for each case, so characters keep the changes of earlier cases.
 * That is why the cases measure versions relative to one read at their start. Actions go through
 * the controller, PendingSyncCommandsTable shows what is still queued, and the sync queue is
 * flushed by hand where a case needs it.
 */
#include "app/app_scope.h"
#include "core/errors/app_exception.h"
#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>

namespace {

using SheetAction = std::function<QCoro::Task<>(CharacterSheetController&)>;
using SheetCheck = std::function<bool(const CharacterDetail&)>;

} // namespace

// QTest::addColumn and QFETCH carry values through the meta-type system, so both aliases must be
// declared to it. The macro specialises a Qt template and has to stand at global scope, which is
// why it follows the closed namespace.
Q_DECLARE_METATYPE(SheetAction)
Q_DECLARE_METATYPE(SheetCheck)

// The character sheet against the real local backend: each gameplay action reaches the server as
// one command and the sheet then holds the server's character; offline, the actions show at once
// and wait in the queue until the server returns; a change that conflicts with another client's is
// accepted once re-applied.
class E2eCharacterSheetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    // Declared before the scope that is built from it, so members destroyed in reverse order drop
    // the scope while its directory still exists.
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    // Token of the signed-in session, used for direct requests to the backend that bypass the app
    // and its queue.
    std::string m_token;
    // A case stopped the backend and failed before starting it again.
    bool m_stopped = false;

    // Searches the server's character list for an exact name and answers the first match, or 0
    // when there is none.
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

    // Reads the character from the backend and not through the controller, so a comparison with
    // the sheet has an independent side.
    Json serverCharacter(std::int64_t id) const { return m_backend->character(id, m_token); }
    static CharacterDetail detailOf(const Json& character) { return CharacterDetail::fromJson(character); }

    // Waits up to 10 seconds for the first load. The QTRY macro leaves its function with a bare
    // return, which would not compile in a function that returns a value, so it runs inside a
    // lambda; after a timeout the case is marked failed and the sheet is still returned.
    std::shared_ptr<CharacterSheetController> openSheet(std::int64_t id)
    {
        auto sheet = m_scope->characterSheetProvider(id);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(sheet->state().hasData(), 10000); }();
        return sheet;
    }

    // Lists the queued commands oldest first, with the insertion order separating rows that share
    // a timestamp. The offline case relies on this when it treats index 0 as the head of the
    // chain.
    QList<PendingSyncCommand> rows()
    {
        using Commands = PendingSyncCommandsTable;
        return testsupport::await(m_scope->appDatabaseProvider().select<Commands>(
            {}, {Commands::insertedAt.ascending(), Commands::insertionOrder.ascending()}));
    }

    // The pointer leads into `character` itself, so it holds only while that object lives and its
    // inventory is unchanged. Null means no entry has this exact name.
    static const CharacterInventoryEntry* entryNamed(const CharacterDetail& character, const QString& name)
    {
        for (const auto& group : character.inventoryGroups) {
            for (const auto& entry : group.entries) {
                if (entry.item.name == name) {
                    return &entry;
                }
            }
        }
        return nullptr;
    }

    // Finds the entry at the moment the action runs, because the data rows are built before any
    // sheet exists. The name is taken by value so that the coroutine frame owns it across
    // suspension; the sheet is a reference and must outlive the task.
    static QCoro::Task<> toggleNamed(CharacterSheetController& sheet, QString name, bool confirm)
    {
        const CharacterInventoryEntry* entry = entryNamed(*sheet.character(), name);
        if (!entry) {
            throw StateFailure(QStringLiteral("no item named ") + name);
        }
        // Id and source are copied out before the await, since a toggle can replace the character
        // that `entry` points into.
        const qint64 id = entry->id;
        const QString source = entry->source;
        co_await sheet.toggleEquipment(id, source, confirm);
    }

private Q_SLOTS:
    void initTestCase() { m_backend = e2e::startBackend(); }
    void cleanupTestCase() { m_backend.reset(); }

    // Runs before each case and each data row: a new directory, a new scope and a new login, so no
    // queued command passes from one case to the next.
    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        // The token may be read only after a successful login, so the result is checked first.
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        m_token = signedIn.value().token.toStdString();
    }
    // The scope goes before a stopped backend is started again. The next init builds its
    // configuration from the running backend, so this start does not have to keep the old port.
    void cleanup()
    {
        m_scope.reset();
        if (m_stopped) {
            m_stopped = false;
            m_backend->start(
                [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        }
    }

    // The rows run in this order against the same backend, and two of them build on the row
    // before: "unmark every slot" clears the slots just marked, and "long rest" clears the death
    // saves just set to 2 and 2.
    void eachActionRaisesTheVersionByOneAndShowsTheServersCharacter_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<SheetAction>("action");
        QTest::addColumn<SheetCheck>("check");
        QTest::addRow("mark a spell slot") << "Элара Звёздный Свет" << SheetAction([](CharacterSheetController& s) {
            // Two slots used under "1" and one under "2"; the check looks up the same string keys
            // in the character.
            return s.updateGameplay(QStringLiteral("used_spell_slots"), Json{{"1", 2}, {"2", 1}});
        }) << SheetCheck([](const CharacterDetail& c) {
            return c.spellSlotRows.value(QStringLiteral("1")).used == 2 &&
                   c.spellSlotRows.value(QStringLiteral("2")).used == 1;
        });
        QTest::addRow("unmark every slot") << "Элара Звёздный Свет" << SheetAction([](CharacterSheetController& s) {
            // An empty object replaces the whole map and is not merged into it: the 2 slots used
            // under "1" by the row above go back to 0.
            return s.updateGameplay(QStringLiteral("used_spell_slots"), Json::object());
        }) << SheetCheck([](const CharacterDetail& c) { return c.spellSlotRows.value(QStringLiteral("1")).used == 0; });
        QTest::addRow("death saves") << "Грокк Громовой Кулак" << SheetAction([](CharacterSheetController& s) {
            return s.updateGameplay(QStringLiteral("death_saves"), Json{{"successes", 2}, {"failures", 2}});
        }) << SheetCheck([](const CharacterDetail& c) {
            return c.deathSaves == DeathSaves{2, 2};
        });
        QTest::addRow("long rest") << "Грокк Громовой Кулак" << SheetAction([](CharacterSheetController& s) {
            return s.rest(QStringLiteral("long"));
        }) << SheetCheck([](const CharacterDetail& c) {
            return c.currentHp == c.hitPoints && c.deathSaves == DeathSaves{0, 0};
        });
        QTest::addRow("short rest") << "Элара Звёздный Свет" << SheetAction([](CharacterSheetController& s) {
            // Nothing specific is checked for a short rest; the row relies on the version and
            // whole-character comparisons that the test makes for every row.
            return s.rest(QStringLiteral("short"));
        }) << SheetCheck([](const CharacterDetail&) { return true; });
        QTest::addRow("equip plate") << "Торин Дубощит" << SheetAction([](CharacterSheetController& s) {
            // Passing false for the confirmation means a warning would be thrown and fail the row,
            // so this also shows that plate is equipped without a question.
            return toggleNamed(s, QStringLiteral("Латы"), false);
        }) << SheetCheck([](const CharacterDetail& c) {
            return c.armor == 18 && entryNamed(c, QStringLiteral("Латы"))->equipped;
        });
        QTest::addRow("equip the trophy, confirmed") << "Торин Дубощит" << SheetAction([](CharacterSheetController& s) {
            // Confirmed in advance, so the missing proficiency does not stop it. The trophy stays
            // equipped on the server, which the next case has to allow for.
            return toggleNamed(s, QStringLiteral("Трофейный гноллий цеп"), true);
        }) << SheetCheck([](const CharacterDetail& c) {
            return entryNamed(c, QStringLiteral("Трофейный гноллий цеп"))->equipped;
        });
    }
    // Runs one action online and compares three views of the result: the server's character, the
    // sheet and the queue.
    void eachActionRaisesTheVersionByOneAndShowsTheServersCharacter()
    {
        QFETCH(QString, character);
        QFETCH(SheetAction, action);
        QFETCH(SheetCheck, check);
        const std::int64_t id = characterNamed(character.toStdString());
        QVERIFY(id != 0);
        const auto sheet = openSheet(id);
        const qint64 version = serverCharacter(id)["version"].get<qint64>();
        // The sheet must start level with the server, otherwise the later difference could not be
        // put down to the action.
        QCOMPARE(sheet->character()->version, version);

        testsupport::await(action(*sheet));

        const Json server = serverCharacter(id);
        // Exactly one step: from version 4 the server must be at 5, while an action applied twice
        // would give 6.
        QCOMPARE(server["version"].get<qint64>(), version + 1);
        // Comparing the whole character, version included, shows that the sheet took over the
        // server's answer and does not merely display a local guess.
        QCOMPARE(*sheet->character(), detailOf(server));
        QVERIFY(check(*sheet->character()));
        QVERIFY(rows().isEmpty());
    }

    void aWeaponWithoutProficiencyAsksFirst()
    {
        const std::int64_t id = characterNamed("Торин Дубощит");
        const auto sheet = openSheet(id);
        const qint64 version = sheet->character()->version;
        const CharacterInventoryEntry* trophy =
            entryNamed(*sheet->character(), QStringLiteral("Трофейный гноллий цеп"));
        QVERIFY(trophy);
        // Kept as a value because the toggle below may replace the character the pointer leads
        // into.
        const qint64 trophyId = trophy->id;
        if (trophy->equipped) {
            // An earlier case equipped it: take it off first (unequipping never asks).
            testsupport::await(sheet->toggleEquipment(trophyId, QStringLiteral("custom")));
        }
        // Read after the possible unequip, so that step is already counted and the refused toggle
        // is measured alone.
        const qint64 before = serverCharacter(id)["version"].get<qint64>();
        // The warning arrives as an exception out of the awaited task. Reaching QFAIL means the
        // toggle went through without asking.
        try {
            testsupport::await(sheet->toggleEquipment(trophyId, QStringLiteral("custom")));
            QFAIL("the trophy needs a confirmation");
        } catch (const EquipmentWarningException& warning) {
            QCOMPARE(warning.warning().missingProficiency, QStringLiteral("оружие без владения"));
        }
        QCOMPARE(serverCharacter(id)["version"].get<qint64>(), before);
        // Equal when the trophy was not worn at the start, smaller when it first had to be taken
        // off.
        QVERIFY(version <= before);
    }

    void offlineActionsShowAtOnceAndReachTheServerWhenItReturns()
    {
        const std::int64_t id = characterNamed("Элара Звёздный Свет");
        const auto sheet = openSheet(id);
        const qint64 version = sheet->character()->version;
        const qint64 hitPoints = sheet->character()->hitPoints;
        // The port is noted while the backend still runs, because the scope keeps using the
        // address it was configured with in init.
        const int port = m_backend->port();
        m_backend->stop();
        m_stopped = true;

        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(1)));
        testsupport::await(sheet->updateGameplay(QStringLiteral("used_spell_slots"), Json{{"1", 3}}));
        QCOMPARE(sheet->character()->currentHp, qint64(1));
        QCOMPARE(sheet->character()->spellSlotRows.value(QStringLiteral("1")).used, qint64(3));
        // Offline guesses change the shown values but not the version, which moves only when the
        // server's character is taken over.
        QCOMPARE(sheet->character()->version, version);
        // The rest is applied on top of the two queued guesses: hit points go from 1 back to the
        // maximum and the used slots from 3 to 0.
        testsupport::await(sheet->rest(QStringLiteral("long")));
        QCOMPARE(sheet->character()->currentHp, hitPoints);
        QCOMPARE(sheet->character()->spellSlotRows.value(QStringLiteral("1")).used, qint64(0));
        QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 3);
        for (const PendingSyncCommand& row : queued) {
            QCOMPARE(row.status, QStringLiteral("pending"));
        }
        // Each action pushed once; only the head of the chain is ever sent.
        QCOMPARE(queued[0].attemptCount, qint64(3));
        // The second command has not been tried, because the head in front of it never got
        // through.
        QCOMPARE(queued[1].attemptCount, qint64(0));

        // Cleared before the restart because both paths below bring the backend up themselves;
        // cleanup must not start it again after the skip.
        m_stopped = false;
        try {
            e2e::restartOnSamePort(*m_backend, port);
        } catch (const std::exception& error) {
            // The later cases still need a backend, so it is started without asking for the old
            // port before this case is skipped.
            m_backend->start(
                [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
            QSKIP(qPrintable(QStringLiteral("the port was taken meanwhile: ") + QString::fromUtf8(error.what())));
        }
        testsupport::await(m_scope->syncQueueProvider().flushPending());
        QVERIFY(rows().isEmpty());
        testsupport::await(sheet->refresh());

        const Json server = serverCharacter(id);
        // Three queued commands, one version step each: from 7 the server arrives at 10.
        QCOMPARE(server["version"].get<qint64>(), version + 3);
        QCOMPARE(*sheet->character(), detailOf(server));
        QCOMPARE(sheet->character()->currentHp, hitPoints);
    }

    void aConflictWithAnotherClientIsAcceptedOnceReapplied()
    {
        const std::int64_t id = characterNamed("Фенвик Мшистый Корень");
        const auto sheet = openSheet(id);
        const qint64 version = sheet->character()->version;

        // Another client changes the character first.
        const std::string otherId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // Pushed straight to the backend with the version the sheet also holds, so the server
        // moves on by one while the open sheet knows nothing of it.
        const DevReply other =
            m_backend->post("/api/sync/push",
                            devPushBody(Json::array({devCommand(otherId, id, version, "update_gameplay",
                                                                {{"field", "temp_hp"}, {"value", 2}})})),
                            m_token);
        QCOMPARE(other.body["accepted"].size(), std::size_t(1));

        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(3)));
        // The guess stays on screen; the command waits as a conflict.
        QCOMPARE(sheet->character()->currentHp, qint64(3));
        QList<PendingSyncCommand> queued = rows();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].status, QStringLiteral("conflict"));
        // The row records the version the server has reached: with the sheet at 4 and one foreign
        // change, that is 5.
        QCOMPARE(queued[0].serverVersion, std::optional<qint64>(version + 1));
        QCOMPARE(serverCharacter(id)["version"].get<qint64>(), version + 1);

        // Blocked meanwhile: the next action shows, reverts and fails.
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(sheet->rest(QStringLiteral("long"))));
        // The failed rest falls back to the guess of 3 that was shown before it, not to the
        // server's value.
        QCOMPARE(sheet->character()->currentHp, qint64(3));

        // Rebasing from the conflicting command makes it sendable again; the flush then sends it.
        testsupport::await(m_scope->syncQueueProvider().rebaseChainFrom(queued[0].commandId));
        testsupport::await(m_scope->syncQueueProvider().flushPending());
        QVERIFY(rows().isEmpty());
        testsupport::await(sheet->refresh());
        const Json server = serverCharacter(id);
        // One step for the other client's change and one for the re-applied command. They touch
        // different fields, so both values survive: 2 temporary and 3 current hit points.
        QCOMPARE(server["version"].get<qint64>(), version + 2);
        QCOMPARE(server["current_hp"].get<int>(), 3);
        QCOMPARE(server["temp_hp"].get<int>(), 2);
        QCOMPARE(*sheet->character(), detailOf(server));
    }
};

// Only controllers are exercised and no widgets, so an application object without a GUI is enough.
// The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(E2eCharacterSheetTest)
#include "e2e_character_sheet_test.moc"
