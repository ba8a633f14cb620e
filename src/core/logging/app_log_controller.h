#pragma once

#include "core/logging/app_log_entry.h"
#include "core/state/state_notifier.h"

#include <QEvent>

// The in-memory log feed shown behind every screen. Holds the newest `capacity` entries, oldest
// first, starting with three seed lines. `add` returns at once; the entry is appended by a
// high-priority posted event, so a writer inside another holder's state change is safe and lines
// added in one synchronous run keep their order.
class AppLogController : public StateNotifier {
    Q_OBJECT
public:
    static constexpr int capacity = 160;

    explicit AppLogController(QObject* parent = nullptr);

    [[nodiscard]] const AppLogEntries& state() const noexcept { return m_entries; }

    void add(const QString& message, AppLogKind kind);

    // After disposal, entries still in flight and later ones are dropped.
    void dispose();
    [[nodiscard]] bool isDisposed() const noexcept { return m_disposed; }

protected:
    bool event(QEvent* event) override;

private:
    [[nodiscard]] static AppLogEntry seed(const QString& message);
    void flush();

    AppLogEntries m_entries;
    AppLogEntries m_pending;
    bool m_flushPosted = false;
    bool m_disposed = false;
};
