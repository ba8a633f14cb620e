#pragma once

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/state_notifier.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

// An asynchronous read that can be invalidated: the shared reads of the screens (the character
// list, the lobbies...). The first load starts at construction. `invalidate()` reloads while the
// previous value stays visible; when loads overlap, the one started last decides the state.
template <typename T> class AsyncRead : public StateNotifier {
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncRead(Loader loader, QObject* parent = nullptr)
        : StateNotifier(parent)
        , m_loader(std::move(loader))
    {
        startLoad();
    }

    // Whoever still awaits `future` is released now, failing, rather than left for an event-loop
    // turn that may never come.
    ~AsyncRead() override
    {
        m_waiters->ended = true;
        wakeWaiters(m_waiters);
    }

    [[nodiscard]] const AsyncValue<T>& state() const noexcept { return m_state; }

    // Reloads; observers see loading with the previous value, then the new data or error.
    void invalidate()
    {
        m_state = m_state.toLoading();
        Q_EMIT changed();
        startLoad();
    }

    // The value of the load that is current when it ends; fails with its error, or when the read
    // is released first.
    QCoro::Task<T> future()
    {
        // Shared with the read: still readable after the read is gone, to learn that it is.
        const std::shared_ptr<Waiters> waiters = m_waiters;
        while (!waiters->ended && m_state.isLoading()) {
            NextState next{waiters};
            co_await next;
        }
        if (waiters->ended) {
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
        const std::shared_ptr<Waiters> waiters = m_waiters;
        Q_EMIT changed();
        // Observers may have released the read; the waiters learn it from their shared state.
        wakeWaiters(waiters);
    }

    // The coroutines suspended in `future`, resumed at each new state and at the read's end.
    struct Waiters {
        bool ended = false;
        std::vector<std::coroutine_handle<>> handles;
    };

    struct NextState {
        std::shared_ptr<Waiters> waiters;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { waiters->handles.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    static void wakeWaiters(const std::shared_ptr<Waiters>& waiters)
    {
        std::vector<std::coroutine_handle<>> handles;
        handles.swap(waiters->handles);
        for (const auto& handle : handles) {
            handle.resume();
        }
    }

    Loader m_loader;
    AsyncValue<T> m_state = AsyncValue<T>::loading();
    quint64 m_generation = 0;
    std::shared_ptr<Waiters> m_waiters = std::make_shared<Waiters>();
};
