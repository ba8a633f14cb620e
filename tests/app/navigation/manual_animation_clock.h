#pragma once

#include <QAbstractAnimation>

#include <chrono>

// Qt's animation clock for the whole process, moved by hand while it exists: the slides of dialogs
// and sheets and the time a message stays advance only when the test says so, by exactly as much.
class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    // Nothing moves by itself: there is no frame timer behind this clock.
    void advance() override {}
    [[nodiscard]] qint64 elapsed() const override { return m_elapsed; }

    // Moves the clock on by `step`, in frames of at most 16 ms as the real driver would, so that
    // every animation sees the times in between.
    void advanceBy(std::chrono::milliseconds step)
    {
        qint64 left = step.count();
        while (left > 0) {
            const qint64 frame = left < 16 ? left : 16;
            m_elapsed += frame;
            left -= frame;
            advanceAnimation();
        }
    }

private:
    qint64 m_elapsed = 0;
};
