#pragma once

#include "core/errors/app_exception.h"

#include <QDebug>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// Fire-and-forget tasks. QCoro 0.8 silently loses an exception that escapes a task nobody awaits,
// so every such task goes through here: its failure is handed to `onFailure`, or written to the
// Qt warning log when no handler is given.
using FailureReporter = std::function<void(const QString& errorText)>;

namespace detail {
template <typename T> QCoro::Task<> guardDetached(QCoro::Task<T> task, FailureReporter onFailure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (onFailure) {
            onFailure(text);
        } else {
            qWarning().noquote() << "detached task failed:" << text;
        }
    }
}
} // namespace detail

template <typename T> void runDetached(QCoro::Task<T> task, FailureReporter onFailure = {})
{
    // The guard starts at once and outlives its Task object: QCoro frees the frame when it ends.
    [[maybe_unused]] auto guard = detail::guardDetached(std::move(task), std::move(onFailure));
}
