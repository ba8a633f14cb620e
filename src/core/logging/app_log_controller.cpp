#include "core/logging/app_log_controller.h"

#include <QCoreApplication>

#include <chrono>

namespace {
const QEvent::Type FlushEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

AppLogController::AppLogController(QObject* parent)
    : StateNotifier(parent)
{
    m_entries = {
        seed(QStringLiteral("runtime.init background layer armed")),
        seed(QStringLiteral("api.client ready")),
        seed(QStringLiteral("auth.bootstrap awaiting persisted session")),
    };
}

AppLogEntry AppLogController::seed(const QString& message)
{
    return AppLogEntry{QStringLiteral("seed-") + message, AppLogKind::system,
                       AppLogEntry::formatTime(QDateTime::currentDateTime()), message};
}

void AppLogController::add(const QString& message, AppLogKind kind)
{
    if (m_disposed) {
        return;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    m_pending.append(AppLogEntry{QString::number(qint64(micros)), kind,
                                 AppLogEntry::formatTime(QDateTime::currentDateTime()), message});
    if (!m_flushPosted) {
        m_flushPosted = true;
        QCoreApplication::postEvent(this, new QEvent(FlushEvent), Qt::HighEventPriority);
    }
}

bool AppLogController::event(QEvent* event)
{
    if (event->type() == FlushEvent) {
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
