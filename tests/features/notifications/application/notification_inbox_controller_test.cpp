/*
 * Checks how the notification inbox loads, pages, reloads and marks items as read, by scripting
 * HTTP answers and then looking at the controller's state and the requests it sent. A test
 * registers its answers first, because a new controller starts loading at once, then creates one
 * with makeInbox() and waits with settle(). Answers given as a list are used up one per request,
 * and a delay on one holds a request open long enough to observe the state in between. The last
 * test uses the scope's shared inbox instead of one of its own.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/async/detached.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "features/notifications/data/notification_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A page of unread "level_up_available" notifications with these ids.
Json pageOf(std::initializer_list<int> ids, int unread, std::optional<int> next)
{
    // Made an array up front, so that an empty id list would still give [] and not null.
    Json items = Json::array();
    for (const int id : ids) {
        items.push_back(Json{{"id", id},
                             {"type", "level_up_available"},
                             {"occurred_at", "2024-05-01T10:00:00Z"},
                             {"data", {{"character_id", id}}},
                             {"read_at", nullptr}});
    }
    Json page = Json{{"notifications", items}, {"unread_count", unread}};
    // The key is written even without a cursor, as an explicit null. A test that needs it absent
    // has to erase it.
    page["next_before_id"] = next ? Json(*next) : Json(nullptr);
    return page;
}

// The server's answer to a mark-read: the single item under "notification", now with a read_at
// time. It carries fewer fields than the items of a page.
Json readCopy(int id)
{
    return Json{{"notification", {{"id", id}, {"type", "level_up_available"}, {"read_at", "2024-05-02T09:00:00Z"}}}};
}

// Reads the ids in the order shown. An inbox without data gives an empty list, just like one with
// no items, so tests that care about the difference also check hasValue().
QList<qint64> idsOf(const NotificationInboxController& inbox)
{
    QList<qint64> ids;
    if (inbox.state().value()) {
        for (const auto& item : inbox.state().value()->items) {
            ids.append(item.id);
        }
    }
    return ids;
}

} // namespace

// The inbox state holder over the real repository and HTTP: first page at creation, paging by
// cursor without repeats, single-flight loads and one mark-read request per notification.
class NotificationInboxControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    // A controller of the test's own, apart from the shared one in the scope. Register the page
    // answers before calling this, because the first request follows from the creation.
    std::unique_ptr<NotificationInboxController> makeInbox()
    {
        return std::make_unique<NotificationInboxController>(m_scope->notificationRepositoryProvider());
    }

    // Waits until neither a first load, a reload nor a further page is running. An error counts as
    // settled too. The value is tested before isLoadingMore is read, since a failed first load
    // leaves none.
    static void settle(const NotificationInboxController& inbox)
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            !inbox.state().isLoading() && !(inbox.state().value() && inbox.state().value()->isLoadingMore), 10000);
    }

    int pageRequests() const { return int(m_backend->requestsTo("GET", "/notifications").size()); }
    // The cursor sent with a page request, counted from 0. Request 0 is the load at creation, so
    // the first loadMore() is request 1. The request must already have been recorded.
    QString cursorOf(int request) const
    {
        return m_backend->requestsTo("GET", "/notifications").at(request).queryValue(QStringLiteral("before_id"));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        // The session is saved before a controller exists, because creating one sends a request
        // straight away.
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token"), QStringLiteral("1"), {}, {}}));
    }
    void cleanup()
    {
        // The scope goes first, while the backend it talks to and the folder it was configured
        // with still exist.
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    void loadsTheFirstPageWhenCreated()
    {
        m_backend->on("GET", "/notifications", FakeResponse::json(pageOf({9, 8}, 5, 8)));
        const auto inbox = makeInbox();
        // Nothing has been awaited since the creation, so this shows that the load starts by
        // itself. Until data arrives the unread count reads as 0.
        QVERIFY(inbox->state().isLoading());
        QVERIFY(!inbox->state().hasValue());
        QCOMPARE(inbox->unreadCount(), qint64(0));
        settle(*inbox);
        QVERIFY(inbox->state().hasData());
        QCOMPARE(idsOf(*inbox), (QList<qint64>{9, 8}));
        // Five unread with only two items on the page: the count is the server's figure for the
        // whole inbox, not a tally of the loaded items.
        QCOMPARE(inbox->state().value()->unreadCount, qint64(5));
        QCOMPARE(inbox->state().value()->nextBeforeId, std::optional<qint64>(8));
        QVERIFY(!inbox->state().value()->isLoadingMore);
        QCOMPARE(inbox->unreadCount(), qint64(5));
        QCOMPARE(pageRequests(), 1);
        // The first page is asked for without a cursor; before_id appears only from the next page
        // on.
        QVERIFY(!m_backend->requestsTo("GET", "/notifications")[0].query.hasQueryItem(QStringLiteral("before_id")));
    }

    // Later pages are appended in page order, leaving out what is already shown (also repeats within
    // the page); the count and the cursor come from the newest page.
    void loadMoreAppendsWithoutRepeats()
    {
        // The second page holds 8 and 9, which are already shown, and 7 twice. Only 7 and 6 are
        // new, so 10, 9, 8 becomes 10, 9, 8, 7, 6. Its delay of 200 ms keeps the request open
        // while the state in between is checked.
        m_backend->on("GET", "/notifications",
                      QList<FakeResponse>{FakeResponse::json(pageOf({10, 9, 8}, 6, 8)),
                                          FakeResponse::json(pageOf({8, 7, 9, 7, 6}, 4, 6)).after(200ms),
                                          FakeResponse::json(pageOf({5}, 4, std::nullopt))});
        const auto inbox = makeInbox();
        settle(*inbox);

        // Attached after the first load has settled, so it counts only what loadMore() causes.
        QSignalSpy changed(inbox.get(), &StateNotifier::changed);
        // Kept in a variable and awaited later: the call runs up to its first wait, and the
        // flagged state must be visible by then, with exactly one change signalled.
        auto more = inbox->loadMore();
        // The data stays, flagged while the page loads.
        QCOMPARE(changed.count(), 1);
        QVERIFY(inbox->state().hasData());
        QVERIFY(inbox->state().value()->isLoadingMore);
        QCOMPARE(idsOf(*inbox), (QList<qint64>{10, 9, 8}));
        testsupport::await(std::move(more));
        QCOMPARE(cursorOf(1), QStringLiteral("8"));
        QCOMPARE(idsOf(*inbox), (QList<qint64>{10, 9, 8, 7, 6}));
        QCOMPARE(inbox->state().value()->unreadCount, qint64(4));
        QCOMPARE(inbox->state().value()->nextBeforeId, std::optional<qint64>(6));
        QVERIFY(!inbox->state().value()->isLoadingMore);

        testsupport::await(inbox->loadMore());
        QCOMPARE(cursorOf(2), QStringLiteral("6"));
        QCOMPARE(idsOf(*inbox), (QList<qint64>{10, 9, 8, 7, 6, 5}));
        // The page came with a null cursor, so the stored one is cleared and the end of the list
        // is known.
        QVERIFY(!inbox->state().value()->nextBeforeId);
    }

    void lastPageEndsPaging_data()
    {
        QTest::addColumn<QString>("cursor");
        QTest::addRow("no next_before_id") << "absent";
        QTest::addRow("null") << "null";
        QTest::addRow("zero") << "0";
    }
    void lastPageEndsPaging()
    {
        QFETCH(QString, cursor);
        Json page = pageOf({3, 2}, 2, std::nullopt);
        if (cursor == QStringLiteral("absent")) {
            // pageOf() writes the key even for a missing cursor, so this row has to remove it.
            page.erase("next_before_id");
        } else {
            // Parsing turns the row's text into the JSON value itself: null or the number 0. A
            // cursor of 0 ends paging just as a missing one does.
            page["next_before_id"] = Json::parse(cursor.toStdString());
        }
        m_backend->on("GET", "/notifications", FakeResponse::json(page));
        const auto inbox = makeInbox();
        settle(*inbox);
        QSignalSpy changed(inbox.get(), &StateNotifier::changed);
        testsupport::await(inbox->loadMore());
        QCOMPARE(pageRequests(), 1);
        // With no further page the call does not even flag the state as loading, so listeners hear
        // nothing.
        QCOMPARE(changed.count(), 0);
    }

    // One page request at a time: a load or a further page asked for while one runs does nothing.
    void loadsDoNotOverlap_data()
    {
        QTest::addColumn<bool>("runningMore");
        QTest::addColumn<bool>("askMore");
        QTest::addRow("load during load") << false << false;
        QTest::addRow("more during load") << false << true;
        QTest::addRow("load during more") << true << false;
        QTest::addRow("more during more") << true << true;
    }
    void loadsDoNotOverlap()
    {
        QFETCH(bool, runningMore);
        QFETCH(bool, askMore);
        // The 400 ms leave room for the second call to come while this request is still open.
        const FakeResponse slow = FakeResponse::json(pageOf({4, 3}, 2, 3)).after(400ms);
        // A further page needs a first one with a cursor, so those rows get a quick page before
        // the slow one. In the other rows the load at creation is itself the slow request.
        m_backend->on("GET", "/notifications",
                      runningMore ? QList<FakeResponse>{FakeResponse::json(pageOf({5}, 2, 5)), slow}
                                  : QList<FakeResponse>{slow});
        const auto inbox = makeInbox();
        int expectedRequests = 1;
        if (runningMore) {
            settle(*inbox);
            // Detached, because awaiting it here would end the very request that the next call is
            // meant to overlap.
            runDetached(inbox->loadMore());
            expectedRequests = 2;
        }
        // Waits until the slow request has reached the backend, so the second call surely finds
        // one running.
        QTRY_COMPARE_WITH_TIMEOUT(pageRequests(), expectedRequests, 10000);
        testsupport::await(askMore ? inbox->loadMore() : inbox->load());
        settle(*inbox);
        // A request sent late by the second call would show up only once pending events have run,
        // so they are drained before the final count.
        testsupport::drainEvents();
        QCOMPARE(pageRequests(), expectedRequests);
    }

    void reloadKeepsTheDataAndReplacesIt()
    {
        // Three answers in turn: the first page, the further page, then the reload, slowed down so
        // that its state in between can be checked.
        m_backend->on("GET", "/notifications",
                      QList<FakeResponse>{FakeResponse::json(pageOf({3, 2}, 2, 2)),
                                          FakeResponse::json(pageOf({1}, 1, 1)),
                                          FakeResponse::json(pageOf({4, 3}, 3, 3)).after(200ms)});
        const auto inbox = makeInbox();
        settle(*inbox);
        testsupport::await(inbox->loadMore());
        QCOMPARE(idsOf(*inbox), (QList<qint64>{3, 2, 1}));

        auto reload = inbox->load();
        QVERIFY(inbox->state().isLoading());
        // Loading and refreshing hold together during a reload: the old list of 3, 2, 1 stays
        // readable until the new page arrives.
        QVERIFY(inbox->state().isRefreshing());
        QCOMPARE(idsOf(*inbox), (QList<qint64>{3, 2, 1}));
        testsupport::await(std::move(reload));
        // A reload starts the list over from the first page.
        QCOMPARE(idsOf(*inbox), (QList<qint64>{4, 3}));
        // The cursor starts over as well. Were the old 1 kept, the next further page would skip
        // whatever lies between 3 and 1.
        QCOMPARE(inbox->state().value()->nextBeforeId, std::optional<qint64>(3));
        QCOMPARE(inbox->unreadCount(), qint64(3));
    }

    void failuresKeepTheData_data()
    {
        QTest::addColumn<bool>("more");
        QTest::addRow("reload") << false;
        QTest::addRow("further page") << true;
    }
    void failuresKeepTheData()
    {
        QFETCH(bool, more);
        m_backend->on("GET", "/notifications",
                      QList<FakeResponse>{FakeResponse::json(pageOf({3, 2}, 2, 2)),
                                          FakeResponse::json(Json{{"message", "down"}}, 500)});
        const auto inbox = makeInbox();
        settle(*inbox);
        // Neither call throws here. A failed page request ends up in the state, unlike a failed
        // mark-read, which is thrown to the caller.
        testsupport::await(more ? inbox->loadMore() : inbox->load());
        QVERIFY(inbox->state().hasError());
        // Rethrows the stored error to check its type: the state holds the original HttpFailure.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, std::rethrow_exception(inbox->state().error()));
        QCOMPARE(idsOf(*inbox), (QList<qint64>{3, 2}));
        QVERIFY(!inbox->state().value()->isLoadingMore);
        // The cursor still points at the page that failed, so a repeated loadMore() asks for the
        // same place in the list.
        QCOMPARE(inbox->state().value()->nextBeforeId, std::optional<qint64>(2));
        // A further page can be asked for again after the failure.
        m_backend->on("GET", "/notifications", FakeResponse::json(pageOf({1}, 1, std::nullopt)));
        testsupport::await(inbox->loadMore());
        // Success clears the error. In the reload row this works as well, because the earlier
        // items and cursor were kept.
        QVERIFY(inbox->state().hasData());
        QCOMPARE(idsOf(*inbox), (QList<qint64>{3, 2, 1}));
    }

    void aFailedFirstLoadIsAnErrorWithoutData()
    {
        m_backend->on("GET", "/notifications", FakeResponse::json(Json{{"message", "down"}}, 503));
        const auto inbox = makeInbox();
        settle(*inbox);
        QVERIFY(inbox->state().hasError());
        QVERIFY(!inbox->state().hasValue());
        QCOMPARE(inbox->unreadCount(), qint64(0));
        // Without a first page there is no cursor to continue from, so the call sends nothing and
        // does not repeat the first load.
        testsupport::await(inbox->loadMore()); // nothing to page from
        QCOMPARE(pageRequests(), 1);
    }

    void markReadReplacesTheItemAndLowersTheCount_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<qint64>("after");
        QTest::addRow("two unread") << 2 << qint64(1);
        // The page says 0 unread although its items are unread. The count must stop at 0 and not
        // become -1.
        QTest::addRow("count already 0") << 0 << qint64(0);
    }
    void markReadReplacesTheItemAndLowersTheCount()
    {
        QFETCH(int, unread);
        QFETCH(qint64, after);
        m_backend->on("GET", "/notifications", FakeResponse::json(pageOf({3, 2}, unread, std::nullopt)));
        m_backend->on("PATCH", "/notifications/2/read", FakeResponse::json(readCopy(2)));
        const auto inbox = makeInbox();
        settle(*inbox);
        // A copy, so the item passed on does not depend on the list that the call is about to
        // change.
        const NotificationItem item = inbox->state().value()->items.at(1);
        testsupport::await(inbox->markRead(item));
        QCOMPARE(m_backend->requestsTo("PATCH", "/notifications/2/read").size(), 1);
        const auto& items = inbox->state().value()->items;
        // The item is replaced in place: number 2 is still at index 1, and its neighbour stays
        // unread.
        QVERIFY(items.at(1).isRead());
        QVERIFY(!items.at(0).isRead());
        QCOMPARE(inbox->state().value()->unreadCount, after);
        QVERIFY(!inbox->isMarkingRead(2));
    }

    void aReadNotificationSendsNothing()
    {
        Json page = pageOf({3}, 0, std::nullopt);
        // Turns the only item into one that has already been read, which pageOf() cannot produce.
        page["notifications"][0]["read_at"] = "2024-05-01T11:00:00Z";
        m_backend->on("GET", "/notifications", FakeResponse::json(page));
        const auto inbox = makeInbox();
        settle(*inbox);
        QSignalSpy changed(inbox.get(), &StateNotifier::changed);
        testsupport::await(inbox->markRead(inbox->state().value()->items.at(0)));
        QVERIFY(m_backend->requestsTo("PATCH", "/notifications/3/read").isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    void twoQuickTapsSendOneRequest()
    {
        m_backend->on("GET", "/notifications", FakeResponse::json(pageOf({3, 2}, 2, std::nullopt)));
        // Held back for 300 ms so that the second tap, and the one on another item, fall within
        // this request.
        m_backend->on("PATCH", "/notifications/3/read", FakeResponse::json(readCopy(3)).after(300ms));
        m_backend->on("PATCH", "/notifications/2/read", FakeResponse::json(readCopy(2)));
        const auto inbox = makeInbox();
        settle(*inbox);
        const NotificationItem first = inbox->state().value()->items.at(0);
        auto tap = inbox->markRead(first);
        // The mark is set as soon as the call starts, before any answer. It is what makes the
        // second tap on the same item end without a request.
        QVERIFY(inbox->isMarkingRead(3));
        testsupport::await(inbox->markRead(first)); // ends at once
        // Another notification is not held back by the one in flight.
        testsupport::await(inbox->markRead(inbox->state().value()->items.at(1)));
        testsupport::await(std::move(tap));
        QCOMPARE(m_backend->requestsTo("PATCH", "/notifications/3/read").size(), 1);
        QCOMPARE(m_backend->requestsTo("PATCH", "/notifications/2/read").size(), 1);
        // 2 - 1 - 1 = 0. The answer for 3 comes after that for 2, and must lower the count as it
        // stands by then; working from the count at the time of the tap would end at 1.
        QCOMPARE(inbox->state().value()->unreadCount, qint64(0));
        QVERIFY(!inbox->isMarkingRead(3));
    }

    // A failed mark-read changes nothing, reaches the caller, and can be tried again.
    void aFailedMarkReadLeavesTheStateAndCanBeRetried()
    {
        m_backend->on("GET", "/notifications", FakeResponse::json(pageOf({3}, 1, std::nullopt)));
        m_backend->on(
            "PATCH", "/notifications/3/read",
            QList<FakeResponse>{FakeResponse::json(Json{{"message", "nope"}}, 500), FakeResponse::json(readCopy(3))});
        const auto inbox = makeInbox();
        settle(*inbox);
        // A full copy, to be compared with the state after the failure.
        const NotificationInboxState before = *inbox->state().value();
        QSignalSpy changed(inbox.get(), &StateNotifier::changed);
        QVERIFY_THROWS_EXCEPTION(HttpFailure, testsupport::await(inbox->markRead(before.items.at(0))));
        QCOMPARE(changed.count(), 0);
        QVERIFY(*inbox->state().value() == before);
        // The mark is lifted after a failure too; if it stayed, the retry below would be taken for
        // a repeated tap and send nothing.
        QVERIFY(!inbox->isMarkingRead(3));
        testsupport::await(inbox->markRead(before.items.at(0)));
        QCOMPARE(m_backend->requestsTo("PATCH", "/notifications/3/read").size(), 2);
        QVERIFY(inbox->state().value()->items.at(0).isRead());
    }

    // The shared holder: created at the first request, shared while held, released with the last
    // handle, and a new one loads afresh.
    void theSharedHolderLivesWhileObserved()
    {
        m_backend->on("GET", "/notifications", FakeResponse::json(pageOf({3}, 1, std::nullopt)));
        // Building the scope and saving the session contact no server, so the request seen later
        // comes from the inbox.
        QVERIFY(m_backend->requests().isEmpty());
        std::shared_ptr<NotificationInboxController> first = m_scope->notificationInboxProvider();
        std::shared_ptr<NotificationInboxController> second = m_scope->notificationInboxProvider();
        QCOMPARE(first.get(), second.get());
        settle(*first);
        // Two handles, one controller, and so a single page request.
        QCOMPARE(pageRequests(), 1);

        // Watches the controller without keeping it alive: the pointer turns null once the object
        // is deleted.
        QPointer<NotificationInboxController> released(first.get());
        first.reset();
        QVERIFY(released);
        second.reset();
        // Retried while events run, which also allows for a deletion that is deferred to the event
        // loop.
        QTRY_VERIFY(!released);

        const auto again = m_scope->notificationInboxProvider();
        QVERIFY(again->state().isLoading());
        settle(*again);
        // One request from the first holder and one from the new one: no data is carried over.
        QCOMPARE(pageRequests(), 2);
    }
};

// No widgets are involved, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(NotificationInboxControllerTest)
#include "notification_inbox_controller_test.moc"
