/*
 * Shows the inbox as one of four stacked pages: loading, error, empty or the card list. Changes in
 * the controller reach applyState, which copies the items into m_items, resets the stored text
 * widths and sets the row count; the lazy list then asks rowHeight and buildRow for rows by index
 * from that copy. The reload, retry and "more" buttons only start detached tasks on the
 * controller, and the screen redraws when the controller signals a change. A tap on a card runs
 * open, which marks the item read and then navigates.
 */
#include "features/notifications/presentation/notification_inbox_screen.h"

#include "app/app_routes.h"
#include "app/navigation/back_button.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "features/notifications/presentation/notification_card.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_lazy_list.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_wrap_layout.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int pagePadding = 24;
constexpr int cardSpacing = 12;

// The equal stretches above and below share the spare height, which keeps the child in the middle.
QWidget* centred(QWidget* child)
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// A badge in the toolbar's row, centred on the height of the buttons beside it (the row lines its
// items up at the top).
QWidget* besideButtons(QWidget* badge)
{
    auto* slot = new QWidget();
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    // A temporary ghost button supplies the height, so the slot follows the button's style instead
    // of a number that would have to be kept in step with it.
    slot->setFixedHeight(EHButton(QStringLiteral("·"), EHButtonVariant::ghost).sizeHint().height());
    return slot;
}

} // namespace

NotificationInboxScreen::NotificationInboxScreen(AppLogController* log,
                                                 std::shared_ptr<NotificationInboxController> inbox, QWidget* parent)
    : QWidget(parent)
    , m_inbox(std::move(inbox))
    , m_heights(std::make_unique<NotificationCardHeights>())
{
    setObjectName(QStringLiteral("notificationInboxScreen"));
    const AppTheme& theme = AppTheme::dark();

    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* toolbarHost = new QWidget();
    auto* toolbar = new EHWrapLayout(toolbarHost, 10, 10);
    auto* section = new EHStatusBadge(QStringLiteral("Раздел"), QStringLiteral("Уведомления"));
    toolbar->addWidget(besideButtons(section));
    m_unread = new EHStatusBadge(QStringLiteral("Непрочитано"), QStringLiteral("0"));
    m_unread->setObjectName(QStringLiteral("inboxUnreadBadge"));
    toolbar->addWidget(besideButtons(m_unread));
    auto* reload = new EHButton(QStringLiteral("Обновить"), EHButtonVariant::ghost);
    reload->setObjectName(QStringLiteral("inboxReload"));
    reload->setIconName(QStringLiteral("refresh"));
    reload->setAction(this, [this] { runDetached(m_inbox->load()); });
    toolbar->addWidget(reload);
    toolbar->addWidget(makeBackButton(this, QStringLiteral("inboxBack")));
    column->addWidget(toolbarHost);

    auto* areaHost = new QWidget();
    m_area = new QStackedLayout(areaHost);
    auto* progress = new EHProgressIndicator();
    m_loadingPage = centred(progress);
    m_area->addWidget(m_loadingPage);

    auto* errorBox = new QWidget();
    auto* errorLayout = new QVBoxLayout(errorBox);
    m_errorText = new EHText(QString(), theme.text.bodyLarge.withColor(theme.palette.error));
    m_errorText->setObjectName(QStringLiteral("inboxError"));
    m_errorText->setAlignment(Qt::AlignHCenter);
    errorLayout->addWidget(m_errorText);
    auto* retry = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::primary);
    retry->setObjectName(QStringLiteral("inboxRetry"));
    retry->setIconName(QStringLiteral("refresh"));
    retry->setAction(this, [this] { runDetached(m_inbox->load()); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    m_errorPage = centred(errorBox);
    m_area->addWidget(m_errorPage);

    auto* empty = new EHText(QStringLiteral("Новых уведомлений пока нет."),
                             theme.text.bodyLarge.withColor(theme.palette.mutedText));
    empty->setObjectName(QStringLiteral("inboxEmpty"));
    m_emptyPage = centred(empty);
    m_area->addWidget(m_emptyPage);

    // An inbox grows page by page into the thousands: only the cards in view are built.
    m_list = new EHLazyList();
    m_list->setObjectName(QStringLiteral("inboxCards"));
    m_list->setAccessibleName(QStringLiteral("Уведомления"));
    m_list->setSpacing(cardSpacing);
    // Both callbacks hold a plain pointer to this screen, which is why the destructor clears them.
    // They are set before applyState gives the list its first row count.
    m_list->setRowHeights([this](int index, int width) { return rowHeight(index, width); });
    m_list->setRowBuilder([this](int index) { return buildRow(index); });
    m_area->addWidget(m_list);
    column->addWidget(areaHost, 1);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("inboxPanel"));
    card->setHighlighted(true);
    card->setInset(20);
    card->setContent(panel);
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addWidget(card);

    auto* shell = new EHShellScaffold(log, this);
    shell->setContent(page);
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);

    // Queued: a change can come from inside a card's own click (marking it read), and the shown
    // cards are built again, so the card must not be deleted under its own handler.
    connect(m_inbox.get(), &StateNotifier::changed, this, &NotificationInboxScreen::applyState, Qt::QueuedConnection);
    // The controller may already hold a state and signal nothing new, so the current one is
    // applied once by hand.
    applyState();
}

NotificationInboxScreen::~NotificationInboxScreen()
{
    // The card list outlives this screen's own part while QWidget deletes the children, and may
    // still lay out (and so measure and build rows) then: it must not call back into the screen.
    m_list->setRowBuilder({});
    m_list->setRowHeights({});
}

// The title must depend on the type alone: NotificationCardHeights caches one card height per kind
// and width, measured with that kind's title.
QString NotificationInboxScreen::titleFor(const NotificationItem& item)
{
    if (item.isLevelUpAvailable()) {
        return QStringLiteral("Доступно повышение уровня");
    }
    if (item.isLobbyGameScheduled()) {
        return QStringLiteral("Назначена следующая игра");
    }
    return QStringLiteral("Новое уведомление");
}

// Used both to measure a row and to build its card, so the same item must give the same text each
// time. With the name "Мира" and level 5 the result is "Мира может получить 5 уровень."; without a
// name, id 7 gives "Персонаж #7", and without a level that part is left out.
QString NotificationInboxScreen::bodyFor(const NotificationItem& item)
{
    if (item.isLevelUpAvailable()) {
        QString label = item.characterName();
        if (label.isEmpty()) {
            const std::optional<qint64> id = item.characterId();
            label = QStringLiteral("Персонаж #") + (id ? QString::number(*id) : QStringLiteral("—"));
        }
        if (const std::optional<qint64> level = item.availableLevel()) {
            label += QStringLiteral(" может получить ") + QString::number(*level) + QStringLiteral(" уровень");
        }
        return label + QLatin1Char('.');
    }
    if (item.isLobbyGameScheduled()) {
        // With neither a name nor a time the text is "Игра: Время неизвестно.", as formatDate
        // supplies its own fallback.
        const QString name = item.lobbyName();
        return (name.isEmpty() ? QStringLiteral("Игра") : name) + QStringLiteral(": ") +
               formatDate(item.scheduledAt()) + QLatin1Char('.');
    }
    return QStringLiteral("Откройте уведомление, чтобы посмотреть подробности.");
}

// An invalid date is treated like a missing one. On a machine at UTC+3, 2024-05-01T10:00:00Z is
// shown as "01.05.2024 13:00".
QString NotificationInboxScreen::formatDate(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid()) {
        return QStringLiteral("Время неизвестно");
    }
    return time->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The item is taken by value because the coroutine goes on after the caller returns, when the card
// or list entry it came from may be gone.
QCoro::Task<> NotificationInboxScreen::open(NotificationItem item)
{
    // The guard and the shared inbox live in the coroutine's frame, so the wait below can end
    // after the screen was deleted. After it, `this` may be used only once `self` has been
    // checked.
    QPointer<NotificationInboxScreen> self(this);
    std::shared_ptr<NotificationInboxController> inbox = m_inbox;
    try {
        // A failure here is shown as a message and does not stop the method: the notification's
        // target still opens below.
        co_await inbox->markRead(item);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) {
            if (Navigator* navigator = Navigator::of(this)) {
                navigator->showMessage(QStringLiteral("Не удалось отметить уведомление: ") + text);
            }
        }
    }
    if (!self) {
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    // Without a usable id there is nothing to open: a level-up notification whose "character_id"
    // is 0 goes through markRead and then leaves the user on the inbox.
    if (item.isLevelUpAvailable() && item.characterId()) {
        runDetached(navigator->pushNamed(AppRoutes::levelUp, QVariant::fromValue(int(*item.characterId()))));
    } else if (item.isLobbyGameScheduled() && item.lobbyId()) {
        runDetached(navigator->pushNamed(AppRoutes::lobbyDetail, QVariant::fromValue(int(*item.lobbyId()))));
    }
}

void NotificationInboxScreen::applyState()
{
    const auto& state = m_inbox->state();
    const NotificationInboxState* data = state.value();
    m_unread->setValue(QString::number(data ? data->unreadCount : 0));
    // The error and loading pages appear only while there is no data. Once the state holds a
    // value, the list or the empty page is shown, even if the state also reports an error.
    if (data == nullptr) {
        if (state.hasError()) {
            m_errorText->setText(state.errorText());
            m_area->setCurrentWidget(m_errorPage);
        } else {
            m_area->setCurrentWidget(m_loadingPage);
        }
        return;
    }
    if (data->items.isEmpty()) {
        m_items.clear();
        m_bodyAdvances.clear();
        m_hasMore = false;
        m_list->setCount(0);
        m_area->setCurrentWidget(m_emptyPage);
        return;
    }
    // Items, widths and flags must all be in place before setCount at the end, because the list
    // reads them back by index through rowHeight and buildRow.
    m_items = data->items;
    // Widths from the previous state cannot be kept, since an index may now belong to another
    // item; -1 makes heightFor measure again.
    m_bodyAdvances.assign(size_t(m_items.size()), -1);
    // A next cursor adds one row after the cards: 40 items give 41 rows, and index 40 is the
    // "more" button.
    m_hasMore = data->nextBeforeId.has_value();
    m_loadingMore = data->isLoadingMore;
    m_area->setCurrentWidget(m_list);
    // Every shown row is built again from the new state; the scroll position stays.
    m_list->setCount(int(m_items.size()) + (m_hasMore ? 1 : 0));
}

int NotificationInboxScreen::rowHeight(int index, int width)
{
    if (index < m_items.size()) {
        // The pointer lets heightFor store the row's text width on first use, so measuring again
        // at another width skips the font work. It needs one entry in m_bodyAdvances per item,
        // which applyState provides.
        return m_heights->heightFor(m_items.at(index), width, &m_bodyAdvances[size_t(index)]);
    }
    // Zero means not measured yet. The height is taken once and kept for both labels of the
    // button, so it must not come to depend on which label is shown.
    if (m_moreRowHeight == 0) {
        m_moreRowHeight = EHButton(QStringLiteral("Показать ещё"), EHButtonVariant::ghost).sizeHint().height();
    }
    return m_moreRowHeight;
}

QWidget* NotificationInboxScreen::buildRow(int index)
{
    if (index >= m_items.size()) {
        return buildMoreRow();
    }
    const NotificationItem& item = m_items.at(index);
    auto* card = new NotificationCard(item);
    // The action keeps its own copy of the item, because a reference into m_items would dangle
    // once applyState replaces the list.
    card->setOnOpen(this, [this, item] { runDetached(open(item)); });
    return card;
}

QWidget* NotificationInboxScreen::buildMoreRow()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* more = new EHButton(m_loadingMore ? QStringLiteral("Загрузка...") : QStringLiteral("Показать ещё"),
                              EHButtonVariant::ghost);
    more->setObjectName(QStringLiteral("inboxLoadMore"));
    more->setIconName(QStringLiteral("expand_more"));
    // While a page is loading the button gets no action, so another click on it cannot start a
    // second loadMore. The row built from a later state gets the action back.
    if (!m_loadingMore) {
        more->setAction(this, [this] { runDetached(m_inbox->loadMore()); });
    }
    layout->addWidget(more, 0, Qt::AlignCenter);
    return row;
}
