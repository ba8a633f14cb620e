/*
 * Shows a character's history in two sections, commands still waiting in the queue above the
 * entries the server accepted. The constructor builds the fixed frame once; applyQueue and
 * applyHistory then throw away and rebuild the rows of their section whenever the queue or the
 * controller reports a change. applyQueue always ends in applyHistory, because a queued command
 * can take the undo button away from an accepted entry. Buttons start detached coroutines on the
 * controller, and its state comes back through the same change signal.
 */
#include "features/character_history/presentation/character_history_screen.h"

#include "app/navigation/back_button.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/storage/live_query.h"
#include "features/character_history/application/character_history_controller.h"
#include "features/character_history/domain/character_history_undo.h"
#include "features/character_history/presentation/character_history_format.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_sync_status.h"
#include "shared/ui/eh_text.h"
#include "shared/widgets/sync_queue_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int pagePadding = 24;
constexpr int rowSpacing = 12;

// takeAt hands over the layout item but not its widget, so the two are freed separately. The
// widget is hidden at once and deleted later by the event loop, otherwise old rows could stay
// visible among the new ones. The loop ends when takeAt returns null for an empty layout.
void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

EHText* sectionTitle(const QString& text, const QString& name)
{
    const AppTheme& theme = AppTheme::dark();
    auto* title = new EHText(text, theme.text.titleLarge);
    title->setObjectName(name);
    return title;
}

// All lines share one wrapping label, so a long change breaks within the row and does not widen
// it.
EHText* bodyLines(const QStringList& lines)
{
    const AppTheme& theme = AppTheme::dark();
    auto* body = new EHText(lines.join(QLatin1Char('\n')), theme.text.bodyMedium.withColor(theme.palette.lightText));
    body->setWordWrap(true);
    return body;
}

} // namespace

CharacterHistoryScreen::CharacterHistoryScreen(qint64 characterId, CharacterHistoryServices services, QWidget* parent)
    : QWidget(parent)
    , m_characterId(characterId)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("characterHistoryScreen"));
    const AppTheme& theme = AppTheme::dark();

    // The tree is put together from the inside out, panel first and shell last. Widgets are
    // created without a parent and get one when they are placed into a layout or container.
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* title = new EHText(QStringLiteral("История изменений"), theme.text.headlineMedium);
    title->setObjectName(QStringLiteral("historyTitle"));
    // The stretch gives the title all spare width and pushes the two buttons to the right edge.
    header->addWidget(title, 1, Qt::AlignVCenter);
    auto* reload = new EHButton(QStringLiteral("Обновить"), EHButtonVariant::ghost);
    reload->setObjectName(QStringLiteral("historyReload"));
    reload->setIconName(QStringLiteral("refresh"));
    reload->setAction(this, [this] { runDetached(m_services.history->load()); });
    header->addWidget(reload);
    header->addWidget(makeBackButton(this, QStringLiteral("historyBack")));
    column->addLayout(header);

    auto* content = new QWidget();
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(rowSpacing);

    // The heading sits in this section but outside m_queuedRows: hiding the section hides both,
    // while clearing the rows leaves the heading in place.
    m_queuedSection = new QWidget();
    m_queuedSection->setObjectName(QStringLiteral("historyQueued"));
    auto* queuedColumn = new QVBoxLayout(m_queuedSection);
    queuedColumn->setContentsMargins(0, 0, 0, 0);
    queuedColumn->setSpacing(rowSpacing);
    queuedColumn->addWidget(sectionTitle(QStringLiteral("Ещё не отправлено"), QStringLiteral("historyQueuedTitle")));
    m_queuedRows = new QVBoxLayout();
    m_queuedRows->setSpacing(rowSpacing);
    queuedColumn->addLayout(m_queuedRows);
    contentColumn->addWidget(m_queuedSection);

    contentColumn->addWidget(sectionTitle(QStringLiteral("Принято сервером"), QStringLiteral("historyServerTitle")));
    // The rows have a host of their own, so rebuilding them never touches the section title above.
    auto* historyHost = new QWidget();
    historyHost->setObjectName(QStringLiteral("historyEntries"));
    m_historyRows = new QVBoxLayout(historyHost);
    m_historyRows->setContentsMargins(0, 0, 0, 0);
    m_historyRows->setSpacing(rowSpacing);
    contentColumn->addWidget(historyHost);
    // Takes up the spare height, so that a short history stays at the top.
    contentColumn->addStretch(1);

    auto* scroll = new EHScrollArea();
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setContent(content);
    column->addWidget(scroll, 1);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("historyPanel"));
    card->setHighlighted(true);
    card->setInset(20);
    card->setContent(panel);
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addWidget(card);

    auto* shell = new EHShellScaffold(m_services.log, this);
    shell->setContent(page);
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);

    // Queued: a change can come from inside a row's own button (an undo), and the rows are built
    // again, so no button is deleted under its own handler.
    connect(m_services.history.get(), &StateNotifier::changed, this, &CharacterHistoryScreen::applyHistory,
            Qt::QueuedConnection);
    // The queue is optional. Without it queuedCommands returns an empty list, the upper section
    // stays hidden and only accepted entries count for undo.
    if (m_services.syncEntries != nullptr) {
        connect(m_services.syncEntries, &StateNotifier::changed, this, &CharacterHistoryScreen::applyQueue,
                Qt::QueuedConnection);
    }
    // Fills both sections. m_queuedIds is still empty, so this first call sees no command as gone
    // and asks for no reload.
    applyQueue();
}

CharacterHistoryScreen::~CharacterHistoryScreen() = default;

// The queue's commands for this character only, in reverse. Rows A, B, C where B belongs to
// another character come back as C, A.
QList<PendingSyncCommand> CharacterHistoryScreen::queuedCommands() const
{
    QList<PendingSyncCommand> mine;
    if (m_services.syncEntries == nullptr) {
        return mine;
    }
    // Held in a local so that both iterators of the loop belong to the same list.
    const QList<PendingSyncCommand> rows = m_services.syncEntries->rows();
    // The queue lists the oldest first; the history shows the newest on top.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (row->targetId == m_characterId) {
            mine.append(*row);
        }
    }
    return mine;
}

// Rebuilds the queued rows and detects commands that have gone since the last call. If the ids
// were {a, b} and are now {b, c}, a has left and the history is loaded again; if only c was added,
// nothing is loaded.
void CharacterHistoryScreen::applyQueue()
{
    const QList<PendingSyncCommand> mine = queuedCommands();
    QSet<QString> ids;
    for (const PendingSyncCommand& command : mine) {
        ids.insert(command.commandId);
    }
    // A command that left the queue was accepted (or thrown away): the server's history moved on.
    const bool left =
        !std::all_of(m_queuedIds.cbegin(), m_queuedIds.cend(), [&ids](const QString& id) { return ids.contains(id); });
    // Replaced only after the comparison above, which needs the ids of the previous call.
    m_queuedIds = ids;

    clear(m_queuedRows);
    for (const PendingSyncCommand& command : mine) {
        m_queuedRows->addWidget(queuedRow(command));
    }
    m_queuedSection->setVisible(!mine.isEmpty());
    if (left) {
        runDetached(m_services.history->load());
    }
    // Needed even when nothing left the queue, since a new command may overtake an entry that had
    // an undo button.
    applyHistory();
}

// Draws exactly one of four states: error, loading, empty or the list. The order decides, so a
// state with an error shows the error and a retry button and no entries. Each early return relies
// on the old rows having been cleared first.
void CharacterHistoryScreen::applyHistory()
{
    const AppTheme& theme = AppTheme::dark();
    const CharacterHistoryController& history = *m_services.history;
    const CharacterHistoryValue& state = history.state();
    clear(m_historyRows);

    if (state.hasError()) {
        auto* errorText = new EHText(state.errorText(), theme.text.bodyLarge.withColor(theme.palette.error));
        errorText->setObjectName(QStringLiteral("historyError"));
        errorText->setWordWrap(true);
        errorText->setAlignment(Qt::AlignHCenter);
        m_historyRows->addWidget(errorText);
        auto* retry = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::primary);
        retry->setObjectName(QStringLiteral("historyRetry"));
        retry->setIconName(QStringLiteral("refresh"));
        retry->setAction(this, [this] { runDetached(m_services.history->load()); });
        m_historyRows->addWidget(retry, 0, Qt::AlignHCenter);
        return;
    }
    // Past this check the value can be dereferenced.
    if (!state.hasValue()) {
        auto* progress = new EHProgressIndicator();
        progress->setObjectName(QStringLiteral("historyLoading"));
        m_historyRows->addWidget(progress, 0, Qt::AlignHCenter);
        return;
    }
    const CharacterHistoryState& data = *state.value();
    if (data.entries.isEmpty()) {
        auto* empty =
            new EHText(QStringLiteral("Изменений пока нет."), theme.text.bodyLarge.withColor(theme.palette.mutedText));
        empty->setObjectName(QStringLiteral("historyEmpty"));
        empty->setAlignment(Qt::AlignHCenter);
        m_historyRows->addWidget(empty);
        return;
    }
    // Worked out for the whole loaded list at once, because whether an entry can be undone depends
    // on the newer ones. The queue is read afresh, and its order does not matter here.
    const QSet<qint64> undoable = CharacterHistoryUndoRules::undoableEntries(data.entries, queuedCommands());
    for (const CharacterHistoryEntry& entry : data.entries) {
        m_historyRows->addWidget(entryRow(entry, undoable.contains(entry.id)));
    }
    if (data.hasMore) {
        auto* more = new EHButton(data.isLoadingMore ? QStringLiteral("Загрузка...") : QStringLiteral("Показать ещё"),
                                  EHButtonVariant::ghost);
        more->setObjectName(QStringLiteral("historyLoadMore"));
        more->setIconName(QStringLiteral("expand_more"));
        // While a page is loading the button only shows its progress text; without an action, a
        // second press cannot ask for another page.
        if (!data.isLoadingMore) {
            more->setAction(this, [this] { runDetached(m_services.history->loadMore()); });
        }
        m_historyRows->addWidget(more, 0, Qt::AlignHCenter);
    }
}

// One waiting command as a card: title from its type and payload, status line below it and the new
// value, if it is plain, in the body.
QWidget* CharacterHistoryScreen::queuedRow(const PendingSyncCommand& command) const
{
    const AppTheme& theme = AppTheme::dark();
    // Parsing does not throw. A payload that is malformed or not an object is passed on as null,
    // which leaves typeLabel with the type alone.
    const Json payload = Json::parse(command.payloadJson.toStdString(), nullptr, false);
    auto* row = new EHCard(CharacterHistoryFormat::typeLabel(command.type, payload.is_object() ? payload : Json()),
                           SyncQueueSheet::detailLine(command));
    row->setObjectName(QStringLiteral("historyQueuedRow"));
    // The error colour sets a command in a terminal state apart from one that is merely waiting.
    row->subtitleLabel()->setColor(EHSyncStatus::isTerminal(command) ? theme.palette.error : theme.palette.queued);
    QStringList lines = CharacterHistoryFormat::queuedLines(command);
    // The creation time is always added, so the body has text even when queuedLines gives nothing.
    lines.append(QStringLiteral("Создано: ") + CharacterHistoryFormat::timeText(command.createdAt));
    row->setBody(bodyLines(lines));
    return row;
}

// One accepted entry as a card. The caller decides about undo, since the entry alone cannot tell
// whether something newer has overtaken it.
QWidget* CharacterHistoryScreen::entryRow(const CharacterHistoryEntry& entry, bool undoable)
{
    const QString title = CharacterHistoryFormat::typeLabel(entry.type, entry.payload);
    auto* row = new EHCard(title, CharacterHistoryFormat::timeText(entry.occurredAt) + QStringLiteral(" · ") +
                                      CharacterHistoryFormat::deviceText(entry));
    // The id makes the name distinct for each entry, as in "historyEntry_42", and the undo button
    // below follows the same pattern.
    row->setObjectName(QStringLiteral("historyEntry_") + QString::number(entry.id));
    QStringList lines = CharacterHistoryFormat::changeLines(entry);
    // Covers entries that recorded no change, or none that could be read.
    if (lines.isEmpty()) {
        lines.append(QStringLiteral("Без изменений значений"));
    }
    lines.append(QStringLiteral("Версия ") + QString::number(entry.versionBefore) + QStringLiteral(" → ") +
                 QString::number(entry.versionAfter));
    row->setBody(bodyLines(lines));
    if (undoable) {
        auto* undo = new EHButton(QStringLiteral("Отменить"), EHButtonVariant::ghost);
        undo->setObjectName(QStringLiteral("historyUndo_") + QString::number(entry.id));
        // The visible text is the same on every undo button, so the title is added to tell them
        // apart for assistive tools.
        undo->setAccessibleName(QStringLiteral("Отменить: ") + title);
        // During a running undo the button stays visible but does nothing, which keeps a second
        // undo from being started here.
        if (!m_services.history->isUndoing()) {
            // The entry is captured by value, because the reference given to this method points
            // into a list that may be replaced before the button is pressed.
            undo->setAction(this, [this, entry] { runDetached(confirmAndUndo(entry)); });
        }
        row->setTrailing(undo);
    }
    return row;
}

// Asks for confirmation, then runs the undo and reports a failure. The entry is taken by value so
// that it lives in the coroutine's frame: the row and its button may be rebuilt while the dialog
// is open.
QCoro::Task<> CharacterHistoryScreen::confirmAndUndo(CharacterHistoryEntry entry)
{
    // The screen can be closed during either wait, so this pointer is tested after each one before
    // the screen is relied on.
    QPointer<CharacterHistoryScreen> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    // The navigator is watched separately, since it is used again after the waits to show the
    // message.
    QPointer<Navigator> guard(navigator);
    const QString title = QStringLiteral("Отменить изменение?");
    const QString message = CharacterHistoryFormat::typeLabel(entry.type, entry.payload) + QStringLiteral(": ") +
                            CharacterHistoryFormat::changeLines(entry).join(QStringLiteral("; ")) +
                            QStringLiteral(". Значение вернётся к прежнему.");
    QCoro::Task<bool> asked = navigator->confirm(title, message);
    const bool confirmed = co_await std::move(asked);
    // The screen is checked before m_services is read below; a closed screen counts as a refusal.
    if (!self || !confirmed) {
        co_return;
    }
    // This own reference keeps the controller alive until the undo has finished, even if the
    // screen is destroyed meanwhile.
    const std::shared_ptr<CharacterHistoryController> history = m_services.history;
    try {
        QCoro::Task<> undone = history->undo(entry);
        // Awaited inside the try block, so a failure that arrives only after a suspension is
        // caught as well.
        co_await std::move(undone);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        // If the screen or the navigator is gone by now, the failure is dropped without a message.
        if (self && guard) {
            guard->showMessage(QStringLiteral("Не удалось отменить изменение: ") + text);
        }
    }
}
