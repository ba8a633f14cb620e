#pragma once

#include "app/theme/app_theme.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class AppLogController;
class BackgroundLogLayer;
class TerminalLogOverlay;

// The frame of every screen. From back to front, each filling the page: the log background with the
// shell's veil (black 18 % at the top to 42 % at the bottom) and backdrop blur baked in, the live
// log overlay, then the screen's content.
class EHShellScaffold : public QWidget {
    Q_OBJECT
public:
    explicit EHShellScaffold(AppLogController* log, QWidget* parent = nullptr,
                             const EHShellStyle& style = AppTheme::dark().shell);

    // The scaffold takes ownership; a previous content is deleted.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    [[nodiscard]] BackgroundLogLayer* backgroundLayer() const { return m_background; }
    [[nodiscard]] TerminalLogOverlay* logOverlay() const { return m_overlay; }

    // What glass panels on this shell show through themselves: the backdrop and the log rows
    // behind them, blurred by `sigma` units. The shell makes it once for the whole page and each
    // panel paints its own cut, so the cost does not grow with the number of panels and a panel
    // that moves (scrolls) only shows another cut. During the log's cross-fade the panels blend
    // `previous` (the column fading out) under `current` at `progress`, as the overlay blends its
    // columns; each column is blurred once.
    struct GlassBackdrop {
        QImage current;     // the page at its size × pixel ratio, ratio set
        QImage previous;    // null when no cross-fade runs
        qreal progress = 1; // opacity of `current` over `previous`
    };
    [[nodiscard]] GlassBackdrop glassBackdrop(qreal sigma);
    // How many glass backdrops were made (one per log change or size, whatever the panel count).
    [[nodiscard]] int glassRenderCount() const { return m_glassRenders; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Glass {
        quint64 serial = 0; // the overlay column it shows
        QSize size;
        qreal devicePixelRatio = 0;
        qreal sigma = 0;
        QImage image;
    };

    void placeLayers();
    const QImage& glassFor(quint64 serial, bool previousColumn, qreal sigma);
    [[nodiscard]] QImage makeGlass(bool previousColumn, qreal sigma) const;

    BackgroundLogLayer* m_background = nullptr;
    TerminalLogOverlay* m_overlay = nullptr;
    QPointer<QWidget> m_content;
    Glass m_glass[2];
    int m_glassRenders = 0;
};
