#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_chamfer_path_cache.h"
#include "shared/ui/eh_glass_card_shadow.h"
#include "shared/ui/eh_pixmap_cache.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// The translucent cut-corner panel: its content with an inset, over a fill of the card colour
// lifted toward white (more when highlighted), a one-unit outline and a soft shadow below.
//
// On a shell, what lies behind the panel (the backdrop and the live log rows) shows through its
// 18 % transparency blurred. The shell makes that page once per log change for all its panels. A
// panel standing still composes its cut of the page with its fill and outline into one picture
// per log column, so a step of the log's cross-fade costs it two copies; a panel that moves
// (scrolls) paints its cut and its fill straight from the shell's picture, since a picture of its
// own would be out of date at the next step.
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
    // How many times the panel composed its backdrop cut with its fill (once per log column,
    // place, size and state while it stands still on a shell).
    [[nodiscard]] int glassComposeCount() const { return m_composes; }
    // The memory of the pictures the panel keeps (its fill and outline, its composed cuts).
    [[nodiscard]] qint64 heldPictureBytes() const;
    // What of `shell` the panel paints opaque: its rectangle less the cut corners, as far as its
    // ancestors show it, in the shell's coordinates. Empty unless it was last painted as glass on
    // that shell, is visible, and nothing between them fades it (a graphics effect).
    [[nodiscard]] QRegion opaqueCover(const QWidget* shell) const;
    // What of `shell` follows the log's cross-fade in the panels' steps: the opaque cover and,
    // around it, where the panel's shadow paints (as far as its ancestors show it). The log under
    // a shadow repaints the shadow over it; stepping with the panel, it costs no more than the
    // panel's own steps.
    [[nodiscard]] QRegion fadeStepCover(const QWidget* shell) const;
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
    // `area` of `widget` (in its coordinates) as far as its ancestors up to `shell` show it, in the
    // shell's coordinates; empty when it does not stand on the shell or something between them
    // fades it (a graphics effect).
    [[nodiscard]] static QRegion shownOn(const QWidget* widget, const QWidget* shell, const QRegion& area);
    // The shell this panel stands on, if any.
    [[nodiscard]] EHShellScaffold* shell() const;
    struct Composed {
        quint64 serial = 0; // the shell's log column
        QPoint offset;      // the panel's place on the shell
        QSize size;
        qreal devicePixelRatio = 0;
        bool highlighted = false;
        qint64 background = 0; // the background picture's key
        QPixmap picture;
    };
    // The panel (fill and outline) over the shell's backdrop cut to its shape, for the column
    // `serial` whose part of the page is `page`.
    const QPixmap& composed(const EHShellScaffold::GlassBackdrop& backdrop, const QPixmap& panel, const QPoint& offset,
                            quint64 serial, const EHShellScaffold::GlassPage& page);

    const EHGlassCardStyle& m_style;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<EHGlassCardShadow> m_shadow;
    EHChamferPathCache m_paths;
    EHPixmapCache m_panel;
    Composed m_composed[2];
    int m_composes = 0;
    // Where on the shell the panel was last painted: a panel painted somewhere else than the
    // time before is moving.
    std::optional<QPoint> m_paintedAt;
    // The shell this panel was last painted on as opaque glass.
    QPointer<EHShellScaffold> m_glassShell;
    bool m_highlighted = false;
};
