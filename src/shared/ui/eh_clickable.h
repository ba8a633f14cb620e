#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <utility>

class QAbstractButton;
class QEvent;
class QWidget;

// What every clickable EH widget shares: the press action, hover, press and keyboard-focus state,
// and activation by mouse (press and release inside the widget's shape), Enter, Return and Space.
//
// The behaviour sits on its host widget as an event filter, so that a button, a link and a glass
// panel get the same handling whatever class they derive from. The host paints from `isHovered`,
// `isPressed` and `showsFocusRing`, and repaints on `changed`.
//
// The action is a Qt connection to a receiver: when the receiver is destroyed the connection goes
// with it, the action is gone, and a host that is disabled without an action turns disabled. An
// action is never called on a dead receiver.
class EHClickable : public QObject {
    Q_OBJECT
public:
    // Whether the host is enabled only while it has an action (buttons), or keeps its own enabled
    // state (panels that may be tapped without an action of their own).
    enum class Enabling { followsAction, independent };

    explicit EHClickable(QWidget* host, Enabling enabling = Enabling::followsAction);
    ~EHClickable() override;

    // The action, run directly on activation in `receiver`'s context; it stops with the receiver.
    // Replaces any earlier action.
    template <typename Functor> void setAction(const QObject* receiver, Functor&& action)
    {
        clearAction();
        if (receiver == nullptr) {
            return;
        }
        m_action = connect(this, &EHClickable::activated, receiver, std::forward<Functor>(action));
        m_receiverGone = connect(receiver, &QObject::destroyed, this, &EHClickable::clearAction);
        actionChanged();
    }
    // An action that lives as long as the host itself; an empty function clears the action.
    void setAction(std::function<void()> action);
    void clearAction();
    [[nodiscard]] bool hasAction() const { return bool(m_action); }

    // Only a press inside this shape (widget coordinates) starts or completes a click; the whole
    // rectangle without one.
    void setHitTest(std::function<bool(const QPointF&)> hitTest) { m_hitTest = std::move(hitTest); }

    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // Focus that came from the keyboard (Tab, Backtab) and is still there: the focus ring shows.
    [[nodiscard]] bool showsFocusRing() const;
    // Whether a key, rather than the pointer, was the last input of the application: widgets
    // that draw their own focus mark (a list's current row) show it only then, as ours do.
    [[nodiscard]] static bool keyboardUsedLast();

    // Activates the host as a click does (nothing when it is disabled). For a QAbstractButton host
    // this is its `click()`, so that its pressed, released and clicked signals are emitted too.
    void trigger();

Q_SIGNALS:
    // The host was activated; the action (if any) runs on this signal.
    void activated();
    // Emitted right after `activated` (and so after the action), unless the action destroyed the host.
    void activationHandled();
    // Hover, press or focus changed: the host repaints.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void actionChanged();
    void setHovered(bool hovered);
    void setPressed(bool pressed);
    [[nodiscard]] bool hits(const QPointF& position) const;
    void emitActivated();

    QWidget* m_host;
    QPointer<QAbstractButton> m_button; // the host as a button, when it is one
    Enabling m_enabling;
    QMetaObject::Connection m_action;
    QMetaObject::Connection m_receiverGone;
    std::function<bool(const QPointF&)> m_hitTest;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
};
