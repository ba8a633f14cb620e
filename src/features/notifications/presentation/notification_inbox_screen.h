#pragma once

#include "features/notifications/domain/notification_item.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class AppLogController;
class EHButton;
class EHLazyList;
class EHStatusBadge;
class EHText;
class NotificationCardHeights;
class NotificationInboxController;
class QStackedLayout;
class QVBoxLayout;

// The inbox: every loaded notification, newest first as the server orders them, a button for the
// next page, and from each notification the screen it is about. Opening a notification marks it read.
class NotificationInboxScreen : public QWidget {
    Q_OBJECT
public:
    // `log` must outlive the screen; holding `inbox` keeps it alive while the screen is shown.
    NotificationInboxScreen(AppLogController* log, std::shared_ptr<NotificationInboxController> inbox,
                            QWidget* parent = nullptr);
    ~NotificationInboxScreen() override;

    // A card's title by notification type.
    [[nodiscard]] static QString titleFor(const NotificationItem& item);
    // A card's body by notification type.
    [[nodiscard]] static QString bodyFor(const NotificationItem& item);
    // Local day.month.year hours:minutes, or "Время неизвестно".
    [[nodiscard]] static QString formatDate(const std::optional<QDateTime>& time);

    // Marks the notification read, then opens what it is about.
    QCoro::Task<> open(NotificationItem item);

    // The list of cards: only those in view (and a margin around them) exist.
    [[nodiscard]] EHLazyList* cardList() const { return m_list; }

private:
    void applyState();
    [[nodiscard]] int rowHeight(int index, int width);
    QWidget* buildRow(int index);
    QWidget* buildMoreRow();

    std::shared_ptr<NotificationInboxController> m_inbox;
    EHStatusBadge* m_unread = nullptr;
    QStackedLayout* m_area = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    EHText* m_errorText = nullptr;
    QWidget* m_emptyPage = nullptr;
    EHLazyList* m_list = nullptr;
    std::unique_ptr<NotificationCardHeights> m_heights;
    int m_moreRowHeight = 0;
    // What the list shows, copied from the state when it is applied: rows are built later, as they
    // scroll into view, and must match the heights measured.
    QList<NotificationItem> m_items;
    // Per row, its body's width on one line (negative until measured).
    std::vector<qreal> m_bodyAdvances;
    bool m_hasMore = false;
    bool m_loadingMore = false;
};
