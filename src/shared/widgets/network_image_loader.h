#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

// Loads pictures from URLs (character portraits kept on the server) through one long-lived
// network manager with a disk cache, so a portrait seen once opens again without the network.
// Decoded pictures are also kept in memory, by URL, for the screens that show them often.
class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    // `cacheFolder` holds the disk cache; empty means the user's cache folder + "/images".
    explicit NetworkImageLoader(const QString& cacheFolder = QString(), QObject* parent = nullptr);
    ~NetworkImageLoader() override;

    // The program's loader, owned by the application object (created on first use).
    [[nodiscard]] static NetworkImageLoader& shared();

    // The picture at `url`. Fails (GeneralFailure) when the request fails, times out, or the
    // answer is not a picture.
    QCoro::Task<QImage> load(QUrl url);

    // A picture loaded before and still held in memory; a null image otherwise.
    [[nodiscard]] QImage cached(const QUrl& url) const;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    [[nodiscard]] QString cacheFolder() const { return m_cacheFolder; }

private:
    QNetworkAccessManager* m_manager;
    QString m_cacheFolder;
    QCache<QUrl, QImage> m_memory;
    std::chrono::milliseconds m_timeout{15000};
};
