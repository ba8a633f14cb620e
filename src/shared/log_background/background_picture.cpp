#include "shared/log_background/background_picture.h"

#include "shared/log_background/background_log_layer.h"
#include "shared/utils/image_blur.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <list>
#include <memory>
#include <utility>

namespace {

// Pictures kept: the current window size and a few before it (a screen change, a resize back).
constexpr std::size_t keptPictures = 3;
// Pixels per logical unit of the reduced picture. A blur of sigma 6 units leaves nothing that two
// units per pixel cannot carry; a blur too small for that is drawn at full resolution instead.
constexpr qreal reducedPixelsPerUnit = 0.5;
constexpr qreal smallestReducedSigma = 1.5; // pixels of the reduced picture

struct Kept {
    BackgroundPicture::Key key;
    BackgroundPicture picture;
    // Cleared when the picture is dropped: its full resolution, if still to be made, is not wanted.
    std::shared_ptr<std::atomic<bool>> wanted;
};

// The program's pictures, newest first. A list, so that a reference handed out stays valid while
// other pictures come and go.
struct Pictures {
    std::list<Kept> kept;
    QThreadPool pool;
    BackgroundPictureCompletions completions;
};

Pictures* pictures = nullptr;

void shutdown()
{
    // Pictures must not outlive the application object; a picture being scaled up is waited for.
    if (pictures) {
        BackgroundPicture::clear();
        pictures->pool.waitForDone();
        delete pictures;
        pictures = nullptr;
    }
}

Pictures& program()
{
    if (!pictures) {
        pictures = new Pictures;
        // One at a time: during a live resize only the newest size matters, and a picture dropped
        // before its turn is skipped.
        pictures->pool.setMaxThreadCount(1);
        qAddPostRoutine(&shutdown);
    }
    return *pictures;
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

// Draws `reduced` scaled up over the whole picture, with the painter's origin at the picture's.
// The full picture is made this way too, so both give the same pixels.
void drawScaledUp(QPainter& p, const QImage& reduced, qreal reducedScale)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, reduced.width() / reducedScale, reduced.height() / reducedScale), reduced);
}

} // namespace

BackgroundPicture BackgroundPicture::renderReduced(const Key& key)
{
    ++renders;
    BackgroundPicture picture;
    const qreal dpr = key.devicePixelRatio;
    picture.devicePixelRatio = dpr;
    const bool reduce = key.blurSigma * reducedPixelsPerUnit >= smallestReducedSigma && reducedPixelsPerUnit < dpr;
    if (reduce) {
        QImage small = sceneImage(key, reducedPixelsPerUnit);
        ImageBlur::gaussian(small, key.blurSigma * reducedPixelsPerUnit);
        small.convertTo(QImage::Format_RGB32);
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

QImage BackgroundPicture::scaleUp(const QImage& reduced, qreal reducedScale, const Key& key)
{
    const qreal dpr = key.devicePixelRatio;
    QImage full(key.size * dpr, QImage::Format_RGB32);
    full.setDevicePixelRatio(dpr);
    QPainter p(&full);
    drawScaledUp(p, reduced, reducedScale);
    return full;
}

BackgroundPicture BackgroundPicture::render(const Key& key)
{
    BackgroundPicture picture = renderReduced(key);
    if (!picture.isComplete()) {
        picture.full = scaleUp(picture.reduced, picture.reducedScale, key);
    }
    return picture;
}

void BackgroundPicture::draw(QPainter& painter, const QRect& area) const
{
    if (isComplete()) {
        const qreal dpr = full.devicePixelRatio();
        const QRect source(QPoint(qRound(area.x() * dpr), qRound(area.y() * dpr)), area.size() * dpr);
        painter.drawImage(area.topLeft(), full, source);
        return;
    }
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    drawScaledUp(painter, reduced, reducedScale);
    painter.restore();
}

QBrush BackgroundPicture::brush(const QPointF& origin) const
{
    const QImage& image = isComplete() ? full : reduced;
    const qreal pixelsPerUnit = isComplete() ? full.devicePixelRatio() : reducedScale;
    QTransform placed;
    placed.translate(origin.x(), origin.y());
    placed.scale(1.0 / pixelsPerUnit, 1.0 / pixelsPerUnit);
    QBrush brush(image);
    brush.setTransform(placed);
    return brush;
}

QImage BackgroundPicture::copy(const QRect& pixels) const
{
    if (isComplete()) {
        return full.copy(pixels);
    }
    QImage image(pixels.size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.translate(-pixels.topLeft());
    p.scale(devicePixelRatio, devicePixelRatio);
    drawScaledUp(p, reduced, reducedScale);
    return image;
}

const BackgroundPicture& BackgroundPicture::get(const Key& key)
{
    Pictures& all = program();
    std::list<Kept>& kept = all.kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->key == key) {
            kept.splice(kept.begin(), kept, it);
            return kept.front().picture;
        }
    }
    if (kept.size() >= keptPictures) {
        kept.back().wanted->store(false);
        kept.pop_back();
    }
    kept.push_front(Kept{key, renderReduced(key), std::make_shared<std::atomic<bool>>(true)});
    const Kept& made = kept.front();
    if (!made.picture.isComplete()) {
        const std::shared_ptr<std::atomic<bool>> wanted = made.wanted;
        const QImage reduced = made.picture.reduced;
        const qreal scale = made.picture.reducedScale;
        BackgroundPictureCompletions* completions = &all.completions;
        const auto scaleUpJob = [key, wanted, reduced, scale, completions] {
            if (!wanted->load()) {
                return;
            }
            QImage full = scaleUp(reduced, scale, key);
            // Handed over on the UI thread, where the kept pictures live.
            QMetaObject::invokeMethod(
                completions,
                [key, wanted, full = std::move(full), completions] {
                    if (!pictures || !wanted->load()) {
                        return;
                    }
                    for (Kept& k : pictures->kept) {
                        if (k.wanted == wanted) {
                            k.picture.full = full;
                            Q_EMIT completions->completed(key);
                            return;
                        }
                    }
                },
                Qt::QueuedConnection);
        };
        // Started once the frame that asked for the picture is painted: on a machine with few cores
        // the job would otherwise take a core from that frame's own painting.
        QMetaObject::invokeMethod(
            completions,
            [scaleUpJob, wanted] {
                if (pictures && wanted->load()) {
                    pictures->pool.start(scaleUpJob);
                }
            },
            Qt::QueuedConnection);
    }
    return made.picture;
}

int BackgroundPicture::renderCount()
{
    return renders;
}

void BackgroundPicture::clear()
{
    if (!pictures) {
        return;
    }
    for (Kept& k : pictures->kept) {
        k.wanted->store(false);
    }
    pictures->kept.clear();
}

void BackgroundPicture::waitForCompletion()
{
    if (!pictures) {
        return;
    }
    // The jobs are started by posted calls, and hand their pictures over by posted calls.
    QCoreApplication::sendPostedEvents(&pictures->completions);
    pictures->pool.waitForDone();
    QCoreApplication::sendPostedEvents(&pictures->completions);
}

BackgroundPictureCompletions* BackgroundPicture::completions()
{
    return &program().completions;
}
