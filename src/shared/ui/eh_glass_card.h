#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_chamfer_path_cache.h"
#include "shared/ui/eh_glass_card_shadow.h"
#include "shared/ui/eh_pixmap_cache.h"

#include <QPointer>
#include <QWidget>

class EHShellScaffold;
class QVBoxLayout;

// The translucent cut-corner panel: its content with an inset, over a fill of the card colour
// lifted toward white (more when highlighted), a one-unit outline and a soft shadow below.
//
// On a shell, what lies behind the panel (the backdrop and the live log rows) shows through its
// 18 % transparency blurred. The shell blurs its page once per log change for all its panels; a
// panel paints its own cut of that picture, so moving or scrolling a panel blurs nothing.
class EHGlassCard : public QWidget {
    Q_OBJECT
public:
    explicit EHGlassCard(QWidget* parent = nullptr, const EHGlassCardStyle& style = AppTheme::dark().glassCard);
    ~EHGlassCard() override;

    // Puts `content` inside the card (the card takes ownership); a previous content is deleted.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    void setInset(const QMargins& inset);
    void setInset(int inset) { setInset(QMargins(inset, inset, inset, inset)); }
    [[nodiscard]] QMargins inset() const;

    void setHighlighted(bool highlighted);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }

    [[nodiscard]] const EHGlassCardStyle& glassStyle() const { return m_style; }
    [[nodiscard]] QColor fillColor() const;
    // The outline drawn around the panel (cut and side).
    [[nodiscard]] EHChamferBorder border() const;
    // How many times the panel's fill and outline were rendered (once per size and state).
    [[nodiscard]] int panelRenderCount() const { return m_panel.renderCount(); }
    // The shadow sibling; null while the card has no parent.
    [[nodiscard]] EHGlassCardShadow* shadow() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Drawn above the panel's fill and outline, within its shape (tap feedback).
    virtual void paintFeedback(QPainter& painter, const QPainterPath& shape);
    // Called after the inset changed.
    virtual void insetChanged() {}
    // The panel's shape in widget coordinates, cached per size.
    [[nodiscard]] const QPainterPath& shapePath();

private:
    void syncShadow();
    // The shell this panel stands on, if any.
    [[nodiscard]] EHShellScaffold* shell() const;
    // The shell's blurred page cut to the panel's shape (nothing when the card is not on a shell).
    void paintBackdrop(QPainter& painter, const QPainterPath& shape);

    const EHGlassCardStyle& m_style;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<EHGlassCardShadow> m_shadow;
    EHChamferPathCache m_paths;
    EHPixmapCache m_panel;
    bool m_highlighted = false;
};
