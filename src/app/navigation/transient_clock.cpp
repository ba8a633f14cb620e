/*
 * Provides the shared clock of the program, which hands each delayed action to a single-shot Qt
 * timer tied to the caller's context.
 */
#include "app/navigation/transient_clock.h"

#include <QTimer>

namespace {

class RealClock final : public TransientClock {
public:
    void callAfter(std::chrono::milliseconds delay, const QObject* context, std::function<void()> action) override
    {
        QTimer::singleShot(delay, context, std::move(action));
    }
};

} // namespace

TransientClock& TransientClock::real()
{
    static RealClock clock;
    return clock;
}
