#pragma once

// Walks a window the way a keyboard and a screen-reader user meet it: which controls take the
// focus with Tab, whether each has a name a screen reader can say, and whether pressing Tab from
// the first control really reaches every one of them.

#include "app/navigation/modal_overlay.h"
#include "shared/ui/eh_accessible.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace a11ycheck {

// A readable path for a failure message: class and object names up to the window.
inline QString describe(const QWidget* widget)
{
    QStringList parts;
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() || w == widget) {
            parts.prepend(name.isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + name);
        }
    }
    return parts.join(QLatin1Char('/'));
}

// The area the keyboard works in: the topmost open dialog or sheet, or the whole window.
inline QWidget* activeArea(QWidget* window)
{
    QList<ModalOverlay*> overlays = window->findChildren<ModalOverlay*>();
    overlays.erase(std::remove_if(overlays.begin(), overlays.end(),
                                  [](const ModalOverlay* o) { return o->isFinished() || !o->isVisible(); }),
                   overlays.end());
    if (overlays.isEmpty()) {
        return window;
    }
    // Later overlays are raised above earlier ones: the last sibling in stacking order is on top.
    QWidget* top = overlays.first();
    for (ModalOverlay* overlay : overlays) {
        const QObjectList siblings = overlay->parent()->children();
        if (siblings.indexOf(overlay) > siblings.indexOf(top)) {
            top = overlay;
        }
    }
    return top;
}

// Every shown, enabled control in `area` that accepts focus from Tab.
inline QList<QPointer<QWidget>> tabControls(QWidget* area)
{
    QList<QPointer<QWidget>> controls;
    for (QWidget* w : area->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr &&
            w->window() == area->window()) {
            controls << w;
        }
    }
    return controls;
}

// Every widget that received the focus, even for a moment.
class FocusInRecorder : public QObject {
public:
    QList<QWidget*> widgets;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            widgets << static_cast<QWidget*>(watched);
        }
        return false;
    }
};

struct Findings {
    QStringList unnamed;     // focusable without a name a screen reader could say
    QStringList unreachable; // focusable but never reached by Tab
    QString trapped;         // a control that Tab does not leave
    QString loop;            // where Tab went round in a loop that never came back to the start
    QStringList order;       // the controls in the order Tab reached them, with what a reader says
};

// Presses Tab from the area's start until the focus comes back to the first control reached (or
// stops moving), and compares what it reached with what should be reachable.
inline Findings inspect(QWidget* window)
{
    Findings findings;
    QWidget* area = activeArea(window);
    const QList<QPointer<QWidget>> controls = tabControls(area);
    for (const QPointer<QWidget>& control : controls) {
        if (EHAccessible::spokenName(control).isEmpty()) {
            findings.unnamed << describe(control);
        }
    }

    // The walk starts where a user arrives: the window itself, or inside the dialog just opened.
    QWidget* start = area == window ? window : area;
    if (!area->isAncestorOf(QApplication::focusWidget())) {
        start->setFocus(Qt::OtherFocusReason);
    }
    // Every control the focus passed through counts as reached, also one that hands the focus on
    // at once (a list that gives it to its first row).
    QList<QWidget*> reached;
    FocusInRecorder passed;
    qApp->installEventFilter(&passed);
    QWidget* first = nullptr;
    const int limit = int(controls.size()) * 3 + 50;
    for (int press = 0; press < limit; ++press) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before != nullptr ? before : window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr) {
            findings.trapped = QStringLiteral("the focus left the window after ") + describe(before);
            break;
        }
        if (now == before) {
            // With a single control, staying on it is the whole round.
            if (controls.size() > 1) {
                findings.trapped = describe(now);
            }
            break;
        }
        if (now == first) {
            break;
        }
        if (reached.contains(now)) {
            findings.loop = describe(now);
            break;
        }
        if (first == nullptr) {
            first = now;
        }
        reached << now;
        const QPoint at = now->mapTo(window, QPoint(0, 0));
        findings.order << QStringLiteral("(%1, %2) ").arg(at.x()).arg(at.y()) + now->objectName() +
                              QStringLiteral(" \"") + EHAccessible::spokenName(now) + QLatin1Char('"');
    }
    qApp->removeEventFilter(&passed);
    reached << passed.widgets;
    for (const QPointer<QWidget>& control : controls) {
        // A row of a lazily built list may have been released after Tab scrolled past it.
        if (control && control->isVisible() && !reached.contains(control.data())) {
            findings.unreachable << describe(control);
        }
    }
    return findings;
}

} // namespace a11ycheck
