#include "shared/ui/eh_shell_scaffold.h"

#include "shared/log_background/background_log_layer.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/utils/image_blur.h"

#include <QHideEvent>
#include <QPainter>
#include <QtMath>

EHShellScaffold::EHShellScaffold(AppLogController* log, QWidget* parent, const EHShellStyle& style)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shellScaffold"));
    // The background layer covers every pixel, so nothing under the scaffold needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = new BackgroundLogLayer(this, style.background);
    m_background->setObjectName(QStringLiteral("backgroundLogLayer"));
    m_background->setBackdrop(style.veilTop, style.veilBottom, style.backdropBlurSigma);
    m_overlay = new TerminalLogOverlay(log, this, style.terminal);
    m_overlay->setPanelCover([this] { return glassCover(); });
    placeLayers();
}

void EHShellScaffold::addGlassPanel(EHGlassCard* panel)
{
    m_glassPanels.removeIf([](const QPointer<EHGlassCard>& p) { return p.isNull(); });
    m_glassPanels.append(panel);
}

QRegion EHShellScaffold::glassCover() const
{
    QRegion cover;
    for (const QPointer<EHGlassCard>& panel : m_glassPanels) {
        if (panel) {
            cover |= panel->fadeStepCover(this);
        }
    }
    return cover;
}

void EHShellScaffold::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->raise();
        content->setGeometry(rect());
        content->show();
    }
    updateGeometry();
}

namespace {
// Pixels per unit of the blurred log layer. Behind a panel the log shows through 18 % of its
// fill, blurred by a few units: half resolution carries all of that at a quarter of the cost.
constexpr qreal glassLayerScale = 0.5;
// Height of a band of the glass page, in units: a panel makes the few bands it stands on.
constexpr int glassBandHeight = 64;
} // namespace

EHShellScaffold::GlassBackdrop EHShellScaffold::glassBackdrop(qreal sigma, const QRect& area)
{
    GlassBackdrop backdrop;
    backdrop.background = &m_background->picture();
    backdrop.layerScale = glassLayerScale;
    // The overlay repaints, during a cross-fade, only where its rows change; panels over that area
    // show them blurred, so the area must reach as far as the blur spreads them.
    m_overlay->setRepaintMargin(qCeil(3.0 * sigma));
    const quint64 previous = m_overlay->previousSerial();
    if (previous != 0) {
        Glass& glass = glassFor(previous, true, sigma);
        backdrop.previous = glass.image;
        backdrop.previousPage = pageFor(glass, *backdrop.background, area);
        backdrop.previousSerial = previous;
        backdrop.progress = m_overlay->crossFadeProgress();
    }
    backdrop.currentSerial = m_overlay->currentSerial();
    Glass& glass = glassFor(backdrop.currentSerial, false, sigma);
    backdrop.current = glass.image;
    backdrop.currentPage = pageFor(glass, *backdrop.background, area);
    if (previous == 0) {
        // Once the cross-fade is over only the current column's layer is shown: let the other go.
        for (Glass& g : m_glass) {
            if (g.serial != backdrop.currentSerial) {
                g = Glass();
            }
        }
    }
    return backdrop;
}

EHShellScaffold::Glass& EHShellScaffold::glassFor(quint64 serial, bool previousColumn, qreal sigma)
{
    const auto matches = [&](const Glass& g) {
        return g.serial == serial && g.size == size() && g.sigma == sigma && !g.image.isNull();
    };
    for (Glass& g : m_glass) {
        if (matches(g)) {
            return g;
        }
    }
    // Two layers are enough: the current column's and the one fading out. The slot to fill is the
    // one that holds neither.
    const quint64 other = previousColumn ? m_overlay->currentSerial() : m_overlay->previousSerial();
    Glass& slot = m_glass[0].serial == other && other != 0 ? m_glass[1] : m_glass[0];
    // The layer covers only where the column has rows and their blur (it would be clear elsewhere),
    // from a whole layer pixel of the page's grid so that it samples the rows as a layer of the
    // whole page would.
    const QRect bounds = m_overlay->columnBounds(previousColumn);
    QRect area = bounds.intersected(rect());
    if (!area.isEmpty()) {
        const int step = qMax(1, qRound(1.0 / glassLayerScale));
        area.setLeft(area.left() / step * step);
        area.setTop(area.top() / step * step);
    }
    slot = Glass{serial, size(), sigma, makeGlass(previousColumn, sigma, area), area, bounds, GlassPage(), 0};
    ++m_glassRenders;
    return slot;
}

const EHShellScaffold::GlassPage& EHShellScaffold::pageFor(Glass& glass, const BackgroundPicture& background,
                                                           const QRect& area)
{
    if (glass.background != background.cacheKey()) {
        glass.page = GlassPage();
        glass.page.rect = glass.bounds.intersected(rect());
        if (!glass.page.rect.isEmpty()) {
            glass.page.bands.resize((glass.page.rect.height() + glassBandHeight - 1) / glassBandHeight);
        }
        glass.background = background.cacheKey();
    }
    GlassPage& page = glass.page;
    const QRect wanted = area.intersected(page.rect);
    if (wanted.isEmpty()) {
        return page;
    }
    const int first = (wanted.top() - page.rect.top()) / glassBandHeight;
    const int last = (wanted.bottom() - page.rect.top()) / glassBandHeight;
    for (int i = first; i <= last && i < page.bands.size(); ++i) {
        if (page.bands.at(i).image.isNull()) {
            const QRect band(page.rect.left(), page.rect.top() + i * glassBandHeight, page.rect.width(),
                             glassBandHeight);
            page.bands[i] = makeBand(glass, background, band.intersected(page.rect));
        }
    }
    return page;
}

EHShellScaffold::GlassBand EHShellScaffold::makeBand(const Glass& glass, const BackgroundPicture& background,
                                                     const QRect& rect) const
{
    // Scaling the half-resolution layer up is the dearest step of a panel's picture: done here once
    // for the band, a panel's cut of it is a plain copy wherever the panel stands. Outside the
    // column's rows and their blur the layer is clear, and the page there is the background itself.
    GlassBand band;
    band.rect = rect;
    const qreal dpr = background.devicePixelRatio;
    const QRect pixels(QPoint(qFloor(rect.left() * dpr), qFloor(rect.top() * dpr)),
                       QPoint(qCeil((rect.right() + 1) * dpr) - 1, qCeil((rect.bottom() + 1) * dpr) - 1));
    const QRect copied = pixels.intersected(QRect(QPoint(0, 0), size() * dpr));
    band.image = background.copy(copied);
    band.image.setDevicePixelRatio(dpr);
    band.origin = QPointF(copied.topLeft()) / dpr;
    QPainter p(&band.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-band.origin);
    p.drawImage(QRectF(QPointF(glass.layerArea.topLeft()),
                       QSizeF(glass.image.width() / glassLayerScale, glass.image.height() / glassLayerScale)),
                glass.image);
    return band;
}

QImage EHShellScaffold::makeGlass(bool previousColumn, qreal sigma, const QRect& area) const
{
    // The column alone on a transparent layer: composed over the (already blurred) background it
    // gives the page blurred, since the background has no detail left for a small blur to soften.
    const QSize pixels(qMax(1, qCeil(area.width() * glassLayerScale)), qMax(1, qCeil(area.height() * glassLayerScale)));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        // Smoothed: thin text strokes sampled without it break up into dots that the blur cannot hide.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(glassLayerScale, glassLayerScale);
        p.translate(-area.topLeft());
        m_overlay->paintColumnAlone(p, previousColumn);
    }
    ImageBlur::gaussian(layer, sigma * glassLayerScale);
    return layer;
}

QSize EHShellScaffold::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(1280, 720);
}

QSize EHShellScaffold::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

qint64 EHShellScaffold::heldGlassBytes() const
{
    qint64 bytes = 0;
    for (const Glass& glass : m_glass) {
        bytes += glass.image.sizeInBytes();
        for (const GlassBand& band : glass.page.bands) {
            bytes += band.image.sizeInBytes();
        }
    }
    return bytes;
}

void EHShellScaffold::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        // A shell under another screen keeps no glass layers: its panels ask for them again when
        // it is shown, by which time the log has moved on anyway.
        for (Glass& glass : m_glass) {
            glass = Glass();
        }
    }
}

void EHShellScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void EHShellScaffold::placeLayers()
{
    const QRect all = rect();
    m_background->setGeometry(all);
    m_overlay->setGeometry(all);
    if (m_content) {
        m_content->setGeometry(all);
    }
}
