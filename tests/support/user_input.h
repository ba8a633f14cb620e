#pragma once

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace testsupport {

// Clicks `target` as a user does: once its window is on screen and the control has been laid out
// where nothing else covers it, at its centre, through the window (so the click goes to whatever
// is on top there, as a real one would). A page that has just been put on screen is laid out on
// the next turns of the event loop; until then its controls may have no size at all, and a click
// sent straight to one of them would land nowhere. Answers false when the control never became
// clickable within the time-out (nothing is clicked then).
[[nodiscard]] inline bool clickAsUser(QWidget* target, int timeoutMs = 5000)
{
    // Waiting runs the event loop, which may delete the control (or its whole page).
    const QPointer<QWidget> control(target);
    const QPointer<QWidget> window(target ? target->window() : nullptr);
    if (!window || !QTest::qWaitForWindowExposed(window, timeoutMs)) {
        return false;
    }
    const auto centre = [&control, &window] { return control->mapTo(window, control->rect().center()); };
    const bool reachable = QTest::qWaitFor(
        [&] {
            if (!control || !window) {
                return false;
            }
            if (!control->isVisible() || control->rect().isEmpty()) {
                return false;
            }
            QWidget* hit = window->childAt(centre());
            return hit == control || control->isAncestorOf(hit);
        },
        timeoutMs);
    if (!reachable) {
        return false;
    }
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre());
    return true;
}

} // namespace testsupport
