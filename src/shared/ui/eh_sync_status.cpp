/*
 * Condenses the live list of pending commands into one badge text, a colour and a tappable flag.
 * Each change of the list runs refresh(), which stores the result of summarize() and applies it to
 * the badge, the widget's enabled state and its accessible texts. A tap reaches openSheet(), which
 * relies on that stored summary and hands the same list and queue to the sheet.
 */
#include "shared/ui/eh_sync_status.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/storage/live_query.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/widgets/sync_queue_sheet.h"

#include <QHBoxLayout>

namespace {
const QColor sheetBackground(0x10, 0x1A, 0x20);
constexpr double sheetHeightFactor = 0.72;
} // namespace

EHSyncStatus::EHSyncStatus(LiveQuery<PendingSyncCommand>& entries, SyncQueue& queue, QWidget* parent)
    : QWidget(parent)
    , m_entries(entries)
    , m_queue(queue)
    , m_badge(new EHStatusBadge(QStringLiteral("Sync")))
    , m_click(new EHClickable(this, EHClickable::Enabling::independent))
{
    setObjectName(QStringLiteral("syncStatus"));
    m_badge->setCompact(true);
    m_badge->setObjectName(QStringLiteral("syncStatusBadge"));
    // The badge covers the whole widget, so mouse events must pass through it to reach the widget
    // that EHClickable serves.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    EHAccessible::setRole(this, QAccessible::Button);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The badge was created without a parent; adding it to the layout makes this widget its owner.
    layout->addWidget(m_badge);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_click->setAction(this, [this] { openSheet(); });
    connect(&m_entries, &StateNotifier::changed, this, &EHSyncStatus::refresh);
    // The signal reports later changes only, so the state already present is read once here.
    refresh();
}

QString EHSyncStatus::commandLabel(const QString& type)
{
    // Built on the first call and shared by later ones; the lookup is exact, including case.
    static const QHash<QString, QString> labels{
        {QStringLiteral("update_gameplay"), QStringLiteral("Изменение состояния")},
        {QStringLiteral("rest"), QStringLiteral("Отдых")},
        {QStringLiteral("toggle_equipment"), QStringLiteral("Экипировка")},
        {QStringLiteral("apply_damage"), QStringLiteral("Урон")},
        {QStringLiteral("heal"), QStringLiteral("Лечение")},
        {QStringLiteral("gain_experience"), QStringLiteral("Опыт")},
        {QStringLiteral("add_item"), QStringLiteral("Добавление предмета")},
        {QStringLiteral("remove_item"), QStringLiteral("Удаление предмета")},
    };
    return labels.value(type, type);
}

bool EHSyncStatus::isTerminal(const PendingSyncCommand& command)
{
    // Both comparisons are case-sensitive; any other status counts as still waiting.
    return command.status == QLatin1String("rejected") || command.status == QLatin1String("conflict");
}

EHSyncStatus::Summary EHSyncStatus::summarize(const AsyncValue<QList<PendingSyncCommand>>& state)
{
    // A reload keeps the rows it had, so the badge follows the last rows it saw rather than
    // flickering to "loading" after every write to the queue.
    if (!state.hasValue()) {
        if (state.hasError()) {
            return {QStringLiteral("Ошибка хранилища"), AppTheme::dark().palette.error, false};
        }
        return {QStringLiteral("Загрузка"), std::nullopt, false};
    }
    // An error beside rows kept from before still wins: the old counts are hidden and the badge
    // cannot be tapped.
    if (state.hasError()) {
        return {QStringLiteral("Ошибка хранилища"), AppTheme::dark().palette.error, false};
    }
    const QList<PendingSyncCommand>& rows = *state.value();
    const auto terminal = std::count_if(rows.begin(), rows.end(), &EHSyncStatus::isTerminal);
    // Commands that need the user come before everything else about the rows, and only they are
    // counted: five rows with one "conflict" give "Требует внимания: 1".
    if (terminal > 0) {
        return {QStringLiteral("Требует внимания: %1").arg(terminal), AppTheme::dark().palette.error, true};
    }
    if (rows.isEmpty()) {
        return {QStringLiteral("Синхронизировано"), std::nullopt, true};
    }
    // One attempted row is enough to call the queue offline, but the number shown is that of all
    // rows: four rows with one attempt give "Оффлайн · в очереди: 4".
    const bool tried =
        std::any_of(rows.begin(), rows.end(), [](const PendingSyncCommand& row) { return row.attemptCount >= 1; });
    if (tried) {
        return {QStringLiteral("Оффлайн · в очереди: %1").arg(rows.size()), AppTheme::dark().palette.queued, true};
    }
    return {QStringLiteral("В очереди: %1").arg(rows.size()), AppTheme::dark().palette.queued, true};
}

void EHSyncStatus::refresh()
{
    m_summary = summarize(m_entries.state());
    m_badge->setValue(m_summary.value);
    m_badge->setValueColor(m_summary.color);
    // Disabling also disables the child badge. The focus policy and cursor follow the same flag,
    // so a badge without data does not present itself as a button.
    setEnabled(m_summary.tappable);
    setFocusPolicy(m_summary.tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_summary.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("Состояние синхронизации: ") + m_summary.value);
    EHAccessible::setValue(this, m_summary.value);
    // The size is fixed to the hint, so a longer or shorter value needs the parent layout to ask
    // for the hint again.
    updateGeometry();
}

void EHSyncStatus::openSheet()
{
    // This method is public and can be called without a tap, so the disabled state of the widget
    // alone does not guard it.
    if (!m_summary.tappable) {
        return;
    }
    Navigator* navigator = Navigator::of(this);
    // Without a navigator around this widget the tap does nothing.
    if (navigator == nullptr) {
        return;
    }
    BottomSheetOptions options;
    options.background = sheetBackground;
    options.heightFactor = sheetHeightFactor;
    // The sheet's answer carries nothing: closing it is all there is to wait for.
    runDetached(navigator->showModalBottomSheet(new SyncQueueSheet(m_entries, m_queue), options));
}
