/*
 * Fetches pictures by URL, decodes them and keeps the decoded images in memory. load() tries the
 * memory cache, then issues a request that Qt may answer from the disk cache, and throws
 * GeneralFailure when no picture results. cached() looks in memory only and never starts a
 * request.
 */
#include "shared/widgets/network_image_loader.h"

#include "core/errors/app_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcoronetworkreply.h>

namespace {

constexpr qint64 diskCacheBytes = 64LL * 1024 * 1024;
// Decoded pictures held in memory, counted in kilobytes.
constexpr int memoryCacheKilobytes = 32 * 1024;

QString defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

} // namespace

NetworkImageLoader::NetworkImageLoader(const QString& cacheFolder, QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_cacheFolder(cacheFolder.isEmpty() ? defaultCacheFolder() : cacheFolder)
    , m_memory(memoryCacheKilobytes)
{
    // The manager takes ownership of the disk cache, which holds the downloaded answers; m_memory
    // holds decoded images.
    auto* disk = new QNetworkDiskCache(m_manager);
    disk->setCacheDirectory(m_cacheFolder);
    disk->setMaximumCacheSize(diskCacheBytes);
    m_manager->setCache(disk);
}

NetworkImageLoader::~NetworkImageLoader() = default;

NetworkImageLoader& NetworkImageLoader::shared()
{
    // Owned by the application object, so it lives as long as the program's event loop and is
    // destroyed with it, never after it.
    static QPointer<NetworkImageLoader> loader;
    // The guarded pointer turns null when the application object deletes the loader. The
    // application object must exist before the first call, or the loader has no owner.
    if (!loader) {
        loader = new NetworkImageLoader(QString(), QCoreApplication::instance());
    }
    return *loader;
}

QImage NetworkImageLoader::cached(const QUrl& url) const
{
    const QImage* hit = m_memory.object(url);
    return hit ? *hit : QImage();
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url)
{
    // A picture in memory completes the call without a request and without the address check
    // below.
    if (const QImage* hit = m_memory.object(url)) {
        co_return *hit;
    }
    if (!url.isValid() || url.isRelative()) {
        throw GeneralFailure(QStringLiteral("Not an image address: ") + url.toString());
    }
    QNetworkRequest request(url);
    // PreferCache accepts a stored answer even when it is stale, so a picture changed under the
    // same URL may keep its old look.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(int(m_timeout.count()));
    QPointer<NetworkImageLoader> self(this);
    QNetworkReply* reply = m_manager->get(request);
    co_await reply;
    // Deletion waits for the event loop, so the reply can still be read below, where nothing
    // suspends any more.
    reply->deleteLater();
    if (!self) {
        throw GeneralFailure(QStringLiteral("Image loader closed"));
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = reply->errorString();
        throw GeneralFailure(QStringLiteral("Image request failed: ") + reason);
    }
    const QByteArray body = reply->readAll();
    QImage image = QImage::fromData(body);
    if (image.isNull()) {
        throw GeneralFailure(QStringLiteral("Not an image: ") + url.toString());
    }
    // The cost uses the cache's unit, kilobytes of decoded pixels: 256x256 at 4 bytes per pixel
    // costs 256. The minimum of 1 keeps tiny pictures from counting as free.
    const int kilobytes = int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    // A picture larger than the whole memory cache is still returned to the caller, just not kept.
    if (kilobytes <= memoryCacheKilobytes) {
        m_memory.insert(url, new QImage(image), kilobytes);
    }
    co_return image;
}
