#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class EHClickable;

// One round mark of a track (a death save, a spell slot): filled in its colour when on, a faint
// ring when off, optionally numbered. A change of state can fade over a given time; only the fill
// animates, so a toggle repaints this one small widget.
class SheetMarkButton : public QWidget {
    Q_OBJECT
public:
    SheetMarkButton(int diameter, const QColor& onColor, const QColor& offColor, QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    // Sets the state; fades to it over `animationMs` (0: at once).
    void setOn(bool on, int animationMs = 0);
    [[nodiscard]] bool isOn() const { return m_on; }
    void setNumber(int number);
    // 0 when off, 1 when on; in between while fading.
    [[nodiscard]] qreal fill() const { return m_fill; }
    [[nodiscard]] bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    [[nodiscard]] EHClickable& clickable() const { return *m_click; }

    [[nodiscard]] QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EHClickable* m_click;
    int m_diameter;
    QColor m_onColor;
    QColor m_offColor;
    int m_number = 0;
    bool m_on = false;
    qreal m_fill = 0;
    QVariantAnimation m_animation;
};
