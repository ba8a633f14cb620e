#pragma once

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/state_notifier.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

// An asynchronous read that can be invalidated: the shared reads of the screens (the character
// list, the lobbies...). The first load starts at construction. `invalidate()` reloads while the
// previous value stays visible; when loads overlap, the one started last decides the state.
template <typename T>
class AsyncRead : public StateNotifier {
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncRead(Loader loader, QObject* parent = nullptr)
        : StateNotifier(parent)
        , m_loader(std::move(loader))
    {
        startLoad();
    }

    [[nodiscard]] const AsyncValue<T>& state() const noexcept { return m_state; }

    // Reloads; observers see loading with the previous value, then the new data or error.
    void invalidate()
    {
        m_state = m_state.toLoading();
        Q_EMIT changed();
        startLoad();
    }

    // The value of the load that is current when it ends; fails with its error.
    QCoro::Task<T> future()
    {
        QPointer<AsyncRead> self(this);
        while (self && m_state.isLoading()) {
            // Awaiting `changed` on the read itself would never resume if the read were released
            // meanwhile (the awaiter's connection and time-out die with it), so a relay that lives
            // in this frame hears both the next state and the read's end.
            // Its own interval is the time-out of the wait.
            QTimer relay;
            relay.setSingleShot(true);
            relay.start(std::chrono::minutes(5));
            QObject::connect(this, &StateNotifier::changed, &relay, [&relay]() { relay.start(0); });
            QObject::connect(this, &QObject::destroyed, &relay, [&relay]() { relay.start(0); });
            co_await relay;
        }
        if (!self) {
            throw StateFailure(QStringLiteral("The read was released before it completed."));
        }
        if (m_state.hasError()) {
            std::rethrow_exception(m_state.error());
        }
        co_return *m_state.value();
    }

private:
    void startLoad()
    {
        const quint64 generation = ++m_generation;
        runDetached(load(generation));
    }

    QCoro::Task<> load(quint64 generation)
    {
        QPointer<AsyncRead> self(this);
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value = co_await m_loader();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || generation != m_generation) {
            co_return; // released, or a newer load owns the state now
        }
        if (error) {
            m_state = AsyncValue<T>::error(error, m_state.valueOrNull());
        } else {
            m_state = AsyncValue<T>::data(std::move(*value));
        }
        Q_EMIT changed();
    }

    Loader m_loader;
    AsyncValue<T> m_state = AsyncValue<T>::loading();
    quint64 m_generation = 0;
};
