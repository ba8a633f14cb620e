#pragma once

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/state_notifier.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

// The current rows of a query on one table, read again after every write that changed that table
// (AppDatabase::watch). It starts loading at once; `changed` is emitted on the thread that owns
// it (the UI thread) each time new rows or a failure arrive. A reload keeps the previous rows in
// the state: observers never see an empty list in between.
template <typename Row> class LiveQuery : public StateNotifier {
public:
    using Loader = std::function<QCoro::Task<QList<Row>>()>;

    LiveQuery(QString table, Loader loader, QObject* parent = nullptr)
        : StateNotifier(parent)
        , m_table(std::move(table))
        , m_loader(std::move(loader))
    {
        refresh();
    }

    [[nodiscard]] const QString& table() const noexcept { return m_table; }
    [[nodiscard]] const AsyncValue<QList<Row>>& state() const noexcept { return m_state; }
    // The latest rows, empty before the first load ended.
    [[nodiscard]] QList<Row> rows() const { return m_state.hasValue() ? *m_state.value() : QList<Row>(); }

    // Reads the rows again. While a read is running, one more read is queued behind it instead
    // of a new one per write: the queued read sees every write that came before it.
    void refresh()
    {
        if (m_running) {
            m_stale = true;
            return;
        }
        m_running = true;
        runDetached(load());
    }

private:
    QCoro::Task<> load()
    {
        QPointer<LiveQuery> self(this);
        std::optional<QList<Row>> rows;
        std::exception_ptr error;
        try {
            rows = co_await m_loader();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        m_running = false;
        m_state = error ? AsyncValue<QList<Row>>::error(error, m_state.valueOrNull())
                        : AsyncValue<QList<Row>>::data(std::move(*rows));
        Q_EMIT changed();
        if (self && m_stale) {
            m_stale = false;
            refresh();
        }
    }

    QString m_table;
    Loader m_loader;
    AsyncValue<QList<Row>> m_state = AsyncValue<QList<Row>>::loading();
    bool m_running = false;
    bool m_stale = false;
};
