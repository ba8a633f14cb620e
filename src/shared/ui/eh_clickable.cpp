#include "shared/ui/eh_clickable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Qt moves the focus with a Tab reason also when the focused control is hidden or deleted (a
// screen replaced after a click, a dialog closed with the mouse). A ring then would appear where
// the user never pressed Tab, so it is shown only while the keyboard, not the pointer, was used
// last. One watcher per application sees every input event before its receiver.
class PointerWatcher : public QObject {
public:
    static bool pointerUsedLast()
    {
        static QPointer<PointerWatcher> watcher;
        if (!watcher && qApp != nullptr) {
            watcher = new PointerWatcher(qApp);
            qApp->installEventFilter(watcher);
        }
        return watcher && watcher->m_pointerUsedLast;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_pointerUsedLast = true;
            break;
        case QEvent::KeyPress:
            m_pointerUsedLast = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
    bool m_pointerUsedLast = false;
};

} // namespace

EHClickable::EHClickable(QWidget* host, Enabling enabling)
    : QObject(host)
    , m_host(host)
    , m_button(qobject_cast<QAbstractButton*>(host))
    , m_enabling(enabling)
{
    host->setAttribute(Qt::WA_Hover);
    host->setFocusPolicy(Qt::StrongFocus);
    host->setCursor(Qt::PointingHandCursor);
    host->installEventFilter(this);
    (void)PointerWatcher::pointerUsedLast();
    if (m_button) {
        // A button's own click (from code, a test or an accessibility tool) activates it as well.
        connect(m_button, &QAbstractButton::clicked, this, &EHClickable::emitActivated);
    }
    if (m_enabling == Enabling::followsAction) {
        host->setEnabled(false);
    }
}

EHClickable::~EHClickable()
{
    disconnect(m_receiverGone);
}

void EHClickable::setAction(std::function<void()> action)
{
    if (!action) {
        clearAction();
        return;
    }
    // Copied before the call: the action may replace itself or delete the host.
    setAction(m_host, [action = std::move(action)]() {
        const auto run = action;
        run();
    });
}

void EHClickable::clearAction()
{
    disconnect(m_action);
    disconnect(m_receiverGone);
    m_action = {};
    m_receiverGone = {};
    actionChanged();
}

void EHClickable::actionChanged()
{
    if (m_enabling == Enabling::followsAction) {
        m_host->setEnabled(hasAction());
    }
    if (!m_host->isEnabled()) {
        setPressed(false);
    }
}

bool EHClickable::showsFocusRing() const
{
    return m_keyboardFocus && m_host->hasFocus() && m_host->isEnabled();
}

bool EHClickable::keyboardUsedLast()
{
    return !PointerWatcher::pointerUsedLast();
}

void EHClickable::trigger()
{
    if (!m_host->isEnabled()) {
        return;
    }
    if (m_button) {
        m_button->click();
    } else {
        emitActivated();
    }
}

void EHClickable::emitActivated()
{
    // The action may close the screen that owns the host, and the host with it.
    const QPointer<EHClickable> self(this);
    Q_EMIT activated();
    if (self) {
        Q_EMIT activationHandled();
    }
}

bool EHClickable::hits(const QPointF& position) const
{
    if (!m_host->rect().contains(position.toPoint())) {
        return false;
    }
    return !m_hitTest || m_hitTest(position);
}

void EHClickable::setHovered(bool hovered)
{
    if (m_hovered != hovered) {
        m_hovered = hovered;
        Q_EMIT changed();
    }
}

void EHClickable::setPressed(bool pressed)
{
    if (m_pressed != pressed) {
        m_pressed = pressed;
        if (m_button) {
            m_button->setDown(pressed);
        }
        Q_EMIT changed();
    }
}

bool EHClickable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host) {
        return false;
    }
    const bool enabled = m_host->isEnabled();
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        setHovered(true);
        return false;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovered(false);
        return false;
    case QEvent::HoverMove: {
        const auto* hover = static_cast<QHoverEvent*>(event);
        setHovered(hits(hover->position()));
        return false;
    }
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        m_keyboardFocus =
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !PointerWatcher::pointerUsedLast();
        Q_EMIT changed();
        return false;
    }
    case QEvent::FocusOut:
        m_keyboardFocus = false;
        setPressed(false);
        Q_EMIT changed();
        return false;
    case QEvent::EnabledChange:
        if (!enabled) {
            setPressed(false);
        }
        Q_EMIT changed();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // Swallowed either way: the host's own handling (a button's) must not click a second time.
        mouse->accept();
        if (enabled && hits(mouse->position())) {
            m_keyboardFocus = false;
            setPressed(true);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            // A press that slides off the widget is released without a click, as with any button.
            if (m_pressed != hits(mouse->position()) && enabled) {
                setPressed(!m_pressed);
            }
            mouse->accept();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        mouse->accept();
        const bool click = m_pressed && hits(mouse->position());
        setPressed(false);
        if (click) {
            trigger();
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            if (!enabled || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
                return false;
            }
            key->accept();
            if (!key->isAutoRepeat()) {
                trigger();
            }
            return true;
        default:
            return false;
        }
    }
    case QEvent::KeyRelease: {
        // A button would otherwise click again when Space is released.
        const int code = static_cast<QKeyEvent*>(event)->key();
        return code == Qt::Key_Space || code == Qt::Key_Select;
    }
    default:
        return false;
    }
}
