#pragma once

#include "shared/log_background/background_picture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Awaits a task from synchronous test code: runs the event loop until the task ends or the
// time-out passes, then returns its value or rethrows its failure. (QCoro's own waitFor of 0.8
// swallows exceptions and can hang, so it is never used.)
namespace testsupport {

namespace detail {
template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

class TaskTimeout : public std::runtime_error {
public:
    TaskTimeout()
        : std::runtime_error("task did not finish before the time-out")
    {
    }
};

template <typename T> T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    [[maybe_unused]] auto runner = detail::capture(std::move(task), outcome);
    QDeadlineTimer deadline(timeout);
    // Sleeps until an event comes (every way a task resumes on this thread is an event) instead of
    // polling, so that a waiting test leaves the cores to the threads it waits for; the timer wakes
    // the loop at the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeout);
    while (!outcome->done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!outcome->done) {
        throw TaskTimeout();
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

// Runs the event loop until pending posted events (log appends, queued signals) are handled. A
// shell's background picture being made on a worker thread is pending work too: it is waited for,
// so that what a test counts or grabs afterwards does not depend on how fast that thread was.
inline void drainEvents(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        BackgroundPicture::waitForCompletion();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace testsupport
