#pragma once

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <vector>

// A one-shot result that coroutines await: the result of a pushed route, the answer of a dialog or
// a bottom sheet. The first `complete` wins. Awaiting coroutines are resumed from the event loop,
// never from inside `complete`, so whoever completes (a pop, a button's click handler) finishes
// its own work before the awaiting code runs on.
//
// When the completer itself is destroyed (its route or dialog is gone), every waiter not resumed yet
// is resumed there and then, with nothing when no value was given: no awaiting frame is left behind
// for an event-loop turn that may never come (the program's last turn, a test's end).
class ResultCompleter {
public:
    ResultCompleter();
    ~ResultCompleter();

    ResultCompleter(const ResultCompleter&) = delete;
    ResultCompleter& operator=(const ResultCompleter&) = delete;

    void complete(QVariant value);
    [[nodiscard]] bool isCompleted() const noexcept;

    // Completes with the value given to `complete`. Any number of tasks may wait; each gets the value.
    [[nodiscard]] QCoro::Task<QVariant> result() const;

private:
    struct State {
        bool done = false;
        QVariant value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        QVariant await_resume() const { return m_state->value; }

    private:
        std::shared_ptr<State> m_state;
    };

    // Resumes every waiter still registered, each once.
    static void resumeWaiters(State& state);
    static QCoro::Task<QVariant> awaitState(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
