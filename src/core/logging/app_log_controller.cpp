/*
 * Collects log lines in two lists: `add` puts a line in the pending one and posts an event, and
 * the event loop later moves the pending lines into the published list and signals the change. A
 * flag keeps one flush event in flight however many lines arrive meanwhile. Both lists are cut
 * from the front to the same capacity.
 */
#include "core/logging/app_log_controller.h"

#include <QCoreApplication>

#include <chrono>

namespace {
const QEvent::Type FlushEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

AppLogController::AppLogController(QObject* parent)
    : AppLogController(Clock(), parent)
{
}

AppLogController::AppLogController(Clock clock, QObject* parent)
    : StateNotifier(parent)
    , m_clock(clock ? std::move(clock) : Clock([] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch());
    }))
{
    // The seeds read m_clock, so it must already hold a callable clock; the initialiser list
    // replaces an empty one.
    m_entries = {
        seed(QStringLiteral("runtime.init background layer armed")),
        seed(QStringLiteral("api.client ready")),
        seed(QStringLiteral("auth.bootstrap awaiting persisted session")),
    };
}

QDateTime AppLogController::toDateTime(std::chrono::microseconds sinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

AppLogEntry AppLogController::seed(const QString& message) const
{
    return AppLogEntry{QStringLiteral("seed-") + message, AppLogKind::system,
                       AppLogEntry::formatTime(toDateTime(m_clock())), message};
}

void AppLogController::add(const QString& message, AppLogKind kind)
{
    if (m_disposed) {
        return;
    }
    // The time is taken once for the id and once for the displayed time.
    const qint64 micros = m_clock().count();
    // Only the newest `capacity` lines can ever be shown, so a burst of lines before the next
    // flush keeps no more than that: the oldest pending line goes first.
    if (m_pending.size() >= capacity) {
        m_pending.removeFirst();
    }
    m_pending.append(
        AppLogEntry{QString::number(micros), kind, AppLogEntry::formatTime(toDateTime(m_clock())), message});
    if (!m_flushPosted) {
        m_flushPosted = true;
        QCoreApplication::postEvent(this, new QEvent(FlushEvent), Qt::HighEventPriority);
    }
}

bool AppLogController::event(QEvent* event)
{
    if (event->type() == FlushEvent) {
        // Cleared before the flush, so that a line added by a receiver of changed() posts a new
        // event instead of waiting with none to collect it.
        m_flushPosted = false;
        flush();
        return true;
    }
    return StateNotifier::event(event);
}

void AppLogController::flush()
{
    if (m_disposed || m_pending.isEmpty()) {
        m_pending.clear();
        return;
    }
    AppLogEntries next = m_entries;
    next.append(m_pending);
    m_pending.clear();
    if (next.size() > capacity) {
        // With 159 entries held and 3 pending, the 162 lines lose their oldest 2.
        next.remove(0, next.size() - capacity);
    }
    m_entries = std::move(next);
    Q_EMIT changed();
}

void AppLogController::dispose()
{
    m_disposed = true;
    m_pending.clear();
}
