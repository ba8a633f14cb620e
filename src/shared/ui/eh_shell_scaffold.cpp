#include "shared/ui/eh_shell_scaffold.h"

#include "shared/log_background/background_log_layer.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/utils/image_blur.h"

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
    placeLayers();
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

EHShellScaffold::GlassBackdrop EHShellScaffold::glassBackdrop(qreal sigma)
{
    GlassBackdrop backdrop;
    const quint64 previous = m_overlay->previousSerial();
    if (previous != 0) {
        backdrop.previous = glassFor(previous, true, sigma);
        backdrop.progress = m_overlay->crossFadeProgress();
    }
    backdrop.current = glassFor(m_overlay->currentSerial(), false, sigma);
    if (previous == 0) {
        // Once the cross-fade is over only the current column's picture is shown: let the other
        // go rather than keep a whole page's picture for nothing.
        for (Glass& g : m_glass) {
            if (g.serial != m_overlay->currentSerial()) {
                g = Glass();
            }
        }
    }
    return backdrop;
}

const QImage& EHShellScaffold::glassFor(quint64 serial, bool previousColumn, qreal sigma)
{
    const qreal dpr = devicePixelRatioF();
    const auto matches = [&](const Glass& g) {
        return g.serial == serial && g.size == size() && g.devicePixelRatio == dpr && g.sigma == sigma &&
               !g.image.isNull();
    };
    for (const Glass& g : m_glass) {
        if (matches(g)) {
            return g.image;
        }
    }
    // Two pictures are enough: the current column's and the one fading out. The slot to fill is
    // the one that holds neither.
    const quint64 other = previousColumn ? m_overlay->currentSerial() : m_overlay->previousSerial();
    Glass& slot = m_glass[0].serial == other && other != 0 ? m_glass[1] : m_glass[0];
    slot = Glass{serial, size(), dpr, sigma, makeGlass(previousColumn, sigma)};
    ++m_glassRenders;
    return slot.image;
}

QImage EHShellScaffold::makeGlass(bool previousColumn, qreal sigma) const
{
    // Drawn and blurred at half resolution, where the blur costs a quarter and loses nothing that
    // survives it, then scaled up once so that panels paint plain copies.
    constexpr qreal scale = 0.5;
    const qreal dpr = devicePixelRatioF();
    const BackgroundPicture& background = m_background->picture();
    const QSize pixels(qMax(1, qCeil(width() * scale)), qMax(1, qCeil(height() * scale)));
    QImage small(pixels, QImage::Format_RGB32);
    {
        QPainter p(&small);
        // Smoothed: thin text strokes sampled without it break up into dots that the blur cannot hide.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        const qreal unitsPerPixel = 1.0 / background.reducedScale;
        p.drawImage(
            QRectF(0, 0, background.reduced.width() * unitsPerPixel, background.reduced.height() * unitsPerPixel),
            background.reduced);
        m_overlay->paintColumnAlone(p, previousColumn);
    }
    ImageBlur::gaussian(small, sigma * scale);
    QImage full(size() * dpr, QImage::Format_RGB32);
    full.setDevicePixelRatio(dpr);
    {
        QPainter p(&full);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, pixels.width() / scale, pixels.height() / scale), small);
    }
    return full;
}

QSize EHShellScaffold::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(1280, 720);
}

QSize EHShellScaffold::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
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
