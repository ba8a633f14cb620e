/*
 * Drives the character sheet through clicks and menu actions, then checks what it displays, what
 * it puts in the sync queue and what it requests from the server. The helpers at the top build
 * character JSON, which a test adjusts and hands to openSheet(); that registers the server's
 * reply, wires up the application and navigates to the sheet. The sheet loads asynchronously, so
 * tests go through waitForView() before touching widgets, and read queued edits back with
 * onlyQueuedPayload(). The fixture's members are rebuilt around each test row and depend on one
 * another, so the order in which they are created and torn down matters.
 */
#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "core/storage/live_query.h"
#include "core/storage/pending_sync_command.h"
#include "core/sync/sync_queue.h"
#include "features/auth/data/auth_session_store.h"
#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "features/character_sheet/presentation/death_save_track.h"
#include "features/character_sheet/presentation/inventory_entry_tile.h"
#include "features/character_sheet/presentation/known_spell_list.h"
#include "features/character_sheet/presentation/labeled_progress_bar.h"
#include "features/character_sheet/presentation/sheet_error_view.h"
#include "features/character_sheet/presentation/sheet_header_section.h"
#include "features/character_sheet/presentation/sheet_mark_button.h"
#include "features/character_sheet/presentation/sheet_section_tabs.h"
#include "features/character_sheet/presentation/sheet_spells_section.h"
#include "features/character_sheet/presentation/spell_slot_badge.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_spell_details_sheet.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Used in the stubbed GET path, in the JSON body, in the route name and as the route argument, so
// all four stay in agreement when it changes.
constexpr qint64 characterId = 41;

// The smallest character the server sends: no skills, features, attacks, spells, inventory,
// languages, money or background texts.
Json bareCharacter()
{
    Json c;
    c["id"] = characterId;
    c["name"] = "Тарен";
    c["avatar"] = "3";
    c["status"] = "completed";
    c["is_completed"] = true;
    c["version"] = 7;
    c["race"] = {{"id", 1}, {"name", "Эльф"}};
    c["classes"] = Json::array({{{"id", 2}, {"name", "Волшебник"}, {"level", 3}}});
    c["total_level"] = 3;
    // The expected modifiers further down come from these scores: DEX 14 gives +2, WIS 10 gives
    // +0, CHA 9 rounds down to -1, and INT 17 gives +3. Changing a score changes the rows of the
    // saving throw test.
    c["abilities"] = {{"STR", 8}, {"DEX", 14}, {"CON", 12}, {"INT", 17}, {"WIS", 10}, {"CHA", 9}};
    // Must differ from the 16 of the chain mail in fighter(), or the armour test could not tell
    // that the header changed after equipping.
    c["armor"] = 12;
    c["hit_points"] = 18;
    c["current_hp"] = 11;
    c["temp_hp"] = 0;
    c["initiative"] = 2;
    c["speed"] = 30;
    c["passive_perception"] = 10;
    // Read back as the value of the badge on the spells section, in the spell details test.
    c["save_throw_difficulty"] = 13;
    c["mastery_bonus"] = 2;
    c["death_saves"] = {{"successes", 0}, {"failures", 0}};
    c["experience_progress"] = {{"nextLevel", 4},      {"currentXp", 900},        {"nextLevelXp", 2700},
                                {"remainingXp", 1800}, {"progressPercent", 33.3}, {"isMaxLevel", false}};
    return c;
}

// Adds spell slots and two spells. Each entry of `levels` reads {level, {total, used}}, so {"1",
// {4, 1}} means four first-level slots with one of them spent.
Json withSlots(Json c, std::initializer_list<std::pair<const char*, std::pair<int, int>>> levels)
{
    Json rows = Json::object();
    Json used = Json::object();
    for (const auto& [level, totalUsed] : levels) {
        // "available" stays 0 whatever the counts are. The slot test expects "3/4" for four slots
        // with one used, so the text has to come from total minus used and not from this member.
        rows[level] = {{"total", totalUsed.first}, {"used", totalUsed.second}, {"available", 0}};
        // The same used count goes into both structures, so the rows to display and the map of
        // used slots start out consistent.
        used[level] = totalUsed.second;
    }
    c["spell_slot_rows"] = rows;
    c["used_spell_slots"] = used;
    // Spells are needed for the section to appear at all. One has level 0 and one level 1; the
    // details test counts a single row in the known spell list and expects the level 1 spell
    // there, at index 1 of this array.
    c["spells"] =
        Json::array({{{"id", 1}, {"name", "Огненный снаряд"}, {"level", 0}},
                     {{"id", 2}, {"name", "Волшебная стрела"}, {"level", 1}, {"description", "Три дротика."}}});
    return c;
}

// A fighter with an equipped chain mail and a longsword outside the weapon proficiencies.
Json fighter()
{
    Json c = bareCharacter();
    // An item is covered when its "subtype" is in the matching list. The chain mail's 2 is in {1,
    // 2}, so it can be put on without a question; the sword's 20 is not in {10}, so it triggers
    // the warning.
    c["mastery"] = {{"armor", Json::array({1, 2})}, {"weapons", Json::array({10})}};
    Json entries = Json::array();
    entries.push_back({{"source", "base"},
                       {"id", 5},
                       {"count", 1},
                       {"equipped", false},
                       {"type", "weapon"},
                       {"item", {{"name", "Длинный меч"}, {"damage", "1d8"}, {"subtype", 20}}}});
    // Index 1 of the entries. The armour test reaches it by that position to take the mail off
    // first, so the order of these entries matters.
    entries.push_back({{"source", "base"},
                       {"id", 6},
                       {"count", 1},
                       {"equipped", true},
                       {"type", "armor"},
                       {"item", {{"name", "Кольчуга"}, {"armor_class", "16"}, {"subtype", 2}}}});
    // Shares id 5 with the sword but has another source. Source and id together identify an entry,
    // which is why the tile names (inventoryTile_base_5, inventoryTile_custom_5) and the queued
    // payload carry both.
    entries.push_back({{"source", "custom"},
                       {"id", 5},
                       {"count", 3},
                       {"equipped", false},
                       {"type", "item"},
                       {"item", {{"name", "Факел"}}}});
    c["inventory_groups"] = Json::array({{{"key", "gear"}, {"label", "Снаряжение"}, {"entries", entries}}});
    return c;
}

// Compared as text: the payload's member order is part of what is sent.
QString jsonText(const Json& value)
{
    return QString::fromStdString(value.dump());
}

Json answer(const Json& character)
{
    return Json{{"character", character}};
}

// A push the server neither accepts nor refuses: the commands stay queued and the sheet keeps its
// optimistic state, which is what the tests look at.
Json silentPush()
{
    return Json{{"accepted", Json::array()}, {"rejected", Json::array()}, {"conflicts", Json::array()}};
}

template <typename T> T* findNamed(QWidget* root, const QString& name)
{
    T* found = nullptr;
    QTest::qWaitFor(
        [&] {
            found = root->findChild<T*>(name);
            return found != nullptr;
        },
        5000);
    return found;
}

} // namespace

// The sheet on a real navigator and composition root, driving a real controller over a real SQLite
// queue, against a fake backend over HTTP.
class CharacterSheetScreenTest : public QObject {
    Q_OBJECT

private:
    // Declared in order of dependency: the scope is configured with the backend's URL and the
    // folder's path, the router is built on the scope, and the navigator calls the router.
    // Teardown has to run the other way round.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<Navigator> m_navigator;

    // Registers the reply before anything is opened, because the sheet requests the character as
    // soon as its route is built. Tests that need other replies register them themselves and call
    // the overload without arguments.
    CharacterSheetScreen* openSheet(const Json& character)
    {
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId),
                      FakeResponse::json(answer(character)));
        return openSheet();
    }

    // Builds scope, session, router and navigator, then pushes the sheet on top of a home page.
    // The returned screen may still be loading; the result is null when the current route holds
    // some other page.
    CharacterSheetScreen* openSheet()
    {
        const AppConfig config = AppConfig::inFolder(m_backend->baseUrl(), m_dir->path());
        m_scope = std::make_unique<AppScope>(config);
        const std::shared_ptr<AuthSessionStore> store = testsupport::await(m_scope->authSessionStoreProvider());
        // The session is stored, and its completion awaited, before any route is built, so the
        // sheet starts out with a signed-in user.
        testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QStringLiteral("7"),
                                                   QStringLiteral("Ada"), QStringLiteral("ada@example.test")}));
        m_router = std::make_unique<AppRouter>(*m_scope);
        // The lambda keeps a raw pointer to the router, so the router has to outlive the
        // navigator; cleanup() resets the navigator first for this reason.
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        // A fixed size and a shown window are needed by what follows: a child widget's isVisible()
        // is true only when its ancestors are shown, and the skills test compares positions after
        // layout.
        m_navigator->resize(1280, 720);
        // A plain widget takes the roster's place beneath the sheet. The test for leaving the
        // sheet recognises it by comparing the current route with homeRoute().
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
        // The push is started without waiting for its result; awaiting it here could hold up the
        // test while the sheet is open.
        runDetached(m_navigator->pushNamed(QStringLiteral("/characters/sheet/%1").arg(characterId),
                                           QVariant::fromValue(int(characterId))));
        // Lets work posted by the push run before the current route is read.
        QCoreApplication::processEvents();
        Route* route = m_navigator->currentRoute();
        return route ? qobject_cast<CharacterSheetScreen*>(route->page()) : nullptr;
    }

    // Waits up to five seconds for the loaded state and gives back null if it never comes, for
    // instance while the error view is up. The screen itself must not be null, since the condition
    // dereferences it.
    CharacterSheetView* waitForView(CharacterSheetScreen* screen) const
    {
        (void)QTest::qWaitFor([screen] { return screen->view() != nullptr; }, 5000);
        return screen->view();
    }

    // Reads the sync queue afresh. The rows come from a live query, so a plain read could return
    // what it held before the latest tap.
    QList<PendingSyncCommand> queuedCommands() const
    {
        LiveQuery<PendingSyncCommand>& entries = m_scope->syncQueueEntriesProvider();
        entries.refresh();
        // Gives the refresh time to begin. Without this pause the condition below could be met at
        // once by the state from before the refresh, and old rows would be returned.
        QTest::qWait(50);
        (void)QTest::qWaitFor([&entries] { return entries.state().hasData() && !entries.state().isRefreshing(); },
                              3000);
        return entries.rows();
    }

    // The payload of the only queued command, which must be of `type`.
    Json onlyQueuedPayload(const QString& type) const
    {
        // Polls, since a tap reaches the queue asynchronously. Every attempt runs a complete
        // refresh through queuedCommands().
        QList<PendingSyncCommand> rows;
        (void)QTest::qWaitFor(
            [&] {
                rows = queuedCommands();
                return !rows.isEmpty();
            },
            5000);
        // A second command fails the check just as a wrong type does, so a tap that queues twice
        // is noticed. The log says what was found, and the null result then makes the caller's
        // comparison fail.
        if (rows.size() != 1 || rows.first().type != type) {
            qWarning() << "queued commands:" << rows.size() << (rows.isEmpty() ? QString() : rows.first().type);
            return Json();
        }
        return Json::parse(rows.first().payloadJson.toStdString());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for data-driven ones, before each row, so
    // rows share neither queue nor stored session nor request log.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        // Registered for every test, because a queued command may be pushed at any moment while
        // the test is still looking at the sheet.
        m_backend->on(QStringLiteral("POST"), QStringLiteral("/sync/push"), FakeResponse::json(silentPush()));
    }

    // Runs after each row, also when a check failed and left the test early. The scope may be null
    // then, as it is in tests that never open a sheet, such as the money formatting one.
    void cleanup()
    {
        // A push still on its way is let through first: the queue must not go in the middle of one.
        if (m_scope) {
            SyncQueue& queue = m_scope->syncQueueProvider();
            (void)QTest::qWaitFor([&queue] { return !queue.isRunning(); }, 5000);
        }
        // Users go before what they use: the navigator with its pages, then the router it calls,
        // then the scope both rely on. The backend and the folder go last, so nothing is still
        // pointing at the server or at files inside the folder when they disappear.
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // Each row sets one member of the bare character and lists the sections that must result, in
    // display order. "stats" is in every list, as it needs no content.
    void sectionBarShowsOnlySectionsWithContent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text set under `key`; empty for the bare character
        QTest::addColumn<QStringList>("sections");
        const QStringList statsOnly{QStringLiteral("stats")};
        QTest::addRow("bare character") << QString() << QString() << statsOnly;
        QTest::addRow("skills") << "skill_rows"
                                << R"([{"name":"Атлетика","group":"STR"}])" << QStringList{"stats", "skills"};
        QTest::addRow("features") << "features"
                                  << R"([{"name":"Тёмное зрение"}])" << QStringList{"stats", "features"};
        QTest::addRow("attacks") << "attack_rows"
                                 << R"([{"name":"Кинжал"}])" << QStringList{"stats", "attacks"};
        // One level 0 spell is enough for the section, without any slot rows.
        QTest::addRow("spells") << "spells"
                                << R"([{"name":"Свет","level":0}])" << QStringList{"stats", "spells"};
        // A group counts as content even when it has no entries.
        QTest::addRow("inventory") << "inventory_groups"
                                   << R"([{"entries":[]}])" << QStringList{"stats", "inventory"};
        QTest::addRow("languages") << "languages"
                                   << R"([{"name":"Общий"}])" << QStringList{"stats", "info"};
        // Languages, money and the background texts share the "info" section, so any one of them
        // brings it up. A single copper piece is enough.
        QTest::addRow("money") << "money"
                               << R"({"cp":1})" << QStringList{"stats", "info"};
        // Money made of zeros counts as no money, although the member is present.
        QTest::addRow("no coins") << "money"
                                  << R"({"gp":0,"sp":0})" << statsOnly;
        // An empty text still counts as present, whereas the null in the "null ideals" row does
        // not. The test of the background rows relies on the same distinction.
        QTest::addRow("empty background text") << "background"
                                               << R"("")" << QStringList{"stats", "info"};
        QTest::addRow("flaws") << "flaws"
                               << R"("Упрям")" << QStringList{"stats", "info"};
        QTest::addRow("null ideals") << "ideals"
                                     << "null" << statsOnly;
        QTest::addRow("empty lists") << "skill_rows"
                                     << "[]" << statsOnly;
    }

    void sectionBarShowsOnlySectionsWithContent()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QStringList, sections);
        Json character = bareCharacter();
        if (!key.isEmpty()) {
            character[key.toStdString()] = Json::parse(value.toStdString());
        }
        CharacterSheetScreen* screen = openSheet(character);
        QVERIFY(screen);
        CharacterSheetView* view = waitForView(screen);
        QVERIFY(view);
        // Compares the order as well as the contents.
        QCOMPARE(view->visibleSections(), sections);
        QCOMPARE(view->selectedSection(), QStringLiteral("stats"));
        // Walks through the full list of known sections, so a tab that should be missing is
        // checked too: tab() has to return null for each section that is not expected.
        for (const SheetTabMeta& meta : CharacterSheetFormat::sections()) {
            QCOMPARE(view->tabs()->tab(meta.key) != nullptr, sections.contains(meta.key));
        }
    }

    // The rule behind the rows: tapping mark n spends slots up to n if n is still free, and
    // otherwise gives back everything from n on, leaving n - 1. With three used, tapping mark 1
    // therefore leaves 0, not 2.
    void tappingASlotMarkQueuesTheNewUsedCount_data()
    {
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("expected");
        QTest::addRow("second mark with one used takes it") << 1 << 2 << 2;
        QTest::addRow("second mark with two used gives it back") << 2 << 2 << 1;
        QTest::addRow("first mark with none used") << 0 << 1 << 1;
        QTest::addRow("first mark with three used") << 3 << 1 << 0;
    }

    void tappingASlotMarkQueuesTheNewUsedCount()
    {
        QFETCH(int, used);
        QFETCH(int, mark);
        QFETCH(int, expected);
        // Level 2 has one slot used and is never tapped. It is there to show that the queued value
        // carries the untouched levels along.
        CharacterSheetScreen* screen = openSheet(withSlots(bareCharacter(), {{"1", {4, used}}, {"2", {2, 1}}}));
        CharacterSheetView* view = waitForView(screen);
        QVERIFY(view);
        view->selectSection(QStringLiteral("spells"));
        // The section is fetched after selectSection(), since currentSection() follows the
        // selection. The cast gives null if another section came up.
        auto* section = qobject_cast<SheetSpellsSection*>(view->currentSection());
        QVERIFY(section);
        SpellSlotBadge* badge = section->slotBadge(1);
        QVERIFY(badge);
        QCOMPARE(badge->availableText(), QStringLiteral("%1/4 доступно").arg(4 - used));
        QTest::mouseClick(badge->mark(mark), Qt::LeftButton);

        // Shown at once, in the same badge (updated in place, its marks fading).
        QTRY_COMPARE(badge->used(), qint64(expected));
        // The same section object must still be current. A rebuild after every edit would leave
        // the badge pointer taken before the click dangling and cut off the fading of the marks.
        QCOMPARE(section, view->currentSection());
        // A slot mark is on while its slot is available, the reverse of the death save marks,
        // where on means filled. With one used, tapping mark 2 makes two used; 2 > 2 is false, so
        // the mark is now off.
        QCOMPARE(badge->mark(mark)->isOn(), mark > expected);
        QCOMPARE(badge->availableText(), QStringLiteral("%1/4 доступно").arg(4 - expected));

        // Queued with every level, only the tapped one replaced.
        const Json payload = onlyQueuedPayload(QStringLiteral("update_gameplay"));
        QCOMPARE(QString::fromStdString(payload.value("field", "")), QStringLiteral("used_spell_slots"));
        // The value is the whole map from level to used count. Tapping mark 2 with one used gives
        // {"1": 2, "2": 1}.
        QCOMPARE(jsonText(payload.at("value")), jsonText(Json{{"1", expected}, {"2", 1}}));
        QCOMPARE(view->selectedSection(), QStringLiteral("spells"));
    }

    // Marks toggle like the spell slots: a filled mark n leaves n - 1, an empty one fills up to n.
    // The other track keeps its count, but both counts are sent together.
    void tappingADeathSaveMarkQueuesBothCounters_data()
    {
        QTest::addColumn<int>("successes");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("onSuccesses");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("newSuccesses");
        QTest::addColumn<int>("newFailures");
        QTest::addRow("third filled success") << 3 << 1 << true << 3 << 2 << 1;
        QTest::addRow("first empty failure") << 2 << 0 << false << 1 << 2 << 1;
        QTest::addRow("second failure with one") << 0 << 1 << false << 2 << 0 << 2;
        QTest::addRow("first filled success") << 1 << 2 << true << 1 << 0 << 2;
        // The out-of-range count is on the track that is not tapped: 5 successes are queued as 3
        // when the third failure mark is tapped, so clamping applies to the entire payload and not
        // just to the tapped side.
        QTest::addRow("counts above three are clamped") << 5 << 0 << false << 3 << 3 << 3;
    }

    void tappingADeathSaveMarkQueuesBothCounters()
    {
        QFETCH(int, successes);
        QFETCH(int, failures);
        QFETCH(bool, onSuccesses);
        QFETCH(int, mark);
        QFETCH(int, newSuccesses);
        QFETCH(int, newFailures);
        Json character = bareCharacter();
        character["death_saves"] = {{"successes", successes}, {"failures", failures}};
        CharacterSheetScreen* screen = openSheet(character);
        CharacterSheetView* view = waitForView(screen);
        QVERIFY(view);
        // Marks are found by name: the track's name, then "Mark", then the number counted from 1,
        // as in deathSaveFailuresMark2.
        const QString track = onSuccesses ? QStringLiteral("deathSaveSuccesses") : QStringLiteral("deathSaveFailures");
        auto* button = view->findChild<SheetMarkButton*>(track + QStringLiteral("Mark") + QString::number(mark));
        QVERIFY(button);
        // Checks the starting state first: a mark is on when the count reaches its number.
        QCOMPARE(button->isOn(), (onSuccesses ? successes : failures) >= mark);
        QTest::mouseClick(button, Qt::LeftButton);

        const Json payload = onlyQueuedPayload(QStringLiteral("update_gameplay"));
        QCOMPARE(QString::fromStdString(payload.value("field", "")), QStringLiteral("death_saves"));
        QCOMPARE(jsonText(payload.at("value")), jsonText(Json{{"successes", newSuccesses}, {"failures", newFailures}}));
        auto* successTrack = view->findChild<DeathSaveTrack*>(QStringLiteral("deathSaveSuccesses"));
        auto* failureTrack = view->findChild<DeathSaveTrack*>(QStringLiteral("deathSaveFailures"));
        // The display catches up asynchronously, so the first comparison retries. The second track
        // is expected to be updated by then, both counts having changed in the same edit.
        QTRY_COMPARE(successTrack->count(), qint64(newSuccesses));
        QCOMPARE(failureTrack->count(), qint64(newFailures));
        // Looks at every mark on both tracks, so a count that is right but drawn on the wrong
        // marks is caught as well.
        for (int n = 1; n <= DeathSaveTrack::markCount; ++n) {
            QCOMPARE(successTrack->mark(n)->isOn(), newSuccesses >= n);
            QCOMPARE(failureTrack->mark(n)->isOn(), newFailures >= n);
        }
    }

    void equipmentWarningAsksBeforeEquipping_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addRow("yes") << true;
        QTest::addRow("no") << false;
    }

    void equipmentWarningAsksBeforeEquipping()
    {
        QFETCH(bool, confirm);
        CharacterSheetScreen* screen = openSheet(fighter());
        CharacterSheetView* view = waitForView(screen);
        QVERIFY(view);
        view->selectSection(QStringLiteral("inventory"));
        // The tile name is built from the entry's source and id; "base" with 5 is the sword, not
        // the torch that has the same id.
        auto* sword = view->findChild<InventoryEntryTile*>(QStringLiteral("inventoryTile_base_5"));
        QVERIFY(sword);
        QCOMPARE(sword->hint(), QStringLiteral("Нажмите, чтобы экипировать"));
        QString title;
        QString message;
        QString confirmLabel;
        // Has to be installed before the click, because it answers the dialog when it opens. A
        // QVERIFY in here returns from the lambda only; the title then stays empty and the wait
        // after the click fails the test.
        m_navigator->setModalResponder([&, confirm](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            QVERIFY(dialog);
            // The texts are copied before a button is pressed, since pressing it closes the dialog
            // and its labels may go with it.
            title = dialog->findChild<QLabel*>(QStringLiteral("confirmDialogTitle"))->text();
            message = dialog->findChild<QLabel*>(QStringLiteral("confirmDialogMessage"))->text();
            confirmLabel = dialog->confirmButton()->text();
            // The casts bring both branches of the conditional to one pointer type.
            QTest::mouseClick(confirm ? static_cast<QWidget*>(dialog->confirmButton())
                                      : static_cast<QWidget*>(dialog->cancelButton()),
                              Qt::LeftButton);
        });
        QTest::mouseClick(sword, Qt::LeftButton);
        // A filled title is the sign that the responder has run; until then the other captured
        // strings are not worth comparing.
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, QStringLiteral("Подтвердить экипировку"));
        // Names both the item and the reason for asking, so the wording depends on the entry's
        // name and on its missing proficiency.
        QCOMPARE(message, QStringLiteral("Длинный меч относится к типу \"оружие без владения\", которым персонаж "
                                         "может не владеть. Всё равно экипировать?"));
        QCOMPARE(confirmLabel, QStringLiteral("Экипировать"));

        if (confirm) {
            const Json payload = onlyQueuedPayload(QStringLiteral("toggle_equipment"));
            // "confirm" is true because the question was answered with yes. The armour test
            // expects false for an item that raises no question.
            QCOMPARE(jsonText(payload), jsonText(Json{{"source", "base"}, {"item_id", 5}, {"confirm", true}}));
            // The tile found before the click is read again, so it has to be updated in place. No
            // server reply is needed for this: the stubbed push accepts nothing.
            QTRY_VERIFY(sword->isEquippedShown());
            QCOMPARE(sword->hint(), QStringLiteral("Нажмите, чтобы снять"));
        } else {
            // Give a wrongly queued command every chance to show up.
            QTest::qWait(300);
            // Refusing must leave no trace: no command in the queue, no push sent and no change on
            // the tile.
            QVERIFY(queuedCommands().isEmpty());
            QVERIFY(m_backend->requestsTo(QStringLiteral("POST"), QStringLiteral("/sync/push")).isEmpty());
            QVERIFY(!sword->isEquippedShown());
        }
        // Only equippable tiles react to taps.
        auto* torch = view->findChild<InventoryEntryTile*>(QStringLiteral("inventoryTile_custom_5"));
        QVERIFY(torch);
        // The torch has type "item", which cannot be equipped. It offers no hint either, so
        // nothing invites a tap.
        QVERIFY(!torch->isTappable());
        QCOMPARE(torch->hint(), QString());
    }

    // The counterpart of the warning test: the mail's subtype is among the armour proficiencies,
    // so one tap equips it directly.
    void equippingAnArmourNeedsNoConfirmation()
    {
        Json character = fighter();
        // Entry 1 of the only group is the chain mail. It starts equipped in fighter() and has to
        // be off here, or the tap would take it off instead.
        character["inventory_groups"][0]["entries"][1]["equipped"] = false;
        CharacterSheetScreen* screen = openSheet(character);
        CharacterSheetView* view = waitForView(screen);
        view->selectSection(QStringLiteral("inventory"));
        auto* armour = view->findChild<InventoryEntryTile*>(QStringLiteral("inventoryTile_base_6"));
        QVERIFY(armour);
        // Records a failure if any dialog opens. It returns from the lambda alone, so the test
        // goes on to the checks below.
        m_navigator->setModalResponder([](QWidget*) { QFAIL("no dialog expected"); });
        QTest::mouseClick(armour, Qt::LeftButton);
        const Json payload = onlyQueuedPayload(QStringLiteral("toggle_equipment"));
        QCOMPARE(jsonText(payload), jsonText(Json{{"source", "base"}, {"item_id", 6}, {"confirm", false}}));
        QTRY_VERIFY(armour->isEquippedShown());
        // The armour class of the equipped armour shows in the header at once.
        auto* armorBadge = view->findChild<EHStatusBadge*>(QStringLiteral("armorBadge"));
        QVERIFY(armorBadge);
        // The bare character has 12, so 16 can only come from the mail's own "armor_class", which
        // is a string in the JSON.
        QCOMPARE(armorBadge->value(), QStringLiteral("16"));
    }

    // Without a row for the ability, the box falls back to the signed ability modifier; a matching
    // row replaces the number with its own text and decides about the shield.
    void abilityBoxShowsItsSavingThrowRow_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("ability");
        QTest::addColumn<QString>("savingThrow");
        QTest::addColumn<bool>("shield");
        QTest::addRow("no row: the signed modifier") << "[]"
                                                     << "DEX"
                                                     << "Спасбросок +2" << false;
        // 9 is one below 10, and half of -1 is rounded down to -1; truncating would give 0 and
        // show "+0".
        QTest::addRow("no row, negative modifier") << "[]"
                                                   << "CHA"
                                                   << "Спасбросок -1" << false;
        QTest::addRow("no row, zero") << "[]"
                                      << "WIS"
                                      << "Спасбросок +0" << false;
        // The row is matched by the Russian short name, whatever its case. Its "+5" is displayed
        // in place of the +3 that INT 17 would give.
        QTest::addRow("proficient row") << R"([{"name":"инт","value":"+5","proficient":true}])"
                                        << "INT"
                                        << "Спасбросок +5" << true;
        QTest::addRow("row of another ability") << R"([{"name":"ИНТ","value":"+5","proficient":true}])"
                                                << "DEX"
                                                << "Спасбросок +2" << false;
        // Later rows for the same ability are ignored completely: neither the +9 nor its
        // proficiency shows. A row without "proficient" counts as not proficient.
        QTest::addRow("first matching row wins")
            << R"([{"name":"ЛОВ","value":"+4"},{"name":"ЛОВ","value":"+9","proficient":true}])"
            << "DEX"
            << "Спасбросок +4" << false;
    }

    void abilityBoxShowsItsSavingThrowRow()
    {
        QFETCH(QString, rows);
        QFETCH(QString, ability);
        QFETCH(QString, savingThrow);
        QFETCH(bool, shield);
        Json character = bareCharacter();
        character["saving_throw_rows"] = Json::parse(rows.toStdString());
        CharacterSheetView* view = waitForView(openSheet(character));
        QVERIFY(view);
        QWidget* box = view->findChild<QWidget*>(QStringLiteral("abilityBox_") + ability);
        QVERIFY(box);
        QCOMPARE(box->findChild<EHText*>(QStringLiteral("abilitySavingThrow"))->text(), savingThrow);
        // The shield widget exists for every ability and is only hidden. isHidden() looks at the
        // widget's own flag, so the result does not depend on whether its parents are on screen.
        QCOMPARE(!box->findChild<QWidget*>(QStringLiteral("proficiencyShield"))->isHidden(), shield);
        // The expected modifier is computed by the model from the same JSON, so this checks that
        // the box shows the model's number. The fixed numbers are in the data rows.
        const qint64 modifier = CharacterDetail::fromJson(character).abilityModifier(ability);
        QCOMPARE(box->findChild<EHText*>(QStringLiteral("abilityModifier"))->text(),
                 CharacterSheetFormat::signedNumber(modifier));
    }

    // The text shows both numbers as they are, while the fraction is kept between 0 and 1: 9 of 18
    // is 0.5, 30 of 18 stops at 1 and -4 of 18 at 0. A maximum of zero or less gives 0, so there
    // is no division by it.
    void healthBarWithNoMaximumIsEmpty_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("fraction");
        QTest::addRow("0 of 0") << 0 << 0 << "0/0" << 0.0;
        QTest::addRow("5 of 0") << 5 << 0 << "5/0" << 0.0;
        QTest::addRow("5 of -3") << 5 << -3 << "5/-3" << 0.0;
        QTest::addRow("half") << 9 << 18 << "9/18" << 0.5;
        QTest::addRow("above the maximum") << 30 << 18 << "30/18" << 1.0;
        QTest::addRow("below zero") << -4 << 18 << "-4/18" << 0.0;
    }

    void healthBarWithNoMaximumIsEmpty()
    {
        QFETCH(int, current);
        QFETCH(int, maximum);
        QFETCH(QString, text);
        QFETCH(qreal, fraction);
        Json character = bareCharacter();
        character["current_hp"] = current;
        character["hit_points"] = maximum;
        CharacterSheetView* view = waitForView(openSheet(character));
        QVERIFY(view);
        LabeledProgressBar* bar = view->header()->healthBar();
        QCOMPARE(bar->valueText(), text);
        QCOMPARE(bar->fraction(), fraction);
    }

    // The badge and the button appear together from one pending level up; zero and negative counts
    // show neither. The alignment badge depends on nothing but the alignment.
    void levelUpAndAlignmentBadgesFollowTheCharacter_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("alignment");
        QTest::addRow("nothing pending, no alignment") << 0 << false;
        QTest::addRow("one pending") << 1 << false;
        QTest::addRow("two pending with alignment") << 2 << true;
        QTest::addRow("negative pending") << -1 << true;
    }

    void levelUpAndAlignmentBadgesFollowTheCharacter()
    {
        QFETCH(int, pending);
        QFETCH(bool, alignment);
        Json character = bareCharacter();
        character["pending_level_ups"] = pending;
        if (alignment) {
            character["alignment"] = {{"id", 1}, {"name", "Хаотично-добрый"}, {"short_name", "ХД"}};
        }
        CharacterSheetView* view = waitForView(openSheet(character));
        QVERIFY(view);
        auto* pendingBadge = view->findChild<EHStatusBadge*>(QStringLiteral("pendingLevelUpBadge"));
        auto* button = view->findChild<EHButton*>(QStringLiteral("levelUpButton"));
        QCOMPARE(pendingBadge != nullptr, pending >= 1);
        QCOMPARE(button != nullptr, pending > 0);
        // The button is used here without a check of its own. The two comparisons above let the
        // test get this far only if both widgets exist or both are absent.
        if (pendingBadge) {
            QCOMPARE(pendingBadge->value(), QStringLiteral("+%1").arg(pending));
            QCOMPARE(pendingBadge->valueColor(), QColor(0xD7, 0xA3, 0x5D));
            QCOMPARE(button->label(), QStringLiteral("Повысить уровень"));
        }
        auto* alignmentBadge = view->findChild<EHStatusBadge*>(QStringLiteral("alignmentBadge"));
        QCOMPARE(alignmentBadge != nullptr, alignment);
        if (alignmentBadge) {
            // The full name is shown, not the "short_name" sent along with it.
            QCOMPARE(alignmentBadge->value(), QStringLiteral("Хаотично-добрый"));
        }
        QCOMPARE(view->findChild<EHStatusBadge*>(QStringLiteral("levelBadge"))->value(), QStringLiteral("3"));
    }

    // The output order is fixed as gold, silver, copper, electrum, platinum, whatever the order in
    // the JSON. Coins without a positive amount are skipped, and if none remain the text is "Нет".
    void moneyIsWrittenCoinByCoin_data()
    {
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("text");
        QTest::addRow("gold and copper") << R"({"gp":15,"cp":3})"
                                         << "15 зм, 3 мм";
        QTest::addRow("every coin, in order") << R"({"pp":1,"ep":2,"cp":3,"sp":4,"gp":5})"
                                              << "5 зм, 4 см, 3 мм, 2 эм, 1 пм";
        QTest::addRow("no coins") << "{}"
                                  << "Нет";
        QTest::addRow("negative coins are left out") << R"({"gp":-2,"sp":7})"
                                                     << "7 см";
        // An amount sent as a string is read as a number.
        QTest::addRow("text counts") << R"({"ep":"12"})"
                                     << "12 эм";
    }

    void moneyIsWrittenCoinByCoin()
    {
        QFETCH(QString, money);
        QFETCH(QString, text);
        // Parses and formats without opening a sheet, so no scope, router or navigator exists in
        // this test.
        const CharacterMoney parsed = CharacterMoney::fromJson(Json::parse(money.toStdString()));
        QCOMPARE(CharacterSheetFormat::formatMoney(parsed), text);
    }

    void backgroundRowsFollowWhatIsPresent()
    {
        Json character = bareCharacter();
        character["money"] = {{"gp", 15}, {"cp", 3}};
        character["languages"] = Json::array({{{"name", "Общий"}}, {{"name", "Эльфийский"}}});
        // Empty on purpose: its row must be there with no text, unlike ideals and flaws, which are
        // not set and must have no row.
        character["background"] = "";
        character["bonds"] = "Орден";
        CharacterSheetView* view = waitForView(openSheet(character));
        QVERIFY(view);
        view->selectSection(QStringLiteral("info"));
        QWidget* section = view->currentSection();
        // Returns a marker for a missing row, so that a missing row and a row with an empty value
        // cannot be mistaken for one another.
        const auto valueOf = [section](const char* name) -> QString {
            QWidget* row = section->findChild<QWidget*>(QLatin1String(name));
            return row ? row->findChild<EHText*>(QStringLiteral("infoValue"))->text() : QStringLiteral("<absent>");
        };
        QCOMPARE(valueOf("infoLanguages"), QStringLiteral("Общий, Эльфийский"));
        QCOMPARE(valueOf("infoMoney"), QStringLiteral("15 зм, 3 мм"));
        QCOMPARE(valueOf("infoBackground"), QString());
        QCOMPARE(valueOf("infoBonds"), QStringLiteral("Орден"));
        QCOMPARE(valueOf("infoIdeals"), QStringLiteral("<absent>"));
        QCOMPARE(valueOf("infoFlaws"), QStringLiteral("<absent>"));
    }

    // Five rows go in and three come out. "dex" and "DEX" end up in one group; "LUCK" is no known
    // ability, and the last row has no group, so both are left out.
    void skillsAreGroupedByAbilityAndUnknownGroupsHidden()
    {
        Json character = bareCharacter();
        character["skill_rows"] = Json::parse(R"([
            {"name":"Скрытность","group":"dex","value":"+4","proficient":true},
            {"name":"Акробатика","group":"DEX","value":"+2"},
            {"name":"Гадание","group":"LUCK","value":"+9"},
            {"name":"Магия","group":"INT","value":"+5","proficient":true},
            {"name":"Безымянный","value":"+1"}])");
        CharacterSheetView* view = waitForView(openSheet(character));
        QVERIFY(view);
        view->selectSection(QStringLiteral("skills"));
        QWidget* section = view->currentSection();
        QList<QWidget*> groups;
        // Groups are found by the start of their name, not by the two expected names, so an
        // additional group for an unknown ability would show up in the count.
        for (QWidget* child : section->findChildren<QWidget*>()) {
            if (child->objectName().startsWith(QStringLiteral("skillGroup_"))) {
                groups << child;
            }
        }
        // findChildren() follows the object tree, not the screen, so the groups are put in order
        // of height before being compared.
        std::sort(groups.begin(), groups.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0]->objectName(), QStringLiteral("skillGroup_DEX"));
        QCOMPARE(groups[1]->objectName(), QStringLiteral("skillGroup_INT"));
        QCOMPARE(groups[0]->findChild<EHText*>(QStringLiteral("skillGroupTitle"))->text(),
                 QStringLiteral("Ловкость · ЛОВ"));
        QStringList names;
        for (EHText* text : section->findChildren<EHText*>(QStringLiteral("skillName"))) {
            names << text->text();
        }
        QVERIFY(!names.contains(QStringLiteral("Гадание")));
        QVERIFY(!names.contains(QStringLiteral("Безымянный")));
        // The three that remain are the two DEX skills and the INT one. The exact count also
        // catches a skill listed twice.
        QCOMPARE(names.size(), 3);
        // Within a group, by name.
        QList<EHText*> dex = groups[0]->findChildren<EHText*>(QStringLiteral("skillName"));
        // Sorts in reading order, by line and then by column, in window coordinates because the
        // names may have different parents. The factor keeps a line ahead of any column as long as
        // x stays below 10000: y 100, x 500 gives 1000500, still less than 1010000 for y 101, x 0.
        std::sort(dex.begin(), dex.end(), [](EHText* a, EHText* b) {
            return a->mapTo(a->window(), QPoint()).y() * 10000 + a->mapTo(a->window(), QPoint()).x() <
                   b->mapTo(b->window(), QPoint()).y() * 10000 + b->mapTo(b->window(), QPoint()).x();
        });
        // The JSON lists these two the other way round, so this order must come from sorting.
        QCOMPARE(dex[0]->text(), QStringLiteral("Акробатика"));
        QCOMPARE(dex[1]->text(), QStringLiteral("Скрытность"));
    }

    void selectedSectionSurvivesChangesAndFallsBackToStats()
    {
        CharacterSheetView* view = waitForView(openSheet(withSlots(bareCharacter(), {{"1", {2, 0}}})));
        QVERIFY(view);
        view->selectSection(QStringLiteral("spells"));
        SheetSectionTab* tab = view->tabs()->tab(QStringLiteral("spells"));
        QVERIFY(tab->isSelected());
        // Straight after the selection the tab is either still animating or, if the animation is
        // already over, at full emphasis. The next line waits for the end.
        QVERIFY(tab->isAnimating() || tab->emphasis() == 1.0);
        QTRY_COMPARE(tab->emphasis(), 1.0);
        // A copy, so the changes below reach the view only through setCharacter().
        CharacterDetail changed = view->character();
        changed.currentHp = 1;
        view->setCharacter(changed);
        QCOMPARE(view->selectedSection(), QStringLiteral("spells"));
        // The slot rows stay in the character, yet the section must go: it depends on the spells,
        // not on the slots. The selected section has then vanished, and the view moves to "stats".
        changed.spells.clear();
        view->setCharacter(changed);
        QCOMPARE(view->selectedSection(), QStringLiteral("stats"));
        QCOMPARE(view->visibleSections(), QStringList{QStringLiteral("stats")});
        QVERIFY(view->tabs()->tab(QStringLiteral("stats"))->isSelected());
    }

    // Follows a click on a known spell through to the details sheet and checks the spell's texts
    // there.
    void spellOpensTheDetailsSheet()
    {
        Json character = withSlots(bareCharacter(), {{"1", {2, 0}}});
        // Gives a label for "V" but none for "material", so that both ways of naming a component
        // are covered.
        character["component_labels"] = {{"V", "Вербальный"}};
        character["spells"][1]["components"] = Json::array({"V", "material"});
        CharacterSheetView* view = waitForView(openSheet(character));
        QVERIFY(view);
        view->selectSection(QStringLiteral("spells"));
        auto* section = qobject_cast<SheetSpellsSection*>(view->currentSection());
        QVERIFY(section && section->knownSpells());
        // withSlots() adds two spells, but the list has one row: the level 0 spell is not among
        // its rows.
        QCOMPARE(section->knownSpells()->rowCount(), 1);
        QCOMPARE(section->badge()->value(), QStringLiteral("13"));
        // Becomes null by itself if the sheet is destroyed, so the wait below never looks at a
        // dangling pointer.
        QPointer<EHSpellDetailsSheet> sheet;
        // The surface may be the details sheet itself or a frame around it, so both are tried. The
        // sheet is left open, to be read after the click.
        m_navigator->setModalResponder([&sheet](QWidget* surface) {
            sheet = qobject_cast<EHSpellDetailsSheet*>(surface);
            if (!sheet) {
                sheet = surface->findChild<EHSpellDetailsSheet*>();
            }
        });
        // The click goes to the list itself, at the middle of the area that the list reports for
        // the row.
        const QRect row = section->knownSpells()->rowRect(0);
        QTest::mouseClick(section->knownSpells(), Qt::LeftButton, {}, row.center());
        QTRY_VERIFY(sheet);
        QCOMPARE(sheet->details().title, QStringLiteral("Волшебная стрела"));
        QCOMPARE(sheet->details().description, QStringLiteral("Три дротика."));
        // Without this flag the test would pass when no chip carries the caption, since the
        // comparison in the loop would never run.
        bool components = false;
        for (const auto& [caption, value] : sheet->details().chips) {
            if (caption == QStringLiteral("Компоненты")) {
                components = true;
                // "V" is replaced by the character's own label; "material" has none there and
                // falls back to its one-letter form.
                QCOMPARE(value, QStringLiteral("Вербальный, М"));
            }
        }
        QVERIFY(components);
    }

    void failedLoadShowsTheErrorViewAndRetries()
    {
        // Replies are given out in order: the first load gets the 404 and the retry gets the
        // character.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId),
                      QList<FakeResponse>{FakeResponse::json(Json{{"message", "Персонаж не найден."}}, 404),
                                          FakeResponse::json(answer(bareCharacter()))});
        CharacterSheetScreen* screen = openSheet();
        QVERIFY(screen);
        // Visibility is checked, not existence, as the error view can be reached on the screen in
        // other states too.
        QTRY_VERIFY(screen->errorView()->isVisible());
        QVERIFY2(screen->errorView()->errorText().contains(QStringLiteral("404")),
                 qPrintable(screen->errorView()->errorText()));
        QCOMPARE(screen->errorView()->findChild<EHText*>(QStringLiteral("sheetErrorTitle"))->text(),
                 QStringLiteral("Не удалось загрузить персонажа"));
        // While the error is shown there is no sheet view, so waitForView() below can only succeed
        // through the retry.
        QCOMPARE(screen->view(), nullptr);
        QTest::mouseClick(screen->errorView()->retryButton(), Qt::LeftButton);
        QVERIFY(waitForView(screen));
        // Exactly two requests: the failed load is not repeated until the button is pressed, and
        // one press sends one request.
        QCOMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId)).size(),
                 2);
    }

    // Leaving depends on what lies beneath the sheet: with a route below, it goes back to that; as
    // the only route, it is replaced by the roster.
    void backLeavesForTheRoster_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::addRow("opened over the roster") << false;
        QTest::addRow("nothing below it") << true;
    }
    void backLeavesForTheRoster()
    {
        QFETCH(bool, alone);
        // The roster opened in the "alone" case loads its own data, so its two requests get empty
        // replies.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/characters"),
                      FakeResponse::json(Json{{"characters", Json::array()}}));
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"),
                      FakeResponse::json(Json{{"notifications", Json::array()}, {"unread_count", 0}}));
        CharacterSheetScreen* screen = openSheet(bareCharacter());
        QVERIFY(screen);
        if (alone) {
            // The predicate rejects every route, so the whole stack goes, including the home page,
            // and the new sheet stands alone.
            runDetached(m_navigator->pushNamedAndRemoveUntil(QStringLiteral("/characters/sheet/%1").arg(characterId),
                                                             QVariant::fromValue(int(characterId)),
                                                             [](const Route&) { return false; }));
            QCoreApplication::processEvents();
            // The screen from openSheet() went away with its route, so the pointer is taken again
            // from the current one.
            screen = qobject_cast<CharacterSheetScreen*>(m_navigator->currentRoute()->page());
            QCOMPARE(m_navigator->routes().size(), 1);
        }
        CharacterSheetView* view = waitForView(screen);
        QVERIFY(view);
        QTest::mouseClick(view->findChild<EHButton*>(QStringLiteral("backToListButton")), Qt::LeftButton);
        if (alone) {
            // A roster takes the sheet's place.
            QTRY_COMPARE(m_navigator->currentRoute()->name(), QStringLiteral("/characters"));
        } else {
            // Back to the roster below, with no second one put over it.
            QTRY_COMPARE(m_navigator->currentRoute(), m_navigator->homeRoute());
        }
        // One route in both cases: the home page after going back, or the roster that replaced the
        // sheet. Two would mean that a page was put on top instead.
        QCOMPARE(m_navigator->routes().size(), 1);
    }

    void editFromTheMenuReloadsOnReturn()
    {
        CharacterSheetView* view = waitForView(openSheet(bareCharacter()));
        QVERIFY(view);
        // The menu is not opened; its actions are found by name and triggered directly, which runs
        // the same handlers without a popup.
        QMenu* menu = view->actionsMenu();
        QAction* edit = menu->findChild<QAction*>(QStringLiteral("editCharacterAction"));
        QVERIFY(edit);
        QVERIFY(menu->actions().contains(edit));
        // The change history is offered beside it.
        QAction* history = menu->findChild<QAction*>(QStringLiteral("characterHistoryAction"));
        QVERIFY(history && menu->actions().contains(history));
        QCOMPARE(history->data().toString(), QStringLiteral("history"));
        QCOMPARE(edit->text(), QStringLiteral("Редактировать персонажа"));
        QCOMPARE(edit->data().toString(), QStringLiteral("edit"));
        edit->trigger();
        QTRY_COMPARE(m_navigator->currentRoute()->name(), QStringLiteral("/characters/edit"));
        QCOMPARE(m_navigator->currentRoute()->argument(), QVariant(int(characterId)));
        // Counts requests for this character. The roster's path is the beginning of this one but
        // is counted separately: after opening, this count is 1 and the roster's is 0.
        const auto loads = [this] {
            return m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters/%1").arg(characterId))
                .size();
        };
        QCOMPARE(loads(), 1);
        const auto rosterLoads = [this] {
            return m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/characters")).size();
        };
        // Opening the sheet does not load the roster; coming back from the editor reloads it.
        QCOMPARE(rosterLoads(), 0);
        // Returning from the editor is what starts both reloads, whether or not anything was
        // changed there.
        m_navigator->pop();
        QTRY_VERIFY(rosterLoads() >= 1);
        // The return reloads the sheet, through the loading state: a new view on "stats".
        QTRY_COMPARE(loads(), 2);
        // The screen is read again from the current route, and the view from the screen, because
        // the reload replaces the earlier view.
        QTRY_VERIFY(qobject_cast<CharacterSheetScreen*>(m_navigator->currentRoute()->page())->view() != nullptr);
    }

    // Covers the three outcomes: a written file, a cancelled dialog and a folder that cannot be
    // written to.
    void exportToPdfFromTheMenu_data()
    {
        QTest::addColumn<QString>("answer");  // the dialog's answer, relative to the test folder; empty cancels
        QTest::addColumn<QString>("message"); // the start of the message shown, empty for none
        QTest::addColumn<bool>("written");
        QTest::addRow("saved") << "out/Тарен.pdf"
                               << "PDF сохранён: " << true;
        QTest::addRow("cancelled") << QString() << QString() << false;
        QTest::addRow("unwritable folder") << "missing/Тарен.pdf"
                                           << "Не удалось сохранить PDF: " << false;
    }

    void exportToPdfFromTheMenu()
    {
        // This local hides the helper function answer() for the rest of the test.
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, written);
        CharacterSheetView* view = waitForView(openSheet(withSlots(bareCharacter(), {{"1", {2, 1}}})));
        QVERIFY(view);
        QAction* action = view->actionsMenu()->findChild<QAction*>(QStringLiteral("exportPdfAction"));
        QVERIFY(action);
        QVERIFY(view->actionsMenu()->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("Экспорт в PDF"));
        QVERIFY(action->isEnabled());

        // Only "out" is created. "missing" stays absent, and that is what makes the third row fail
        // to write.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
        const QString path = answer.isEmpty() ? QString() : m_dir->filePath(answer);
        QStringList offered;
        // Takes the place of the file dialog: it records the suggested path and returns the row's
        // choice, where an empty path means cancelled.
        view->setPdfPathChooser([&offered, path](QWidget*, const QString& suggested) {
            offered << suggested;
            return path;
        });
        const auto requests = [this] { return m_backend->requests().size(); };
        // Taken after the sheet has loaded, so that the comparison at the end covers the export
        // alone.
        const qsizetype before = requests();
        action->trigger();
        QTRY_COMPARE(offered.size(), 1);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The suggestion is the character's name with ".pdf" in the user's documents folder.
        // Nothing is written there, since the chooser returns a path in the test's folder.
        QCOMPARE(offered.first(), QDir(documents).filePath(QStringLiteral("Тарен.pdf")));

        if (message.isEmpty()) {
            // No message is expected, so there is nothing to wait for; the pause gives an unwanted
            // one time to appear.
            QTest::qWait(100);
            QCOMPARE(m_navigator->currentMessage(), QString());
        } else {
            QTRY_VERIFY(m_navigator->currentMessage().startsWith(message));
        }
        if (written) {
            // The complete message ends with the path in the platform's own separators, so a
            // forward slash path has to be converted before comparing.
            QCOMPARE(m_navigator->currentMessage(), message + QDir::toNativeSeparators(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The signature that a PDF file starts with.
            QVERIFY(file.read(5) == "%PDF-");
            QProcess text;
            // Needs the pdftotext tool on the PATH; the "-" sends its text to standard output.
            // Finding the name there shows that the page holds real text and not just drawn
            // shapes.
            text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(30000));
            QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Тарен")));
        } else {
            // A failure names its reason after the prefix.
            QVERIFY(message.isEmpty() || m_navigator->currentMessage().size() > message.size());
            // Neither a cancelled nor a failed export may leave a file behind, and the next line
            // checks that the export does not create the missing folder.
            QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
            QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("missing"))));
        }
        // Printed from the character on screen: nothing is asked of the server.
        QCOMPARE(requests(), before);
    }
};

// Supplies main() with an application object and runs every private slot as a test. The .moc file
// has to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(CharacterSheetScreenTest)
#include "character_sheet_screen_test.moc"
