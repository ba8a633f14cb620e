#pragma once

#include "app/navigation/transient_clock.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace testsupport {

// A clock that moves only when the test says so, by exactly as much: whatever is due runs inside
// `advance`, in the order it falls due, and nothing ever runs on its own.
class ManualClock final : public TransientClock {
public:
    void callAfter(std::chrono::milliseconds delay, const QObject* context, std::function<void()> action) override
    {
        m_pending.push_back(Pending{m_now + delay, m_order++, QPointer<const QObject>(context), std::move(action)});
    }

    // Moves the clock on by `step`; each action due meanwhile runs with the clock at its own time,
    // so an action that asks for another one counts from there.
    void advance(std::chrono::milliseconds step)
    {
        const std::chrono::milliseconds end = m_now + step;
        while (true) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (next == m_pending.end() || next->due > end) {
                break;
            }
            Pending due = std::move(*next);
            m_pending.erase(next);
            m_now = due.due;
            if (due.context) {
                due.action();
            }
        }
        m_now = end;
    }

    [[nodiscard]] std::chrono::milliseconds now() const { return m_now; }

private:
    struct Pending {
        std::chrono::milliseconds due;
        unsigned long long order;
        QPointer<const QObject> context;
        std::function<void()> action;
    };

    std::chrono::milliseconds m_now{0};
    unsigned long long m_order = 0;
    std::vector<Pending> m_pending;
};

} // namespace testsupport
