#pragma once

#include "app/theme/app_theme.h"
#include "shared/log_background/background_picture.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class AppLogController;
class EHGlassCard;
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

    // What glass panels on this shell show through themselves: the backdrop (the background
    // picture) with the log rows behind them blurred by `sigma` units over it. The background is
    // blurred already and shared by the program; the log column is blurred once per column (per
    // log line) at reduced resolution as a transparent layer, and laid over the background once,
    // at full resolution, where the column has rows and panels stand: the page as panels show it is
    // the background with that part over it, whatever the number of panels. A panel shows its own
    // cut of the two, so a panel that moves (scrolls) blurs nothing and scales at most the bands
    // of the page no panel stood on before. During the log's cross-fade panels blend the column
    // fading out under the current one, at `progress`, as the overlay blends its columns.
    struct GlassBand {
        QRect rect;     // the part of the page it covers, in units
        QImage image;   // the background with the blurred column over it there, at the page's pixel ratio
        QPointF origin; // where on the page, in units, the image's first pixel lies
    };
    struct GlassPage {
        QRect rect; // where the column has rows (and their blur), in units; empty when it has none
        // That part of the page in bands of its width, made where a panel asked for them (a null
        // image where none did).
        QList<GlassBand> bands;
    };
    struct GlassBackdrop {
        const BackgroundPicture* background = nullptr; // the page's background picture
        // The current column blurred, `layerScale` pixels per unit, over where it has rows and their
        // blur (`currentPage.rect`, its top left corner rounded down to a whole layer pixel).
        QImage current;
        GlassPage currentPage;
        quint64 currentSerial = 0; // which column it is (changes with every log line or size)
        QImage previous;           // the column fading out; null when no cross-fade runs
        GlassPage previousPage;
        quint64 previousSerial = 0;
        qreal progress = 1; // opacity of `current` over `previous`
        qreal layerScale = 1;
    };
    // The backdrop for a panel standing on `area` (units, in the shell's coordinates): the page's
    // bands under it are made if they were not.
    [[nodiscard]] GlassBackdrop glassBackdrop(qreal sigma, const QRect& area = QRect());
    // A glass panel painting itself opaque over this shell's backdrop says so here (once); the log's
    // cross-fade leaves out what such panels cover, and their shadows, between their steps.
    void addGlassPanel(EHGlassCard* panel);
    // What follows the log's cross-fade in the panels' steps, in the shell's coordinates: what the
    // opaque glass panels hide whole and their shadows around them.
    [[nodiscard]] QRegion glassCover() const;
    // How many blurred column layers were made (one per log change or size, whatever the panel
    // count).
    [[nodiscard]] int glassRenderCount() const { return m_glassRenders; }
    // The memory of the glass layers and page bands the shell keeps.
    [[nodiscard]] qint64 heldGlassBytes() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Glass {
        quint64 serial = 0; // the overlay column it shows
        QSize size;
        qreal sigma = 0;
        QImage image;          // the column blurred, over `layerArea`
        QRect layerArea;       // in units
        QRect bounds;          // where the column has rows (and their blur), in units
        GlassPage page;        // made when first asked for
        qint64 background = 0; // the background picture `page` was made over
    };

    void placeLayers();
    Glass& glassFor(quint64 serial, bool previousColumn, qreal sigma);
    [[nodiscard]] QImage makeGlass(bool previousColumn, qreal sigma, const QRect& area) const;
    const GlassPage& pageFor(Glass& glass, const BackgroundPicture& background, const QRect& area);
    [[nodiscard]] GlassBand makeBand(const Glass& glass, const BackgroundPicture& background, const QRect& rect) const;

    BackgroundLogLayer* m_background = nullptr;
    TerminalLogOverlay* m_overlay = nullptr;
    QPointer<QWidget> m_content;
    Glass m_glass[2];
    QList<QPointer<EHGlassCard>> m_glassPanels;
    int m_glassRenders = 0;
};
