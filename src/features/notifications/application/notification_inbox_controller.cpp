/*
 * Keeps the paged notification list and its unread count, and publishes each change through
 * setState, which stores the new value and then emits changed. load replaces the list, loadMore
 * extends it from the stored cursor, and markRead swaps one entry for the server's copy. The two
 * page requests shut each other out through m_loading and m_loadingMore, while markRead may
 * overlap them and is guarded by id. Each coroutine therefore reads the state again after its
 * await instead of relying on what it saw before.
 */
#include "features/notifications/application/notification_inbox_controller.h"

#include "core/async/detached.h"
#include "features/notifications/data/notification_repository.h"

#include <QPointer>

#include <algorithm>

NotificationInboxController::NotificationInboxController(NotificationRepository& repository, QObject* parent)
    : StateNotifier(parent)
    , m_repository(&repository)
{
    // A constructor cannot await, so the first load runs detached; its failure ends up in the
    // state, not with a caller.
    runDetached(load());
}

qint64 NotificationInboxController::unreadCount() const
{
    return m_state.hasValue() ? m_state.value()->unreadCount : 0;
}

void NotificationInboxController::setState(NotificationInboxValue next)
{
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> NotificationInboxController::load()
{
    if (m_loading || m_loadingMore) {
        co_return;
    }
    QPointer<NotificationInboxController> self(this);
    m_loading = true;
    setState(m_state.toLoading());

    std::optional<NotificationPage> page;
    std::exception_ptr failure;
    // The failure is kept in a local so that the check for a destroyed controller comes before any
    // member is touched, on success and failure alike.
    try {
        page = co_await m_repository->fetchPage();
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may be destroyed during the await. The coroutine frame lives on, but its
    // members are gone, so nothing past this point may run then.
    if (!self) {
        co_return;
    }
    if (page) {
        NotificationInboxState loaded;
        loaded.items = std::move(page->notifications);
        loaded.unreadCount = page->unreadCount;
        loaded.nextBeforeId = page->nextBeforeId;
        loaded.isLoadingMore = false;
        setState(NotificationInboxValue::data(std::move(loaded)));
    } else {
        // The data is taken from the state as it is now, so an entry marked read during the reload
        // keeps its mark when the reload fails.
        setState(NotificationInboxValue::error(failure, m_state.valueOrNull()));
    }
    m_loading = false;
}

QCoro::Task<> NotificationInboxController::loadMore()
{
    // After a failed further page the data and its cursor are still there, so another call asks
    // for the same page again.
    if (m_loading || m_loadingMore || !m_state.hasValue() || !m_state.value()->nextBeforeId) {
        co_return;
    }
    QPointer<NotificationInboxController> self(this);
    m_loadingMore = true;
    // Copied out first, because the setState below replaces the value this cursor is read from.
    const qint64 cursor = *m_state.value()->nextBeforeId;
    setState(NotificationInboxValue::data(m_state.value()->copyWith(std::nullopt, std::nullopt, true)));

    std::optional<NotificationPage> page;
    std::exception_ptr failure;
    try {
        page = co_await m_repository->fetchPage(cursor);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // What is shown now: a notification may have been marked read while the page loaded.
    const NotificationInboxState current = m_state.valueOrNull().value_or(NotificationInboxState{});
    if (page) {
        // Merges by id: with 9, 8, 7 shown and a page of 7, 6, the result is 9, 8, 7, 6. The entry
        // already shown wins, and an id repeated within the page is added once.
        QList<NotificationItem> items = current.items;
        QSet<qint64> shown;
        for (const NotificationItem& item : items) {
            shown.insert(item.id);
        }
        for (NotificationItem& item : page->notifications) {
            if (!shown.contains(item.id)) {
                shown.insert(item.id);
                items.append(std::move(item));
            }
        }
        NotificationInboxState next;
        next.items = std::move(items);
        next.unreadCount = page->unreadCount;
        next.nextBeforeId = page->nextBeforeId;
        next.isLoadingMore = false;
        setState(NotificationInboxValue::data(std::move(next)));
    } else {
        setState(NotificationInboxValue::error(failure, current.copyWith(std::nullopt, std::nullopt, false)));
    }
    m_loadingMore = false;
}

QCoro::Task<> NotificationInboxController::markRead(NotificationItem item)
{
    if (item.isRead() || m_markingRead.contains(item.id)) {
        co_return;
    }
    QPointer<NotificationInboxController> self(this);
    const qint64 id = item.id;
    m_markingRead.insert(id);

    std::optional<NotificationItem> updated;
    std::exception_ptr failure;
    try {
        updated = co_await m_repository->markRead(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // Released before the failure is rethrown, so that the same notification can be tried again.
    if (self) {
        m_markingRead.remove(id);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!self || !m_state.hasValue()) {
        co_return;
    }
    NotificationInboxState next = *m_state.value();
    for (NotificationItem& shown : next.items) {
        if (shown.id == id) {
            shown = *updated;
        }
    }
    // A count of 3 becomes 2, and 0 stays 0.
    next.unreadCount = std::max<qint64>(0, next.unreadCount - 1);
    // A reload or a further page may be running: its state stays, with the item updated.
    NotificationInboxValue changedState = m_state;
    // Only the data may change here. Publishing plain data during a reload would end the loading
    // display early, and doing so after a failure would hide the error.
    switch (m_state.status()) {
    case NotificationInboxValue::Status::Data:
        changedState = NotificationInboxValue::data(std::move(next));
        break;
    case NotificationInboxValue::Status::Loading:
        // A reload started after a failure still carries that error, so the value is rebuilt as an
        // error and then turned back to loading.
        changedState = m_state.error() ? NotificationInboxValue::error(m_state.error(), std::move(next)).toLoading()
                                       : NotificationInboxValue::loading(std::move(next));
        break;
    case NotificationInboxValue::Status::Error:
        changedState = NotificationInboxValue::error(m_state.error(), std::move(next));
        break;
    }
    setState(std::move(changedState));
}
