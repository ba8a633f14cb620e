#pragma once

#include "core/logging/app_log_entry.h"
#include "core/state/state_notifier.h"

#include <QEvent>

#include <chrono>
#include <functional>

// The in-memory log feed shown behind every screen. Holds the newest `capacity` entries, oldest
// first, starting with three seed lines. `add` returns at once; the entry is appended by a
// high-priority posted event, so a writer inside another holder's state change is safe and lines
// added in one synchronous run keep their order.
class AppLogController : public StateNotifier {
    Q_OBJECT
public:
    static constexpr int capacity = 160;
    // The current time since the Unix epoch; entries take their id and displayed time from it.
    using Clock = std::function<std::chrono::microseconds()>;

    explicit AppLogController(QObject* parent = nullptr);
    // With a clock of the caller's choosing (tests pin the time).
    explicit AppLogController(Clock clock, QObject* parent = nullptr);

    [[nodiscard]] const AppLogEntries& state() const noexcept { return m_entries; }

    void add(const QString& message, AppLogKind kind);
    // Lines added and not yet appended; never more than `capacity`.
    [[nodiscard]] qsizetype pendingCount() const noexcept { return m_pending.size(); }

    // After disposal, entries still in flight and later ones are dropped.
    void dispose();
    [[nodiscard]] bool isDisposed() const noexcept { return m_disposed; }

protected:
    bool event(QEvent* event) override;

private:
    [[nodiscard]] AppLogEntry seed(const QString& message) const;
    [[nodiscard]] static QDateTime toDateTime(std::chrono::microseconds sinceEpoch);
    void flush();

    Clock m_clock;

    AppLogEntries m_entries;
    AppLogEntries m_pending;
    bool m_flushPosted = false;
    bool m_disposed = false;
};
