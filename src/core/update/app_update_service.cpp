/*
 * Takes an update through three steps: ask the backend, fetch the archive and its signature, then
 * verify and install. The second step hands only the archive's path to the third, which finds the
 * signature by adding ".sig" to it. Both HTTP steps share one network manager and turn failures
 * into empty results. A running program is not replaced in place: the install writes a script that
 * waits for the program to end, unpacks, copies and restarts, then starts that script and ends the
 * process. Paths are checked before they enter the script's text.
 */
#include "core/update/app_update_service.h"

#include "core/json/json_parse.h"
#include "core/update/update_signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

namespace {

// The answers of the update check are small; anything larger is not one.
constexpr qint64 maxAnswerBytes = 1 << 20;

// A line break inside a name or path would end its script line and start a new command. The space
// (0x20) passes; 0x7F is the delete character.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

// The network manager belongs to the thread that constructs the service, so checks and downloads
// have to be started on that thread.
AppUpdateService::AppUpdateService(QUrl baseUrl, std::shared_ptr<UpdatePlatform> platform, QByteArray publicKey)
    : m_baseUrl(std::move(baseUrl))
    , m_platform(std::move(platform))
    , m_publicKey(std::move(publicKey))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here, where QNetworkAccessManager is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
AppUpdateService::~AppUpdateService() = default;

// Joins by text, so a path in the base URL is kept: a base ending in "/api/" and "/files/a.zip"
// give "/api/files/a.zip". QUrl's own resolving would drop "/api" for a path with a leading slash.
QUrl AppUpdateService::resolve(const QString& pathOrUrl) const
{
    const QUrl given(pathOrUrl);
    // Only a URL with a scheme counts as complete and is returned unchanged.
    if (given.isValid() && !given.isRelative()) {
        return given;
    }
    QString base = m_baseUrl.toString();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + (pathOrUrl.startsWith(QLatin1Char('/')) ? pathOrUrl : QLatin1Char('/') + pathOrUrl));
}

QCoro::Task<AppUpdateInfo> AppUpdateService::checkForUpdate()
{
    try {
        const QString version = m_platform->applicationVersion();
        // Without a version there is nothing to compare, so no request is sent.
        if (version.isEmpty()) {
            co_return AppUpdateInfo::none();
        }
        QUrl url = resolve(QStringLiteral("/app/check-update"));
        // Encoded by hand: a "+" left as it is in a query (as QUrlQuery leaves it) is read as a space by
        // form-style decoders, and our versions carry one ("0.5.5+14").
        url.setQuery(QStringLiteral("platform=windows&version=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(version)),
                     QUrl::StrictMode);
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        QNetworkReply* reply = m_network->get(request);
        co_await qCoro(reply).waitForFinished();
        // Deletion waits for the event loop, so the reply can still be read below as long as no
        // co_await comes in between.
        reply->deleteLater();
        // Without an HTTP status the attribute is invalid and toInt gives 0, which fails the range
        // test below.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            co_return AppUpdateInfo::none();
        }
        // Asks for one byte over the limit to tell a full answer from an oversized one: 1048576
        // bytes pass, while a read that returns 1048577 is refused.
        const QByteArray body = reply->read(maxAnswerBytes + 1);
        if (body.size() > maxAnswerBytes) {
            co_return AppUpdateInfo::none();
        }
        if (body.trimmed().isEmpty()) {
            co_return AppUpdateInfo::none();
        }
        const jsonparse::Outcome parsed =
            jsonparse::parse(std::string_view(body.constData(), std::size_t(body.size())));
        if (!parsed.value) {
            co_return AppUpdateInfo::none();
        }
        // fromJson throws on a value of the wrong type; the handler below turns that into "no
        // update" as well.
        co_return AppUpdateInfo::fromJson(*parsed.value);
    } catch (...) {
        co_return AppUpdateInfo::none();
    }
}

QCoro::Task<std::optional<QString>> AppUpdateService::downloadUpdate(AppUpdateInfo info, Progress onProgress)
{
    // Decided before any file is touched: the server's name is appended to the documents folder,
    // and a separator or ".." in it could lead outside that folder.
    if (!info.downloadUrl || !info.fileName || !isPlainFileName(*info.fileName)) {
        co_return std::nullopt;
    }
    try {
        const QString folder = m_platform->documentsFolder();
        if (folder.isEmpty()) {
            co_return std::nullopt;
        }
        QDir().mkpath(folder);
        const QString target = folder + QLatin1Char('/') + *info.fileName;
        const QString signature = target + QStringLiteral(".sig");
        // Both old files go before anything is fetched, so a signature from an earlier download
        // cannot be paired with the new archive. One that cannot be removed ends the attempt.
        for (const QString& old : {target, signature}) {
            if (QFileInfo::exists(old) && !QFile::remove(old)) {
                co_return std::nullopt;
            }
        }
        const QUrl url = resolve(*info.downloadUrl);
        // The rest of the coroutine uses this pointer and local values, not members. It becomes
        // null if the manager is destroyed during the first download, and the second then returns
        // false.
        QPointer<QNetworkAccessManager> network(m_network.get());
        // On failure the target may hold a partial archive or the body of an error answer, so it
        // is removed.
        if (!co_await download(network, url, target, std::move(onProgress))) {
            QFile::remove(target);
            co_return std::nullopt;
        }
        // A missing signature is not a download failure: the install refuses the archive instead.
        QUrl signatureUrl = url;
        // Only the path gets the suffix, so a query stays behind it: "/a.zip?k=1" becomes
        // "/a.zip.sig?k=1".
        signatureUrl.setPath(url.path() + QStringLiteral(".sig"));
        // An empty function, which download tests before connecting it; the caller's progress
        // therefore covers the archive alone.
        const Progress ignore;
        if (!co_await download(network, signatureUrl, signature, ignore)) {
            QFile::remove(signature);
        }
        co_return target;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Static and with parameters by value: they live in the coroutine's own frame, so they stay valid
// across the wait whatever happens to the caller's objects.
QCoro::Task<bool> AppUpdateService::download(QPointer<QNetworkAccessManager> network, QUrl url, QString target,
                                             Progress onProgress)
{
    if (!network) {
        co_return false;
    }
    // Shared with the readyRead handler, which holds its own reference for as long as the
    // connection exists.
    auto file = std::make_shared<QFile>(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        co_return false;
    }
    QNetworkRequest request(url);
    QNetworkReply* reply = network->get(request);
    auto failedWrite = std::make_shared<bool>(false);
    // Chunks go to disk as they arrive, so a large archive is not collected in memory.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, file, failedWrite] {
        const QByteArray chunk = reply->readAll();
        // A short write, on a full disk for example, aborts the transfer. The flag is set before
        // abort, because abort finishes the reply and that is what the coroutine waits for.
        if (file->write(chunk) != chunk.size()) {
            *failedWrite = true;
            reply->abort();
        }
    });
    if (onProgress) {
        // Without a length from the server the total stays unknown: Qt reports the received size as the
        // total once the body ended, which would look like a known size.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, onProgress](qint64 received, qint64 total) {
                             const bool known = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                             onProgress(received, known ? total : -1);
                         });
    }
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    const QByteArray rest = reply->readAll();
    file->write(rest);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // flush comes last because buffered bytes may fail to reach the disk only at this point; such
    // a failure has to count as a failed download.
    const bool ok =
        !*failedWrite && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && file->flush();
    file->close();
    co_return ok;
}

// There is no co_await inside, so verification and script start run to their end on the calling
// thread.
QCoro::Task<bool> AppUpdateService::installUpdate(QString archivePath)
{
    try {
        co_return install(archivePath);
    } catch (...) {
        co_return false;
    }
}

// Each step returns false before the next one begins, so the program keeps running unless the
// script was started. Only a failed verification deletes the archive; after later failures it
// stays for another attempt.
bool AppUpdateService::install(const QString& archivePath)
{
    // Nothing unverified is ever unpacked: a bad or missing signature deletes the archive.
    QFile signatureFile(archivePath + QStringLiteral(".sig"));
    // A file that cannot be opened gives an empty signature, which goes through the same
    // verification as a wrong one.
    const QByteArray signature = signatureFile.open(QIODevice::ReadOnly) ? signatureFile.read(1024) : QByteArray();
    // Closed before the removal below, since Windows does not delete a file that is still open.
    signatureFile.close();
    if (!updatesignature::verifyFile(archivePath, signature, m_publicKey)) {
        QFile::remove(archivePath);
        QFile::remove(archivePath + QStringLiteral(".sig"));
        return false;
    }

    const QFileInfo executable(m_platform->executablePath());
    const QString temporary = m_platform->temporaryFolder();
    if (m_platform->isWindows()) {
        // Qt writes paths with "/", which commands such as del and rmdir take as the start of a
        // switch; "C:/Games/App" becomes "C:\Games\App".
        const QString appFolder = QDir::toNativeSeparators(executable.absolutePath());
        const QString tempFolder = QDir::toNativeSeparators(temporary);
        const QString script = tempFolder + QStringLiteral("\\eh_updater.bat");
        const QString extraction = tempFolder + QStringLiteral("\\eh_update");
        const QString archive = QDir::toNativeSeparators(archivePath);
        // The script's own path needs no separate test: it shares its folder with the extraction
        // path and adds only a fixed name.
        if (!isSafeForWindowsScript(archive) || !isSafeForWindowsScript(appFolder) ||
            !isSafeForWindowsScript(extraction)) {
            return false;
        }
        if (!m_platform->writeTextFile(script, windowsScript(extraction, archive, appFolder))) {
            return false;
        }
        // The start command takes a first quoted argument as the window title. The empty argument
        // fills that place, so a quoted script path is not mistaken for it.
        if (!m_platform->startDetached(QStringLiteral("cmd.exe"),
                                       {QStringLiteral("/c"), QStringLiteral("start"), QString(), script})) {
            return false;
        }
    } else {
        const QString appFolder = executable.absolutePath();
        const QString script = temporary + QStringLiteral("/eh_updater.sh");
        const QString extraction = temporary + QStringLiteral("/eh_update");
        if (!isSafeForPosixScript(archivePath) || !isSafeForPosixScript(appFolder) ||
            !isSafeForPosixScript(extraction)) {
            return false;
        }
        // The process id lets the script wait for exactly this process, and the restart arguments
        // bring the program back as it was started.
        const QString text = posixScript(extraction, archivePath, appFolder, executable.fileName(),
                                         m_platform->processId(), m_platform->restartArguments());
        if (!m_platform->writeTextFile(script, text)) {
            return false;
        }
        if (!m_platform->startDetached(QStringLiteral("/bin/sh"), {script})) {
            return false;
        }
    }
    // Has to come last, as the script waits for this process to end. The return below is reached
    // only with a platform whose exitProcess comes back, such as one in a test.
    m_platform->exitProcess(0);
    return true;
}

// ".." is refused anywhere in the name, so "a..b.zip" fails too.
bool AppUpdateService::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
        hasControlCharacter(name)) {
        return false;
    }
    // The slashes and the colon would turn the name into a path or a drive; the others have a
    // meaning in command scripts.
    static const QString forbidden = QStringLiteral("/\\\"%&|<>^:");
    for (const QChar c : name) {
        if (forbidden.contains(c)) {
            return false;
        }
    }
    return true;
}

// Slashes, backslashes and colons are allowed here, unlike in isPlainFileName, because a full path
// needs them. "%" is refused because variables expand even between double quotes.
bool AppUpdateService::isSafeForWindowsScript(const QString& path)
{
    static const QString forbidden = QStringLiteral("\"%&|<>^!");
    if (path.isEmpty() || hasControlCharacter(path)) {
        return false;
    }
    for (const QChar c : path) {
        if (forbidden.contains(c)) {
            return false;
        }
    }
    return true;
}

// Spaces, "$" and "%" pass, as the shell leaves them alone between single quotes.
bool AppUpdateService::isSafeForPosixScript(const QString& path)
{
    return !path.isEmpty() && !path.contains(QLatin1Char('\'')) && !hasControlCharacter(path);
}

// Inserts the paths without escaping, so callers test them with isSafeForWindowsScript first. find
// sets ERRORLEVEL to 0 while emberhall.exe is listed, and the loop then sleeps a second and asks
// again. It goes by program name, so a second running copy also delays the update. Copying has to
// follow the loop because Windows does not overwrite a running executable.
QString AppUpdateService::windowsScript(const QString& e, const QString& z, const QString& a)
{
    const QStringList lines = {
        QStringLiteral("@echo off"),
        QStringLiteral("echo Updating Emberhall..."),
        QStringLiteral("timeout /t 2 /nobreak >nul"),
        QString(),
        QStringLiteral(":waitloop"),
        QStringLiteral("tasklist /FI \"IMAGENAME eq emberhall.exe\" 2>NUL | find /I /N \"emberhall.exe\">NUL"),
        QStringLiteral("if \"%ERRORLEVEL%\"==\"0\" ("),
        QStringLiteral("    timeout /t 1 /nobreak >nul"),
        QStringLiteral("    goto waitloop"),
        QStringLiteral(")"),
        QString(),
        QStringLiteral("echo Extracting update..."),
        QStringLiteral("if exist \"%1\" rmdir /s /q \"%1\"").arg(e),
        QStringLiteral("mkdir \"%1\"").arg(e),
        QStringLiteral("tar -xf \"%1\" -C \"%2\"").arg(z, e),
        QString(),
        QStringLiteral("echo Copying files..."),
        QStringLiteral("xcopy /s /y /q \"%1\\*\" \"%2\\\"").arg(e, a),
        QString(),
        QStringLiteral("echo Starting application..."),
        QStringLiteral("start \"\" \"%1\\emberhall.exe\"").arg(a),
        QString(),
        QStringLiteral("echo Cleanup..."),
        QStringLiteral("if exist \"%1\" rmdir /s /q \"%1\"").arg(e),
        QStringLiteral("if exist \"%1\" del /f /q \"%1\"").arg(z),
        QStringLiteral("start \"\" /b cmd /c del /f /q \"%~f0\""),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString AppUpdateService::posixQuoted(const QString& text)
{
    QString quoted = text;
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// kill -0 sends no signal and only tests whether the process exists. A failed unpack ends the
// script before anything is copied, and a failed copy ends it before the restart and the cleanup.
// The "/." in the copy takes the folder's contents, hidden files included, rather than the folder
// itself.
QString AppUpdateService::posixScript(const QString& e, const QString& z, const QString& a, const QString& executable,
                                      qint64 pid, const QStringList& arguments)
{
    QStringList quotedArguments;
    for (const QString& argument : arguments) {
        // Quoted one by one, so an argument containing spaces reaches the restarted program as a
        // single argument.
        quotedArguments.append(posixQuoted(argument));
    }
    const QString program = posixQuoted(a + QLatin1Char('/') + executable);
    // Lines with two values pass both to one arg call, which fills the placeholders in a single
    // pass; with chained calls, a "%2" inside the first path would be replaced as well.
    const QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("echo 'Updating Emberhall...'"),
        // The program ends right after starting this script; wait until its process is gone.
        QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done").arg(pid),
        QStringLiteral("echo 'Extracting update...'"),
        QStringLiteral("rm -rf %1 && mkdir -p %1 || exit 1").arg(posixQuoted(e)),
        QStringLiteral("tar -xf %1 -C %2 || exit 1").arg(posixQuoted(z), posixQuoted(e)),
        QStringLiteral("echo 'Copying files...'"),
        QStringLiteral("cp -R %1/. %2/ || exit 1").arg(posixQuoted(e), posixQuoted(a)),
        QStringLiteral("echo 'Starting application...'"),
        QStringLiteral("nohup %1 %2 >/dev/null 2>&1 &").arg(program, quotedArguments.join(QLatin1Char(' '))),
        QStringLiteral("echo 'Cleanup...'"),
        QStringLiteral("rm -rf %1").arg(posixQuoted(e)),
        QStringLiteral("rm -f %1 %2").arg(posixQuoted(z), posixQuoted(z + QStringLiteral(".sig"))),
        QStringLiteral("rm -f \"$0\""),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
