#pragma once

#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_glass_card.h"

#include <functional>
#include <optional>

// A tappable glass panel: runs its action on a click inside its cut-corner shape, or on Enter or
// Space when focused, with hover and press feedback shaped by the panel. Giving an accent colour
// marks it highlighted; the colour itself is not drawn.
class EHChoiceCard : public EHGlassCard {
    Q_OBJECT
public:
    explicit EHChoiceCard(QWidget* parent = nullptr, const EHChoiceCardStyle& style = AppTheme::dark().choiceCard);

    // The action lives as long as the card; an empty action removes it (the card stays tappable).
    void setAction(std::function<void()> action) { m_click->setAction(std::move(action)); }
    // An action that stops with `receiver`.
    template <typename Functor> void setAction(const QObject* receiver, Functor&& action)
    {
        m_click->setAction(receiver, std::forward<Functor>(action));
    }
    [[nodiscard]] bool hasAction() const { return m_click->hasAction(); }
    [[nodiscard]] EHClickable& clickable() const { return *m_click; }

    void setAccentColor(std::optional<QColor> accent);
    [[nodiscard]] std::optional<QColor> accentColor() const { return m_accent; }

    [[nodiscard]] bool isPressed() const { return m_click->isPressed(); }
    [[nodiscard]] bool isHovered() const { return m_click->isHovered(); }

    // Runs the action and emits `tapped`, as a click does.
    void tap() { m_click->trigger(); }

Q_SIGNALS:
    void tapped();

protected:
    void paintFeedback(QPainter& painter, const QPainterPath& shape) override;

private:
    // The feedback colours, copied: the card never refers to a style it was lent.
    QColor m_hoverOverlay;
    QColor m_pressedOverlay;
    QColor m_focusOutline;
    EHClickable* m_click;
    std::optional<QColor> m_accent;
};
