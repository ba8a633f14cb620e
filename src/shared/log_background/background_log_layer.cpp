#include "shared/log_background/background_log_layer.h"

#include "shared/utils/image_blur.h"
#include "shared/utils/region_paint.h"

#include <QHash>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// Glow discs are blurred on a picture this many times smaller and scaled back up.
constexpr qreal orbDownscale = 4.0;

struct OrbPicture {
    QImage image;
    qreal margin = 0; // how far the picture reaches beyond the disc on every side
};

// The disc with its glow: a circle grown by the spread, blurred, with the disc itself on top. The
// same three discs appear at every window size, so their pictures are kept for the program.
OrbPicture orbPicture(const GlowOrbStyle& orb, qreal blurRadius, qreal spread)
{
    static QHash<QString, OrbPicture> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(orb.diameter)
                            .arg(orb.color.name(QColor::HexArgb))
                            .arg(blurRadius)
                            .arg(spread);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const qreal sigma = ImageBlur::sigmaForRadius(blurRadius);
    const qreal margin = spread + 3.0 * sigma;
    const qreal side = orb.diameter + 2.0 * margin;
    const int pixels = std::max(1, int(std::ceil(side / orbDownscale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / orbDownscale, 1.0 / orbDownscale);
        p.setPen(Qt::NoPen);
        p.setBrush(orb.color);
        const QPointF centre(side / 2.0, side / 2.0);
        const qreal glowRadius = orb.diameter / 2.0 + spread;
        p.drawEllipse(centre, glowRadius, glowRadius);
    }
    ImageBlur::gaussian(image, sigma / orbDownscale);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / orbDownscale, 1.0 / orbDownscale);
        p.setPen(Qt::NoPen);
        p.setBrush(orb.color);
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), orb.diameter / 2.0, orb.diameter / 2.0);
    }
    OrbPicture picture{image, margin};
    cache.insert(key, picture);
    return picture;
}

} // namespace

BackgroundLogLayer::BackgroundLogLayer(QWidget* parent, const BackgroundLogStyle& style)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Until the full picture arrives, the layer shows the reduced one scaled up; the full one then
    // gives the same pixels at the cost of a copy, and everything over the layer (glass panels
    // included) takes it up at that repaint.
    connect(BackgroundPicture::completions(), &BackgroundPictureCompletions::completed, this,
            [this](const BackgroundPicture::Key& key) {
                if (key == pictureKey(size(), devicePixelRatioF())) {
                    update();
                }
            });
}

void BackgroundLogLayer::setBackdrop(const QColor& veilTop, const QColor& veilBottom, qreal blurSigma)
{
    m_veilTop = veilTop;
    m_veilBottom = veilBottom;
    m_blurSigma = blurSigma;
    update();
}

QRectF BackgroundLogLayer::orbRect(const GlowOrbStyle& orb, const QSizeF& size)
{
    qreal x = 0;
    qreal y = 0;
    if (orb.left) {
        x = *orb.left;
    } else if (orb.right) {
        x = size.width() - *orb.right - orb.diameter;
    }
    if (orb.top) {
        y = *orb.top;
    } else if (orb.bottom) {
        y = size.height() - *orb.bottom - orb.diameter;
    }
    return QRectF(x, y, orb.diameter, orb.diameter);
}

void BackgroundLogLayer::paintVerticalGridLines(QPainter& p, const QSizeF& size, const BackgroundLogStyle& style)
{
    const QTransform device = p.deviceTransform();
    const bool scalesOnly = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
    if (!scalesOnly || p.device() == nullptr) {
        for (qreal x = 0; x < size.width(); x += style.gridStep) {
            p.fillRect(QRectF(x, 0, style.gridLineWidth, size.height()), style.gridColor);
        }
        return;
    }
    // Each line filled down the whole height is as many spans as the picture has rows, and the
    // painter hands every large fill to its worker threads: dozens of round trips per picture. The
    // lines cover the same pixels on every row, so one row of them is drawn with the same horizontal
    // placement and laid down the page's height in one copy.
    const QRectF column = device.mapRect(QRectF(QPointF(0, 0), size));
    const int top = qRound(column.top());
    const int bottom = std::min(p.device()->height(), qRound(column.bottom()));
    const int width = p.device()->width();
    if (bottom <= top || width <= 0) {
        return;
    }
    QImage row(width, 1, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    {
        QPainter r(&row);
        r.setRenderHints(p.renderHints());
        r.setTransform(QTransform(device.m11(), 0, 0, 1, device.dx(), 0));
        for (qreal x = 0; x < size.width(); x += style.gridStep) {
            r.fillRect(QRectF(x, 0, style.gridLineWidth, 1), style.gridColor);
        }
    }
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, top, width, bottom - top), row);
    p.restore();
}

void BackgroundLogLayer::paintScene(QPainter& p, const QSizeF& size, const BackgroundLogStyle& style)
{
    const QRectF all(QPointF(0, 0), size);
    QLinearGradient diagonal(all.topLeft(), all.bottomRight());
    const auto& colors = style.gradient;
    for (size_t i = 0; i < colors.size(); ++i) {
        diagonal.setColorAt(qreal(i) / qreal(colors.size() - 1), colors[i]);
    }
    p.fillRect(all, diagonal);

    if (style.gridStep > 0) {
        paintVerticalGridLines(p, size, style);
        for (qreal y = 0; y < size.height(); y += style.gridStep) {
            p.fillRect(QRectF(0, y, size.width(), style.gridLineWidth), style.gridColor);
        }
    }

    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const GlowOrbStyle& orb : style.orbs) {
        if (orb.diameter <= 0) {
            continue;
        }
        const OrbPicture picture = orbPicture(orb, style.orbBlurRadius, style.orbSpread);
        const QRectF disc = orbRect(orb, size);
        const QRectF target = disc.adjusted(-picture.margin, -picture.margin, picture.margin, picture.margin);
        p.drawImage(target, picture.image);
    }
    p.restore();
}

BackgroundPicture::Key BackgroundLogLayer::pictureKey(const QSize& size, qreal devicePixelRatio) const
{
    return BackgroundPicture::Key{size, devicePixelRatio, &m_style, m_veilTop, m_veilBottom, m_blurSigma};
}

QImage BackgroundLogLayer::renderImage(const QSize& size, qreal devicePixelRatio) const
{
    return BackgroundPicture::render(pictureKey(size, devicePixelRatio)).full;
}

const BackgroundPicture& BackgroundLogLayer::picture() const
{
    return BackgroundPicture::get(pictureKey(size(), devicePixelRatioF()));
}

void BackgroundLogLayer::paintEvent(QPaintEvent* event)
{
    const BackgroundPicture& scene = picture();
    QPainter p(this);
    paintByRects(p, event->region(), [&](const QRect& r) { scene.draw(p, r); });
}
