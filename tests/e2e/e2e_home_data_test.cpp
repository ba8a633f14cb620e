/*
 * Compares what the app's providers report with what the server answers to direct requests, so a
 * test fails when the two drift apart. init builds the chain in order: a server, a temporary
 * directory, an AppScope configured from both, then a login whose token and user id the direct
 * requests reuse. Tests act through the scope and wait for its asynchronous state to settle before
 * reading the value. Changes from outside the app, such as stopping the server or adding
 * notifications, go straight to the fixture.
 */
#include "app/app_scope.h"
#include "core/state/async_read.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/characters/domain/character_list_item.h"
#include "features/characters/domain/characters_repository.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <set>

// The data behind the home screen against the real local backend, signed in as the demo player:
// the roster online and offline, deleting a character, and the inbox paged and marked read.
class E2eHomeDataTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    std::string m_token;
    std::int64_t m_userId = 0;

    AsyncRead<QList<CharacterListItem>>& roster() { return m_scope->charactersListProvider(); }

    // On a timeout the macro records the failure and returns from this helper only, so callers
    // check the state again before they dereference its value.
    void waitForRoster() { QTRY_VERIFY_WITH_TIMEOUT(!roster().state().isLoading(), 20000); }

    // Keeps the order of the items, so comparing the result with serverIds() checks the order as
    // well as the content.
    static QList<qint64> idsOf(const QList<CharacterListItem>& items)
    {
        QList<qint64> ids;
        for (const auto& item : items) {
            ids.append(item.id);
        }
        return ids;
    }

    QList<qint64> serverIds() const
    {
        QList<qint64> ids;
        for (const auto id : e2e::characterIds(*m_backend, m_token)) {
            ids.append(id);
        }
        return ids;
    }

    // Gives -1 for a failed request or a missing field, a value no real count can have, so a bad
    // reply cannot pass for an empty inbox.
    qint64 serverUnreadCount() const
    {
        const DevReply reply = m_backend->get("/api/notifications", m_token);
        return reply.status == 200 ? reply.body.value("unread_count", qint64(-1)) : -1;
    }

    // Waits out both the first load and a running loadMore. The value is tested before it is
    // dereferenced because there may be none yet.
    static void settle(const NotificationInboxController& inbox)
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            !inbox.state().isLoading() && !(inbox.state().value() && inbox.state().value()->isLoadingMore), 20000);
    }

private Q_SLOTS:
    // Each case starts a fresh backend and installation signed in with the demo account.
    void init()
    {
        m_backend = e2e::startBackend();
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        m_token = signedIn.value().token.toStdString();
        m_userId = signedIn.value().userId.toLongLong();
        // toLongLong gives 0 for text that is not a number, so this check also catches an unusable
        // id.
        QVERIFY(m_userId > 0);
    }

    void cleanup()
    {
        // The scope was configured from the server and the directory, so it goes before either of
        // them. The directory goes last, as QTemporaryDir deletes its files when destroyed.
        m_scope.reset();
        m_backend.reset();
        m_files.reset();
    }

    void theRosterListsTheDemoCharactersAndStaysOffline()
    {
        waitForRoster();
        QVERIFY2(roster().state().hasData(), qPrintable(roster().state().errorText()));
        // A copy, because the same provider is read again below and its new value is compared with
        // this one.
        const QList<CharacterListItem> online = *roster().state().value();
        QVERIFY(!online.isEmpty());
        QCOMPARE(idsOf(online), serverIds());
        for (const CharacterListItem& item : online) {
            // Every field the list shows is served, none falls back to its default.
            QVERIFY(item.name != QStringLiteral("Безымянный персонаж"));
            QVERIFY(item.className != QStringLiteral("Класс"));
            QVERIFY(item.raceName != QStringLiteral("Раса"));
            QVERIFY(item.level >= 1);
            QVERIFY(item.isCompleted());
            QVERIFY(item.avatar.has_value());
        }

        // With the server stopped before the reload, the list can no longer come from the network,
        // yet it has to equal the one read online.
        m_backend->stop();
        roster().invalidate();
        // Checked before any wait, so invalidate() itself has to start the refresh. Without this,
        // the wait below could pass on the old state.
        QVERIFY(roster().state().isRefreshing());
        waitForRoster();
        QVERIFY2(roster().state().hasData(), qPrintable(roster().state().errorText()));
        QVERIFY(*roster().state().value() == online);
    }

    void deletingACharacterRemovesItOnTheServer()
    {
        waitForRoster();
        const QList<qint64> before = serverIds();
        // Two characters at least, so one is left after the deletion and the final comparison is
        // not between two empty lists.
        QVERIFY(before.size() >= 2);
        const qint64 doomed = before.first();
        testsupport::await(m_scope->charactersRepositoryProvider().deleteCharacter(doomed));
        QVERIFY(!serverIds().contains(doomed));
        QCOMPARE(serverIds().size(), before.size() - 1);

        // The deletion went through the repository, so the roster is told to read again before it
        // is compared with the server.
        roster().invalidate();
        waitForRoster();
        QCOMPARE(idsOf(*roster().state().value()), serverIds());
    }

    void theInboxPagesAndMarksRead()
    {
        // More than one page of the inbox: the demo account's own notifications and 40 more.
        for (int index = 0; index < 40; ++index) {
            // Added before the inbox controller is requested below, so its first load already
            // meets them. The ids run from 1 to 40 and the names from 0 to 39.
            m_backend->server().addNotification(m_userId, "level_up_available",
                                                {{"character_id", index + 1},
                                                 {"character_name", "Герой " + std::to_string(index)},
                                                 {"available_level", 2}});
        }
        // The starting point for the later checks. It includes the demo account's own unread
        // items, so the test relies on differences and not on a fixed total.
        const qint64 unread = serverUnreadCount();
        QVERIFY(unread >= 40);

        const std::shared_ptr<NotificationInboxController> inbox = m_scope->notificationInboxProvider();
        settle(*inbox);
        QVERIFY2(inbox->state().hasData(), qPrintable(inbox->state().errorText()));
        QCOMPARE(inbox->state().value()->items.size(), 30);
        // Only 30 items are loaded while at least 40 are unread, so this number cannot come from
        // counting the loaded page.
        QCOMPARE(inbox->unreadCount(), unread);
        QVERIFY(inbox->state().value()->nextBeforeId.has_value());

        // Each round follows the cursor to an older page. The limit of 10 turns a cursor that
        // never clears into a failure below instead of an endless loop.
        for (int round = 0; round < 10 && inbox->state().value()->nextBeforeId; ++round) {
            testsupport::await(inbox->loadMore());
            QVERIFY2(inbox->state().hasData(), qPrintable(inbox->state().errorText()));
        }
        // The iterators found below point into this copy, so they stay valid when markRead changes
        // the controller's own list.
        const QList<NotificationItem> items = inbox->state().value()->items;
        QVERIFY(!inbox->state().value()->nextBeforeId);
        // More than the 40 added above, so the account's own notifications were reached too.
        QVERIFY(items.size() > 40);
        std::set<qint64> ids;
        for (const NotificationItem& item : items) {
            // insert() reports false for an id already in the set, which would mean that two pages
            // overlap.
            QVERIFY2(ids.insert(item.id).second, "a notification is listed twice");
            QVERIFY(item.occurredAt.has_value());
        }
        // The demo data has both known kinds, with the payload keys the inbox shows.
        const auto game = std::find_if(items.begin(), items.end(),
                                       [](const NotificationItem& item) { return item.isLobbyGameScheduled(); });
        QVERIFY(game != items.end());
        QVERIFY(game->lobbyId().has_value());
        QVERIFY(!game->lobbyName().isEmpty());
        QVERIFY(game->scheduledAt().has_value());
        const auto levelUp = std::find_if(items.begin(), items.end(),
                                          [](const NotificationItem& item) { return item.isLevelUpAvailable(); });
        QVERIFY(levelUp != items.end());
        QVERIFY(levelUp->characterId().has_value());
        QVERIFY(levelUp->availableLevel().has_value());

        const auto unreadItem =
            std::find_if(items.begin(), items.end(), [](const NotificationItem& item) { return !item.isRead(); });
        QVERIFY(unreadItem != items.end());
        // Kept by id because the item has to be found again in the controller's new list after the
        // call.
        const qint64 markedId = unreadItem->id;
        testsupport::await(inbox->markRead(*unreadItem));
        // The controller and the server are checked separately: with 45 unread before, both have
        // to say 44 now.
        QCOMPARE(inbox->unreadCount(), unread - 1);
        QCOMPARE(serverUnreadCount(), unread - 1);
        const auto marked = std::find_if(inbox->state().value()->items.begin(), inbox->state().value()->items.end(),
                                         [markedId](const NotificationItem& item) { return item.id == markedId; });
        QVERIFY(marked->isRead());

        // A reload agrees with the server.
        testsupport::await(inbox->load());
        QCOMPARE(inbox->unreadCount(), unread - 1);
    }
};

QTEST_GUILESS_MAIN(E2eHomeDataTest)
#include "e2e_home_data_test.moc"
