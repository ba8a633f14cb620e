#include "shared/log_background/background_picture.h"

#include "shared/log_background/background_log_layer.h"
#include "shared/utils/image_blur.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QList>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

// Pictures kept: the current window size and a few before it (a screen change, a resize back).
constexpr int keptPictures = 3;
// Pixels per logical unit of the reduced picture. A blur of sigma 6 units leaves nothing that two
// units per pixel cannot carry; a blur too small for that is drawn at full resolution instead.
constexpr qreal reducedPixelsPerUnit = 0.5;
constexpr qreal smallestReducedSigma = 1.5; // pixels of the reduced picture

struct Kept {
    BackgroundPicture::Key key;
    BackgroundPicture picture;
};

QList<Kept>& kept()
{
    static QList<Kept> pictures;
    static const bool cleanup = [] {
        // Pictures must not outlive the application object: forget them when it goes.
        qAddPostRoutine(&BackgroundPicture::clear);
        return true;
    }();
    Q_UNUSED(cleanup);
    return pictures;
}

int renders = 0;

QImage sceneImage(const BackgroundPicture::Key& key, qreal pixelsPerUnit)
{
    const QSize pixels(std::max(1, int(std::ceil(key.size.width() * pixelsPerUnit))),
                       std::max(1, int(std::ceil(key.size.height() * pixelsPerUnit))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.scale(pixelsPerUnit, pixelsPerUnit);
    // Painted over the whole image, which may reach a fraction of a unit beyond the size.
    const QSizeF area(pixels.width() / pixelsPerUnit, pixels.height() / pixelsPerUnit);
    BackgroundLogLayer::paintScene(p, area, *key.style);
    if (key.veilTop.alpha() > 0 || key.veilBottom.alpha() > 0) {
        QLinearGradient veil(0, 0, 0, key.size.height());
        veil.setColorAt(0, key.veilTop);
        veil.setColorAt(1, key.veilBottom);
        p.fillRect(QRectF(QPointF(0, 0), area), veil);
    }
    return image;
}

} // namespace

BackgroundPicture BackgroundPicture::render(const Key& key)
{
    ++renders;
    BackgroundPicture picture;
    const qreal dpr = key.devicePixelRatio;
    const bool reduce = key.blurSigma * reducedPixelsPerUnit >= smallestReducedSigma && reducedPixelsPerUnit < dpr;
    if (reduce) {
        QImage small = sceneImage(key, reducedPixelsPerUnit);
        ImageBlur::gaussian(small, key.blurSigma * reducedPixelsPerUnit);
        small.convertTo(QImage::Format_RGB32);
        QImage full(key.size * dpr, QImage::Format_RGB32);
        full.setDevicePixelRatio(dpr);
        {
            QPainter p(&full);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, small.width() / reducedPixelsPerUnit, small.height() / reducedPixelsPerUnit),
                        small);
        }
        picture.full = std::move(full);
        picture.reduced = std::move(small);
        picture.reducedScale = reducedPixelsPerUnit;
    } else {
        QImage full = sceneImage(key, dpr);
        ImageBlur::gaussian(full, key.blurSigma * dpr);
        // The picture is opaque; saying so turns every repaint of it into a plain copy.
        full.convertTo(QImage::Format_RGB32);
        if (full.size() != key.size * dpr) {
            full = full.copy(QRect(QPoint(0, 0), key.size * dpr));
        }
        full.setDevicePixelRatio(dpr);
        picture.reduced = full;
        picture.reducedScale = dpr;
        picture.full = std::move(full);
    }
    picture.reduced.setDevicePixelRatio(1);
    return picture;
}

const BackgroundPicture& BackgroundPicture::get(const Key& key)
{
    QList<Kept>& pictures = kept();
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        if (pictures.at(i).key == key) {
            if (i > 0) {
                pictures.move(i, 0);
            }
            return pictures.first().picture;
        }
    }
    if (pictures.size() >= keptPictures) {
        pictures.removeLast();
    }
    pictures.prepend(Kept{key, render(key)});
    return pictures.first().picture;
}

int BackgroundPicture::renderCount()
{
    return renders;
}

void BackgroundPicture::clear()
{
    kept().clear();
}
