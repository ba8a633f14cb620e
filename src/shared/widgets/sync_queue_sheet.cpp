/*
 * Shows the queue of stored sync commands and lets the user retry, discard or rebase them. The
 * sheet listens to a live query, and refresh() rebuilds the rows from its current state whenever
 * it reports a change. Row buttons call confirmDiscard() or confirmRebase() on the sheet, which
 * ask through the navigator before they touch the queue. These actions do not edit the list
 * themselves; it is redrawn when the query signals again.
 */
#include "shared/widgets/sync_queue_sheet.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/storage/live_query.h"
#include "core/sync/sync_queue.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_sync_status.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int sheetPadding = 20;
constexpr int rowIconSize = 22;

// One stored command: its icon, its two lines, and the buttons that resolve a refused command.
class QueueRow : public QWidget {
public:
    // Reads the command once and keeps no link to it. A row is never updated in place: refresh()
    // deletes it and builds a new one.
    QueueRow(const PendingSyncCommand& command, SyncQueueSheet* sheet)
    {
        const AppTheme& theme = AppTheme::dark();
        // This one test selects the icon, the accent colour and whether the row gets any buttons.
        const bool terminal = EHSyncStatus::isTerminal(command);
        const QColor accent = terminal ? theme.palette.error : theme.palette.queued;
        setObjectName(QStringLiteral("queueRow_") + command.commandId);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(12);

        auto* icon = new QLabel();
        icon->setPixmap(AppIcons::pixmap(terminal ? QStringLiteral("error_outline") : QStringLiteral("schedule_send"),
                                         rowIconSize, accent, devicePixelRatioF()));
        icon->setFixedSize(rowIconSize + 4, rowIconSize + 4);
        layout->addWidget(icon, 0, Qt::AlignTop);

        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        auto* title = new EHText(SyncQueueSheet::titleLine(command), theme.text.bodyLarge);
        title->setObjectName(QStringLiteral("queueRowTitle"));
        auto* detail = new EHText(SyncQueueSheet::detailLine(command), theme.text.bodyMedium.withColor(accent));
        detail->setObjectName(QStringLiteral("queueRowDetail"));
        lines->addWidget(title);
        lines->addWidget(detail);
        layout->addLayout(lines, 1);

        // A command still waiting to be sent has nothing to resolve, so its row ends here without
        // buttons.
        if (!terminal) {
            return;
        }
        // The button callbacks hold the guarded sheet and a copy of the id, not the row or
        // `command`, because refresh() may delete the row while a question is still open.
        QPointer<SyncQueueSheet> owner(sheet);
        const QString id = command.commandId;
        // Rebasing is offered for the "conflict" status alone; other terminal commands can only be
        // discarded.
        if (command.status == QLatin1String("conflict")) {
            auto* rebase = new EHIconButton(QStringLiteral("merge_type"),
                                            QStringLiteral("Применить локальную цепочку поверх серверной версии"));
            rebase->setObjectName(QStringLiteral("queueRowRebase"));
            rebase->setColor(theme.palette.primary);
            rebase->setAction(sheet, [owner, id] {
                if (owner) {
                    runDetached(owner->confirmRebase(id));
                }
            });
            layout->addWidget(rebase, 0, Qt::AlignVCenter);
        }
        auto* discard = new EHIconButton(QStringLiteral("delete"), QStringLiteral("Удалить эту и зависимые команды"));
        discard->setObjectName(QStringLiteral("queueRowDiscard"));
        discard->setColor(theme.palette.error);
        discard->setAction(sheet, [owner, id] {
            if (owner) {
                runDetached(owner->confirmDiscard(id));
            }
        });
        layout->addWidget(discard, 0, Qt::AlignVCenter);
    }
};

QWidget* divider()
{
    auto* line = new QWidget();
    line->setFixedHeight(1);
    // A plain widget paints no background by default, so without this the palette colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::dark().palette.divider);
    line->setPalette(palette);
    return line;
}
} // namespace

// The query is a QObject used for as long as the sheet exists, so `entries` must outlive it.
SyncQueueSheet::SyncQueueSheet(LiveQuery<PendingSyncCommand>& entries, SyncQueue& queue, QWidget* parent)
    : QWidget(parent)
    , m_entries(entries)
    , m_queue(queue)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("syncQueueSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    auto* title = new EHText(QStringLiteral("Синхронизация"), theme.text.headlineMedium);
    title->setObjectName(QStringLiteral("syncQueueTitle"));
    header->addWidget(title, 1);
    auto* close = new EHIconButton(QStringLiteral("close"), QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("syncQueueClose"));
    close->setAction(this, [this] {
        // Outside a navigator the close button does nothing.
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeModalOf(this);
        }
    });
    header->addWidget(close);
    column->addLayout(header);

    auto* note = new EHText(QStringLiteral("Команды хранятся на устройстве до подтверждения сервера."),
                            theme.text.bodyMedium.withColor(theme.palette.mutedText));
    column->addWidget(note);

    m_retry = new EHButton(QStringLiteral("Повторить синхронизацию"), EHButtonVariant::primary);
    m_retry->setObjectName(QStringLiteral("syncQueueRetry"));
    m_retry->setIconName(QStringLiteral("sync"));
    column->addWidget(m_retry, 0, Qt::AlignLeft);

    auto* areaHost = new QWidget();
    // The stack has two pages in a fixed order: 0 is the centred message or progress indicator, 1
    // the scrolling list. refresh() selects the list by its number, so pages must not be reordered
    // or inserted before it.
    m_area = new QStackedLayout(areaHost);

    m_centerPage = new QWidget();
    auto* center = new QVBoxLayout(m_centerPage);
    // The equal stretches above and below keep the indicator and the message in the vertical
    // middle.
    center->addStretch(1);
    m_progress = new EHProgressIndicator();
    center->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_centerText = new EHText(QString(), theme.text.bodyLarge.withColor(theme.palette.mutedText));
    m_centerText->setObjectName(QStringLiteral("syncQueueMessage"));
    m_centerText->setAlignment(Qt::AlignHCenter);
    center->addWidget(m_centerText);
    center->addStretch(1);
    m_area->addWidget(m_centerPage);

    auto* scroll = new EHScrollArea();
    m_listPage = new QWidget();
    m_listPage->setObjectName(QStringLiteral("syncQueueRows"));
    m_rows = new QVBoxLayout(m_listPage);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setContent(m_listPage);
    m_area->addWidget(scroll);
    column->addWidget(areaHost, 1);

    // The signal reports later changes only, so refresh() is also called once directly to show the
    // present state. Both come last because refresh() uses the button, the pages and the row
    // layout created above.
    connect(&m_entries, &StateNotifier::changed, this, &SyncQueueSheet::refresh);
    refresh();
}

QString SyncQueueSheet::titleLine(const PendingSyncCommand& command)
{
    return EHSyncStatus::commandLabel(command.type) + QStringLiteral(" · персонаж #") +
           QString::number(command.targetId);
}

// A waiting command shows its number of attempts. A terminal one starts with the error code, or
// the status when there is no code, and adds the server version and message if present: status
// "conflict", version 5 and message "stale" give "conflict · сервер v5: stale".
QString SyncQueueSheet::detailLine(const PendingSyncCommand& command)
{
    if (!EHSyncStatus::isTerminal(command)) {
        return QStringLiteral("Ожидает отправки · попыток: ") + QString::number(command.attemptCount);
    }
    QString line = command.errorCode.value_or(command.status);
    if (command.serverVersion) {
        line += QStringLiteral(" · сервер v") + QString::number(*command.serverVersion);
    }
    if (command.errorMessage) {
        line += QStringLiteral(": ") + *command.errorMessage;
    }
    return line;
}

// Rebuilds the content in a fixed order of precedence: first load, error, empty queue, rows. The
// old rows are removed before that choice, so each early return leaves the list page empty behind
// the message.
void SyncQueueSheet::refresh()
{
    const AsyncValue<QList<PendingSyncCommand>>& state = m_entries.state();
    const QList<PendingSyncCommand> rows = m_entries.rows();
    const bool anyWaiting = std::any_of(rows.begin(), rows.end(),
                                        [](const PendingSyncCommand& row) { return !EHSyncStatus::isTerminal(row); });
    // Retry has an action only while at least one command is waiting. For an empty queue, or one
    // with terminal commands only, the action is cleared.
    if (anyWaiting) {
        m_retry->setAction(this, [this] { runDetached(retrySync()); });
    } else {
        m_retry->setAction(std::function<void()>());
    }

    // takeAt() gives up the layout item without deleting its widget, so both are deleted here. The
    // trailing stretch has no widget, and deleting a null pointer is harmless.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The indicator is for the first load alone: when a value is already there, a reload keeps
    // showing the rows.
    if (!state.hasValue() && state.isLoading()) {
        m_progress->show();
        m_centerText->hide();
        m_area->setCurrentWidget(m_centerPage);
        return;
    }
    m_progress->hide();
    // An error takes precedence over rows, even if the query still holds some from before.
    if (state.hasError()) {
        m_centerText->setText(state.errorText());
        m_centerText->show();
        m_area->setCurrentWidget(m_centerPage);
        return;
    }
    if (rows.isEmpty()) {
        m_centerText->setText(QStringLiteral("Очередь пуста."));
        m_centerText->show();
        m_area->setCurrentWidget(m_centerPage);
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Dividers go between rows and not before the first, so three rows get two dividers.
        if (i > 0) {
            m_rows->addWidget(divider());
        }
        m_rows->addWidget(new QueueRow(rows[i], this));
    }
    // Takes up the spare height, so a short list stays at the top and its rows are not spread out.
    m_rows->addStretch(1);
    // The list page sits inside the scroll area and is not itself a page of the stack, so it
    // cannot be passed to setCurrentWidget().
    m_area->setCurrentIndex(1);
}

// Touches no widget after the wait, so it needs no guard against the sheet closing meanwhile.
QCoro::Task<> SyncQueueSheet::retrySync()
{
    co_await m_queue.flushPending();
}

// The id is taken by value because it must survive in the coroutine while the question is open.
// Without a navigator there is no way to ask, so nothing is discarded.
QCoro::Task<> SyncQueueSheet::confirmDiscard(QString commandId)
{
    QPointer<SyncQueueSheet> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    const QString title = QStringLiteral("Удалить локальные изменения?");
    const QString text = QStringLiteral("Будет удалена эта команда и все последующие изменения этого персонажа, "
                                        "которые от неё зависят.");
    const QString action = QStringLiteral("Удалить");
    const bool confirmed = co_await navigator->confirm(title, text, action);
    // The sheet may be gone by the time the question is answered; m_queue is reached through it,
    // so the pointer is tested first. A refusal leaves the queue unchanged.
    if (!self || !confirmed) {
        co_return;
    }
    co_await m_queue.discardChainFrom(commandId);
}

// Asks in the same way as confirmDiscard(), then rebases the chain that starts at this command and
// sends what is pending.
QCoro::Task<> SyncQueueSheet::confirmRebase(QString commandId)
{
    QPointer<SyncQueueSheet> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    const QString title = QStringLiteral("Применить локальные изменения?");
    const QString text = QStringLiteral("Команда и вся зависимая цепочка будут повторно применены поверх текущей "
                                        "серверной версии. Сервер снова проверит каждое изменение.");
    const QString action = QStringLiteral("Применить");
    const bool confirmed = co_await navigator->confirm(title, text, action);
    if (!self || !confirmed) {
        co_return;
    }
    // The sheet can close during the rebase, and m_queue could not be read through it afterwards.
    // The local reference lets the flush go ahead without the sheet.
    SyncQueue& queue = m_queue;
    co_await queue.rebaseChainFrom(commandId);
    // Flushing has to wait for the rebase to finish, so that the chain is sent in its rebased
    // form. If the rebase throws, nothing is flushed.
    co_await queue.flushPending();
}
