#pragma once

#include "shared/ui/eh_glass_card.h"

#include <functional>
#include <optional>

// A tappable glass panel: runs its action on a click (or Space/Enter when focused), with hover and
// press feedback shaped by the panel's cut corners. Giving an accent colour marks it highlighted;
// the colour itself is not drawn.
class EHChoiceCard : public EHGlassCard {
    Q_OBJECT
public:
    explicit EHChoiceCard(QWidget* parent = nullptr, const EHChoiceCardStyle& style = AppTheme::dark().choiceCard);

    void setAction(std::function<void()> action);
    [[nodiscard]] bool hasAction() const { return bool(m_action); }

    void setAccentColor(std::optional<QColor> accent);
    [[nodiscard]] std::optional<QColor> accentColor() const { return m_accent; }

    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }

    // Runs the action and emits `tapped`, as a click does.
    void tap();

Q_SIGNALS:
    void tapped();

protected:
    void paintFeedback(QPainter& painter, const QPainterPath& shape) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const EHChoiceCardStyle& m_choiceStyle;
    std::function<void()> m_action;
    std::optional<QColor> m_accent;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
