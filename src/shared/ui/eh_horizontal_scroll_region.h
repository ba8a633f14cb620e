#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>

// A horizontal strip that scrolls sideways: its content can be dragged with the mouse, a pen or a
// finger, and wheel turns over it (vertical as well as horizontal) move it sideways, stopping at
// both ends. The horizontal scroll bar is its scroll controller; no scroll bar is shown.
class EHHorizontalScrollRegion : public QScrollArea {
    Q_OBJECT
public:
    explicit EHHorizontalScrollRegion(QWidget* parent = nullptr);

    // The content (owned); it keeps its own width and takes the strip's height.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return widget(); }

    [[nodiscard]] int offset() const;
    [[nodiscard]] int maxOffset() const;
    [[nodiscard]] int viewportWidth() const;
    // Jumps to `offset`, clamped to the scroll extent.
    void jumpTo(int offset);
    // Moves to `offset` (clamped) over `duration` milliseconds along `curve`.
    void animateTo(int offset, int durationMs, QEasingCurve curve);
    [[nodiscard]] bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    // A wheel notch (120 eighths of a degree) moves the strip this far.
    static constexpr int wheelStep = 48;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPropertyAnimation m_animation;
    bool m_dragging = false;
    bool m_pressed = false;
    QPointF m_pressPosition;
    int m_pressOffset = 0;
};
