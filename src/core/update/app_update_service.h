#pragma once

#include "core/update/app_update_info.h"
#include "core/update/update_platform.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Checks for, downloads and installs updates of the program. It has its own HTTP client on the
// backend's base URL: no token, no time-outs, nothing written to the program's log. Nothing here
// throws to its callers: a failure is "no update", "no file" or "not installed".
//
// An archive installs only when its Ed25519 signature, downloaded beside it (the download URL + ".sig"
// into the archive's path + ".sig"), verifies against the publisher's public key the program carries.
class AppUpdateService {
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // `publicKey` is the publisher's key (32 bytes); the built-in one unless a test passes its own.
    AppUpdateService(QUrl baseUrl, std::shared_ptr<UpdatePlatform> platform, QByteArray publicKey);
    ~AppUpdateService();

    AppUpdateService(const AppUpdateService&) = delete;
    AppUpdateService& operator=(const AppUpdateService&) = delete;

    // GET "/app/check-update?platform=windows&version=<own version>"; never fails.
    QCoro::Task<AppUpdateInfo> checkForUpdate();
    // Downloads the archive into the documents folder under its file name (replacing a file of that name)
    // and its signature beside it; the archive's full path, or nothing on any failure. `onProgress` gets
    // (received, total), total 0 or less when unknown.
    QCoro::Task<std::optional<QString>> downloadUpdate(AppUpdateInfo info, Progress onProgress);
    // Verifies the archive, writes the installer script, starts it and ends the program. False when any
    // of that failed before the program could end (an archive that fails verification is deleted).
    QCoro::Task<bool> installUpdate(QString archivePath);

    // A file name with no folder part, no "..", and none of the characters the Windows command interpreter
    // treats specially (" % & | < > ^), nor control characters.
    [[nodiscard]] static bool isPlainFileName(const QString& name);
    // Whether a path can sit between double quotes in the Windows script without breaking out of them.
    [[nodiscard]] static bool isSafeForWindowsScript(const QString& path);
    // Whether a path can sit between single quotes in the POSIX script without breaking out of them.
    [[nodiscard]] static bool isSafeForPosixScript(const QString& path);
    // The Windows installer script for extraction folder `e`, archive `z` and program folder `a`.
    [[nodiscard]] static QString windowsScript(const QString& e, const QString& z, const QString& a);
    // The POSIX shell installer: waits for process `pid` to end, unpacks `z` into a fresh `e`, copies it
    // over `a`, starts `a`/`executable` with `arguments`, then removes `e`, `z` and itself.
    [[nodiscard]] static QString posixScript(const QString& e, const QString& z, const QString& a,
                                             const QString& executable, qint64 pid, const QStringList& arguments);
    // A text in single quotes for the POSIX shell.
    [[nodiscard]] static QString posixQuoted(const QString& text);

private:
    static QCoro::Task<bool> download(QPointer<QNetworkAccessManager> network, QUrl url, QString target,
                                      Progress onProgress);
    [[nodiscard]] QUrl resolve(const QString& pathOrUrl) const;
    bool install(const QString& archivePath);

    QUrl m_baseUrl;
    std::shared_ptr<UpdatePlatform> m_platform;
    QByteArray m_publicKey;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
