/*
 * Turns an asset name into an SVG resource and renders it to a pixmap of the requested size and
 * pixel ratio. pixmap() looks in a shared cache first, and on a miss resolves the name, renders
 * and stores the result. The cache and the render counter are function-local statics without
 * locking, so calls must stay on one thread.
 */
#include "shared/widgets/asset_pictures.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser. Referencing it here
// also keeps the linker from dropping the compiled pictures out of the static library.
static void initImageryResources()
{
    Q_INIT_RESOURCE(imagery);
}

namespace {

void ensureResources()
{
    // The static initialiser runs the registration once; the comma expression only supplies a
    // value to store.
    static const bool once = (initImageryResources(), true);
    (void)once;
}

// About 24 MB of rendered pictures: a screen of portraits at two pixel ratios.
constexpr int cacheCostLimit = 6 * 1024 * 1024; // in pixels

QCache<QString, QPixmap>& cache()
{
    static QCache<QString, QPixmap> pictures(cacheCostLimit);
    return pictures;
}

int& renders()
{
    static int count = 0;
    return count;
}

// Gives a null pixmap when the drawing cannot be parsed or has an empty view box, which would
// otherwise lead to a division by zero.
QPixmap render(const QString& resource, const QSize& size, qreal ratio, AssetPictures::Scaling scaling)
{
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) {
        return {};
    }
    const QSizeF source = renderer.viewBoxF().size();
    if (source.isEmpty()) {
        return {};
    }
    // For a 100x50 drawing in a 60x60 box the ratios are 0.6 and 1.2. Cover takes 1.2, giving
    // 120x60 with 30 units cut from each side; fit takes 0.6, giving 60x30 with 15 units free
    // above and below.
    const qreal scale = scaling == AssetPictures::Scaling::cover
                            ? std::max(size.width() / source.width(), size.height() / source.height())
                            : std::min(size.width() / source.width(), size.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF target(QPointF((size.width() - drawn.width()) / 2.0, (size.height() - drawn.height()) / 2.0), drawn);

    // Device pixels are rounded up so the picture is never short of the area: 33 units at ratio
    // 1.25 need 42 pixels. With the ratio set on the pixmap, the painter works in logical units,
    // as `target` does.
    QPixmap pixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so the parts the drawing leaves bare must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, target);
    ++renders();
    return pixmap;
}

} // namespace

QString AssetPictures::resourcePath(const QString& assetName)
{
    if (assetName.isEmpty()) {
        return {};
    }
    ensureResources();
    QString stem = assetName;
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash starts a suffix, so a dot in a folder name is kept.
    // "icons/races/elf_1.png" becomes ":/imagery/icons/races/elf_1.svg".
    if (dot > stem.lastIndexOf(QLatin1Char('/'))) {
        stem.truncate(dot);
    }
    const QString resource = QStringLiteral(":/imagery/%1.svg").arg(stem);
    return QFile::exists(resource) ? resource : QString();
}

QPixmap AssetPictures::pixmap(const QString& assetName, const QSize& size, qreal devicePixelRatio, Scaling scaling)
{
    if (size.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(assetName)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(int(scaling));
    if (const QPixmap* hit = cache().object(key)) {
        return *hit;
    }
    const QString resource = resourcePath(assetName);
    if (resource.isEmpty()) {
        return {};
    }
    QPixmap picture = render(resource, size, devicePixelRatio, scaling);
    // Failures are not stored, so a missing or broken asset is looked up again on the next call.
    if (!picture.isNull()) {
        const int cost = picture.width() * picture.height();
        // QCache discards an object that costs more than its limit, so the cost of a huge picture
        // is capped to let it in.
        cache().insert(key, new QPixmap(picture), std::min(cost, cacheCostLimit));
    }
    return picture;
}

int AssetPictures::renderCount()
{
    return renders();
}
