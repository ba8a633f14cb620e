#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// The clock that decides how long the navigator's transient things stay (the message at the bottom
// of the window). The program runs on `real()`, Qt's own timers; a test hands the navigator a clock
// that moves only when told, so what it checks does not depend on how busy the machine is.
class TransientClock {
public:
    virtual ~TransientClock() = default;

    // Runs `action` once, `delay` from now, on the thread of `context`; nothing runs when `context`
    // is destroyed first (deleting the context is how a caller cancels).
    virtual void callAfter(std::chrono::milliseconds delay, const QObject* context, std::function<void()> action) = 0;

    // Qt's timers; lives for the whole program.
    [[nodiscard]] static TransientClock& real();
};
