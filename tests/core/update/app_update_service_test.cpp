/*
 * Exercises the update service end to end against a scripted HTTP backend, a temporary folder and
 * a fake operating system, so a download writes real files while an install merely records what it
 * would have started. The test object holds one set of these, rebuilt before each test function or
 * data row, and the service gets the fake system by shared pointer, which lets a test alter paths
 * or flags after the service exists. Checks and downloads run through the backend and are awaited
 * to their result; installs are judged by the recorded scripts, starts and exits. The POSIX script
 * is also run by a real shell, while the Windows script is compared as text.
 */
#include "core/errors/app_exception.h"
#include "core/update/app_update_service.h"
#include "core/update/update_signature.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

// The operating system as the service sees it, recording instead of acting.
class RecordingPlatform : public UpdatePlatform {
public:
    // The build number after the "+" matters: that character has to be percent-encoded in a query,
    // which the update check test looks for.
    QString version = QStringLiteral("0.5.5+14");
    QString documents;
    QString temporary;
    QString executable;
    // False by default, so installs take the shell script path unless a test switches it.
    bool windows = false;
    // Path to text. Nothing reaches the disk through this platform, so a test looks for the script
    // here and not in the temporary folder.
    QHash<QString, QString> written;
    // One entry per started process, with the program first and its arguments after it, so a whole
    // command line can be compared as one list.
    QList<QStringList> started;
    // Exit codes in call order. Because exitProcess() returns here, the test process survives a
    // successful install and can still check the result.
    QList<int> exits;

    QString applicationVersion() const override { return version; }
    QString documentsFolder() const override { return documents; }
    QString temporaryFolder() const override { return temporary; }
    QString executablePath() const override { return executable; }
    qint64 processId() const override { return 4242; }
    QStringList restartArguments() const override
    {
        return {QStringLiteral("--api-base-url"), QStringLiteral("http://x/api")};
    }
    bool isWindows() const override { return windows; }
    bool writeTextFile(const QString& path, const QString& text) override
    {
        written.insert(path, text);
        return true;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append(QStringList{program} + arguments);
        return true;
    }
    void exitProcess(int code) override { exits.append(code); }
};

// Raw key bytes as libsodium fills them. The service is given the public half; tests sign with the
// secret half.
struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};

// Both arrays are sized before the call because libsodium writes straight into the buffers and
// does no allocation of its own. sodium_init() must have run first, which initTestCase() sees to.
KeyPair newKeyPair()
{
    KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray sign(const QByteArray& data, const QByteArray& secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // A detached signature has a fixed length, so no length is asked for (nullptr) and the array
    // made above is filled completely.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A short write counts as a failure too. The helper aborts the run through qFatal because a
    // QVERIFY here would return from the helper alone and let the calling test go on with a broken
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, so comparing with non-empty expected content
    // fails in that case as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Needed for Json to be a test data column: Qt Test keeps column values by meta type, and QFETCH
// looks them up the same way.
Q_DECLARE_METATYPE(Json)

class AppUpdateServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the service, so a change made here is seen by the service without rebuilding it.
    std::shared_ptr<RecordingPlatform> m_platform;
    KeyPair m_keys;
    std::unique_ptr<AppUpdateService> m_service;

    // Builds an offer that points at the fake backend, so m_backend must be alive. The name goes
    // into the URL and the file name unchanged, which lets the file name test pass in bad ones.
    AppUpdateInfo offer(const QString& fileName = QStringLiteral("emberhall-0.6.0.tar"))
    {
        AppUpdateInfo info;
        info.updateAvailable = true;
        info.downloadUrl = m_backend->url(QStringLiteral("/app/updates/") + fileName);
        info.fileName = fileName;
        return info;
    }

private Q_SLOTS:
    // sodium_init() returns 0 on first success and 1 when the library was already initialised; a
    // negative value alone means failure.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_platform = std::make_shared<RecordingPlatform>();
        // These are just paths: QTemporaryDir creates the root and nothing below it. A test that
        // puts a file into the documents folder has to call mkpath first.
        m_platform->documents = m_dir->filePath(QStringLiteral("Documents"));
        m_platform->temporary = m_dir->filePath(QStringLiteral("tmp"));
        // The space in the folder name makes the valid install row show that ordinary spaces are
        // accepted.
        m_platform->executable = m_dir->filePath(QStringLiteral("Program Files/Emberhall/emberhall"));
        // A new pair for each run, so a signature from an earlier test cannot match the key of
        // this service.
        m_keys = newKeyPair();
        m_service = std::make_unique<AppUpdateService>(QUrl(m_backend->baseUrl()), m_platform, m_keys.publicKey);
    }
    void cleanup()
    {
        // The service goes first, while the backend it talks to still exists. A test may have
        // reset the backend already; resetting an empty pointer does nothing.
        m_service.reset();
        m_backend.reset();
    }

    void readingRules_data()
    {
        QTest::addColumn<Json>("answer");
        // "readable" says whether parsing succeeds and "available" what a successful parse
        // reports. Where "readable" is false the second column has no parse result to be compared
        // with.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("available");
        QTest::addRow("full") << Json::parse(R"({"update_available": true, "latest_version": "0.6.0",
            "current_version": "0.5.5", "is_force": true, "release_notes": "Новое", "download_url": "/u/a.zip",
            "file_name": "a.zip", "file_size": 1536})")
                              << true << true;
        // Text in place of a boolean is tolerated but does not count as true, so the answer parses
        // and offers no update.
        QTest::addRow("available as text") << Json{{"update_available", "true"}} << true << false;
        // A null in an optional field is accepted like a missing one and does not spoil the offer.
        QTest::addRow("nulls") << Json{{"update_available", true}, {"file_size", nullptr}, {"latest_version", nullptr}}
                               << true << true;
        // Unlike the flag, a size or version of the wrong type makes the whole answer unreadable,
        // even though update_available is true.
        QTest::addRow("size real") << Json{{"update_available", true}, {"file_size", 12.5}} << false << false;
        QTest::addRow("size text") << Json{{"update_available", true}, {"file_size", "12"}} << false << false;
        QTest::addRow("version number") << Json{{"update_available", true}, {"latest_version", 6}} << false << false;
        QTest::addRow("not an object") << Json::array({1}) << false << false;
    }
    void readingRules()
    {
        QFETCH(Json, answer);
        QFETCH(bool, readable);
        QFETCH(bool, available);
        try {
            const AppUpdateInfo info = AppUpdateInfo::fromJson(answer);
            // Reaching this line means nothing was thrown, so an unreadable row fails here. The
            // catch block covers the reverse, a readable row that throws.
            QVERIFY(readable);
            QCOMPARE(info.updateAvailable, available);
        } catch (const JsonTypeError&) {
            QVERIFY(!readable);
        }
        // The check itself never fails: an unreadable answer is no update.
        m_backend->on("GET", "/app/check-update", FakeResponse::json(answer));
        const AppUpdateInfo checked = testsupport::await(m_service->checkForUpdate());
        // For "available as text" this expects true && false, so no update; for "size real" it is
        // false && false. Just "full" and "nulls" expect an update.
        QCOMPARE(checked.updateAvailable, readable && available);
        if (!readable) {
            // Stronger than the flag alone: no field of a half-read answer may leak into the
            // result.
            QVERIFY(checked == AppUpdateInfo::none());
        }
    }

    void theCheckAsksWithoutATokenAndFailsQuietly()
    {
        m_backend->on("GET", "/app/check-update",
                      FakeResponse::json(Json{{"update_available", true}, {"latest_version", "0.6.0"}}));
        QVERIFY(testsupport::await(m_service->checkForUpdate()).updateAvailable);
        const auto requests = m_backend->requestsTo("GET", "/app/check-update");
        QCOMPARE(requests.size(), 1);
        // The fake platform reports isWindows() as false here, so the expected value does not
        // follow that flag.
        QCOMPARE(requests[0].queryValue(QStringLiteral("platform")), QStringLiteral("windows"));
        // queryValue() is compared in decoded form; the check on the encoded query below shows
        // what was really sent.
        QCOMPARE(requests[0].queryValue(QStringLiteral("version")), QStringLiteral("0.5.5+14"));
        // The "+" travels encoded, so that servers decoding "+" as a space still read the version.
        QVERIFY(requests[0].query.toString(QUrl::FullyEncoded).contains(QStringLiteral("version=0.5.5%2B14")));
        QVERIFY(!requests[0].hasHeader(QStringLiteral("Authorization")));

        // From here on come the quiet failures: a server error, a success with an empty body, an
        // empty version and a server that is gone. Each must give the same value as "no update"
        // and throw nothing.
        m_backend->on("GET", "/app/check-update", FakeResponse::json(Json{{"message", "x"}}, 500));
        QVERIFY(testsupport::await(m_service->checkForUpdate()) == AppUpdateInfo::none());
        m_backend->on("GET", "/app/check-update", FakeResponse::empty(200));
        QVERIFY(testsupport::await(m_service->checkForUpdate()) == AppUpdateInfo::none());
        m_platform->version.clear();
        QVERIFY(testsupport::await(m_service->checkForUpdate()) == AppUpdateInfo::none());
        m_backend.reset();
        // A version is put back so that the last result comes from the destroyed backend and not
        // from the version cleared above.
        m_platform->version = QStringLiteral("1");
        QVERIFY(testsupport::await(m_service->checkForUpdate()) == AppUpdateInfo::none());
    }

    void onlyPlainFileNamesAreDownloaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // A space is allowed, as release archives may have one in their names.
        QTest::addRow("archive") << "emberhall 0.6.0.zip" << true;
        QTest::addRow("slash") << "../evil.zip" << false;
        QTest::addRow("folder") << "sub/evil.zip" << false;
        QTest::addRow("backslash") << "sub\\evil.zip" << false;
        // Two dots in a row are refused even without a slash, so the rule is stricter than
        // blocking parent folders.
        QTest::addRow("two dots") << "a..zip" << false;
        // The quote, percent, ampersand and caret have special meaning to the Windows command
        // interpreter, and the archive path ends up in a script for it.
        QTest::addRow("quote") << "a\".zip" << false;
        QTest::addRow("percent") << "%TEMP%.zip" << false;
        QTest::addRow("ampersand") << "a&b.zip" << false;
        QTest::addRow("caret") << "a^b.zip" << false;
        QTest::addRow("newline") << "a\nb.zip" << false;
        QTest::addRow("empty") << "" << false;
    }
    void onlyPlainFileNamesAreDownloaded()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(AppUpdateService::isPlainFileName(name), plain);
        if (!plain) {
            const auto path = testsupport::await(m_service->downloadUpdate(offer(name), {}));
            QVERIFY(!path);
            // Refusal has to come before any network traffic, so neither the archive nor its
            // signature is requested.
            QVERIFY(m_backend->requests().isEmpty());
        }
    }

    void downloadWithoutUrlOrNameFetchesNothing()
    {
        AppUpdateInfo info = offer();
        info.downloadUrl.reset();
        QVERIFY(!testsupport::await(m_service->downloadUpdate(info, {})));
        // A fresh offer, so that the name is the one thing missing; otherwise the URL removed
        // above could explain the refusal.
        info = offer();
        info.fileName.reset();
        QVERIFY(!testsupport::await(m_service->downloadUpdate(info, {})));
        QVERIFY(m_backend->requests().isEmpty());
    }

    // The archive replaces an older file of its name in the documents folder, with progress reported;
    // its signature lands beside it.
    void theArchiveAndItsSignatureAreDownloaded()
    {
        // 300 KiB is 307200 bytes, so the last progress report has to be 307200 of 307200.
        const QByteArray archive(300 * 1024, 'z');
        m_backend->on("GET", "/app/updates/emberhall-0.6.0.tar",
                      FakeResponse::text(archive, 200, QStringLiteral("application/octet-stream")));
        // The signature is served at the archive's URL with ".sig" added, and is made with the
        // secret half of the key pair whose public half the service holds.
        m_backend->on(
            "GET", "/app/updates/emberhall-0.6.0.tar.sig",
            FakeResponse::text(sign(archive, m_keys.secretKey), 200, QStringLiteral("application/octet-stream")));
        QDir().mkpath(m_platform->documents);
        // The old content is three bytes long, so the comparison below fails if the old file is
        // kept or merely appended to.
        writeFile(m_platform->documents + QStringLiteral("/emberhall-0.6.0.tar"), "old");

        QList<QPair<qint64, qint64>> progress;
        const auto path =
            testsupport::await(m_service->downloadUpdate(offer(), [&progress](qint64 received, qint64 total) {
                progress.append({received, total});
            }));
        QCOMPARE(path, std::optional<QString>(m_platform->documents + QStringLiteral("/emberhall-0.6.0.tar")));
        QCOMPARE(readFile(*path), archive);
        QCOMPARE(readFile(*path + QStringLiteral(".sig")).size(), int(crypto_sign_BYTES));
        QVERIFY(!progress.isEmpty());
        // The last report is the one compared, since how the body is split into earlier reports
        // depends on the network.
        QCOMPARE(progress.last().first, qint64(archive.size()));
        QCOMPARE(progress.last().second, qint64(archive.size()));
    }

    // A server that sends no length (the body ends when the connection closes): progress has no total,
    // and the whole body is still kept.
    void aDownloadOfUnknownLengthReportsNoTotal()
    {
        const QByteArray archive(64 * 1024, 'u');
        // A bare socket server gives full control over the headers, so Content-Length can be left
        // out. Listening without a port picks a free one, so the URL is built after listen().
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, archive] {
            // Each connection gets the same reply whatever path it asks for, so a request for the
            // signature would receive these bytes too.
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, archive] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
                socket->write(archive);
                // Pending data is sent before the connection closes, and that close is what marks
                // the end of the body.
                socket->disconnectFromHost();
            });
        });
        AppUpdateInfo info = offer();
        info.downloadUrl = QStringLiteral("http://127.0.0.1:%1/files/emberhall-0.6.0.tar").arg(server.serverPort());
        QList<qint64> totals;
        const auto path = testsupport::await(
            m_service->downloadUpdate(info, [&totals](qint64, qint64 total) { totals.append(total); }));
        // The documents folder was not created in this test, so success also shows that the
        // download makes it when needed.
        QVERIFY(path);
        QCOMPARE(readFile(*path), archive);
        // Must be checked separately, because all_of is true for an empty list and would pass if
        // progress were never reported.
        QVERIFY(!totals.isEmpty());
        QVERIFY(std::all_of(totals.cbegin(), totals.cend(), [](qint64 total) { return total <= 0; }));
    }

    void aFailedDownloadLeavesNoFile()
    {
        // The error has a body of its own, which must not be saved under the archive's name.
        m_backend->on("GET", "/app/updates/emberhall-0.6.0.tar", FakeResponse::json(Json{{"message", "gone"}}, 404));
        QVERIFY(!testsupport::await(m_service->downloadUpdate(offer(), {})));
        QVERIFY(!QFile::exists(m_platform->documents + QStringLiteral("/emberhall-0.6.0.tar")));
    }

    // Only an archive whose signature verifies against the program's key is installed; any other is deleted.
    void installVerifiesTheArchive_data()
    {
        QTest::addColumn<QString>("tamper");
        // An empty tamper value means that nothing is altered; the test body derives its expected
        // outcome from that.
        QTest::addRow("valid") << "";
        QTest::addRow("archive changed") << "archive";
        QTest::addRow("other key") << "key";
        QTest::addRow("no signature") << "missing";
        QTest::addRow("short signature") << "short";
    }
    void installVerifiesTheArchive()
    {
        QFETCH(QString, tamper);
        QDir().mkpath(m_platform->documents);
        const QString archive = m_platform->documents + QStringLiteral("/update.tar");
        const QByteArray data("archive bytes");
        // The signature below is made over the unchanged data, so the extra "!" alone is enough to
        // make it wrong.
        writeFile(archive, tamper == QLatin1String("archive") ? data + "!" : data);
        // This gives a well-formed signature of full length from a foreign key pair, so length
        // checks cannot catch it and the verification itself has to.
        const QByteArray secret = tamper == QLatin1String("key") ? newKeyPair().secretKey : m_keys.secretKey;
        if (tamper == QLatin1String("short")) {
            // Three bytes where crypto_sign_BYTES are needed, so the file exists but cannot hold a
            // signature.
            writeFile(archive + QStringLiteral(".sig"), "abc");
        } else if (tamper != QLatin1String("missing")) {
            writeFile(archive + QStringLiteral(".sig"), sign(data, secret));
        }

        const bool installed = testsupport::await(m_service->installUpdate(archive));
        const bool valid = tamper.isEmpty();
        QCOMPARE(installed, valid);
        // After a valid install the archive must still be there: the script needs it, and here
        // that script is recorded and not run.
        QCOMPARE(QFile::exists(archive), valid);
        // Success means exactly one exit with code 0. A rejected archive must leave the program
        // running, with no script started.
        QCOMPARE(m_platform->exits, valid ? QList<int>{0} : QList<int>{});
        QCOMPARE(m_platform->started.size(), valid ? 1 : 0);
        if (valid) {
            const QString script = m_platform->temporary + QStringLiteral("/eh_updater.sh");
            QVERIFY(m_platform->written.contains(script));
            QCOMPARE(m_platform->started[0], (QStringList{QStringLiteral("/bin/sh"), script}));
        }
    }

    // The Windows script, line by line, for paths with spaces.
    void theWindowsScriptText()
    {
        const QString e = QStringLiteral("C:\\Users\\Ада Л\\AppData\\Local\\Temp\\eh_update");
        const QString z = QStringLiteral("C:\\Users\\Ада Л\\Documents\\emberhall 0.6.0.zip");
        const QString a = QStringLiteral("C:\\Program Files\\Emberhall");
        // Splitting at line feeds alone leaves any carriage return in its line, where the
        // comparison would show it.
        const QStringList lines = AppUpdateService::windowsScript(e, z, a).split(QLatin1Char('\n'));
        // The order carries the logic. The loop repeats while find returns 0, meaning the program
        // is still listed, because Windows keeps a running executable locked against overwriting.
        // The extraction folder is removed before unpacking so stale files are not copied along,
        // and again afterwards. In the start commands the empty quotes are the window title;
        // without them the quoted program path would be taken as the title. The script deletes
        // itself last, from a separate cmd.
        const QStringList expected = {
            QStringLiteral("@echo off"),
            QStringLiteral("echo Updating Emberhall..."),
            QStringLiteral("timeout /t 2 /nobreak >nul"),
            QString(),
            QStringLiteral(":waitloop"),
            QStringLiteral(R"(tasklist /FI "IMAGENAME eq emberhall.exe" 2>NUL | find /I /N "emberhall.exe">NUL)"),
            QStringLiteral(R"(if "%ERRORLEVEL%"=="0" ()"),
            QStringLiteral("    timeout /t 1 /nobreak >nul"),
            QStringLiteral("    goto waitloop"),
            QStringLiteral(")"),
            QString(),
            QStringLiteral("echo Extracting update..."),
            QStringLiteral(
                R"(if exist "C:\Users\Ада Л\AppData\Local\Temp\eh_update" rmdir /s /q "C:\Users\Ада Л\AppData\Local\Temp\eh_update")"),
            QStringLiteral(R"(mkdir "C:\Users\Ада Л\AppData\Local\Temp\eh_update")"),
            QStringLiteral(
                R"(tar -xf "C:\Users\Ада Л\Documents\emberhall 0.6.0.zip" -C "C:\Users\Ада Л\AppData\Local\Temp\eh_update")"),
            QString(),
            QStringLiteral("echo Copying files..."),
            QStringLiteral(
                R"(xcopy /s /y /q "C:\Users\Ада Л\AppData\Local\Temp\eh_update\*" "C:\Program Files\Emberhall\")"),
            QString(),
            QStringLiteral("echo Starting application..."),
            QStringLiteral(R"(start "" "C:\Program Files\Emberhall\emberhall.exe")"),
            QString(),
            QStringLiteral("echo Cleanup..."),
            QStringLiteral(
                R"(if exist "C:\Users\Ада Л\AppData\Local\Temp\eh_update" rmdir /s /q "C:\Users\Ада Л\AppData\Local\Temp\eh_update")"),
            QStringLiteral(
                R"(if exist "C:\Users\Ада Л\Documents\emberhall 0.6.0.zip" del /f /q "C:\Users\Ада Л\Documents\emberhall 0.6.0.zip")"),
            QStringLiteral(R"(start "" /b cmd /c del /f /q "%~f0")"),
            QString(), // the text ends with a line feed
        };
        QCOMPARE(lines, expected);
    }

    // A path that could break out of the script's quotes installs nothing.
    void unsafePathsAreRefused_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("folder");
        // The quote would end the quoted path and let "& calc" run as a command of its own.
        QTest::addRow("windows quote") << true << "Program \" & calc";
        // Quotes do not help against percent signs: a batch file expands %PATH% inside them too.
        QTest::addRow("windows percent") << true << "Prog%PATH%";
        // The apostrophe ends a single-quoted shell string.
        QTest::addRow("posix quote") << false << "it's mine";
        QTest::addRow("posix newline") << false << "a\nb";
    }
    void unsafePathsAreRefused()
    {
        QFETCH(bool, windows);
        QFETCH(QString, folder);
        // Changed after init() built the service; it works because both hold the same platform
        // object.
        m_platform->windows = windows;
        m_platform->executable = m_dir->filePath(folder + QStringLiteral("/emberhall"));
        QDir().mkpath(m_platform->documents);
        const QString archive = m_platform->documents + QStringLiteral("/update.tar");
        writeFile(archive, "bytes");
        // The signature is valid on purpose, so the refusal can be put down to the program's path
        // alone.
        writeFile(archive + QStringLiteral(".sig"), sign("bytes", m_keys.secretKey));
        QVERIFY(!testsupport::await(m_service->installUpdate(archive)));
        QVERIFY(m_platform->started.isEmpty());
        QVERIFY(m_platform->exits.isEmpty());
    }

    // The POSIX installer run for real: it unpacks over the program's folder, starts the new program with
    // the old arguments, and removes the archive, the extraction folder and itself.
    void thePosixScriptInstalls()
    {
        // The spaces here and in the archive's name would split the paths into several words if
        // the script left them unquoted.
        const QString app = m_dir->filePath(QStringLiteral("my app"));
        const QString staging = m_dir->filePath(QStringLiteral("staging"));
        QVERIFY(QDir().mkpath(app) && QDir().mkpath(staging));
        // Not part of the archive, so its survival shows that the update is laid over the folder
        // and does not empty it first.
        writeFile(app + QStringLiteral("/old.txt"), "old");
        const QString marker = m_dir->filePath(QStringLiteral("started.txt"));
        writeFile(staging + QStringLiteral("/emberhall"),
                  QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
        // tar stores the file mode, so the execute permission has to be set before packing for the
        // unpacked program to be startable.
        QFile::setPermissions(staging + QStringLiteral("/emberhall"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(staging + QStringLiteral("/new.txt"), "new");
        const QString archive = m_dir->filePath(QStringLiteral("update 1.tar"));
        // Packing "." from inside the staging folder puts the files at the top of the archive,
        // with no "staging" folder around them.
        QCOMPARE(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-cf"), archive, QStringLiteral("-C"),
                                                           staging, QStringLiteral(".")}),
                 0);
        const QString extraction = m_dir->filePath(QStringLiteral("eh_update"));
        const QString script = m_dir->filePath(QStringLiteral("eh_updater.sh"));
        // A process id that is surely gone: a child that already ended.
        QProcess done;
        done.start(QStringLiteral("true"));
        QVERIFY(done.waitForFinished());
        // QProcess reports 0 when no process is running, and the fallback keeps that zero from
        // reaching the script.
        const qint64 gonePid = done.processId() > 0 ? done.processId() : 999999;
        // The second argument holds a space and an apostrophe, so it arrives intact only if the
        // script escapes quotes inside its quoted arguments.
        writeFile(script,
                  AppUpdateService::posixScript(extraction, archive, app, QStringLiteral("emberhall"), gonePid,
                                                {QStringLiteral("--api-base-url"), QStringLiteral("http://h/api it's")})
                      .toUtf8());
        // Waits for the script to end, so what it copied and removed can be checked directly
        // afterwards.
        QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {script}), 0);

        QCOMPARE(readFile(app + QStringLiteral("/new.txt")), QByteArray("new"));
        QCOMPARE(readFile(app + QStringLiteral("/old.txt")), QByteArray("old"));
        // The started program may outlive the script, so its output is polled for. Two waits are
        // needed because the shell creates the marker file before echo fills it.
        QTRY_VERIFY(QFile::exists(marker));
        QTRY_COMPARE(readFile(marker).trimmed(), QByteArray("--api-base-url http://h/api it's"));
        QVERIFY(!QFile::exists(archive));
        QVERIFY(!QFile::exists(extraction));
        QVERIFY(!QFile::exists(script));
    }
};

// Runs with a core application, which supplies the event loop for sockets and timers without
// needing a display. The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(AppUpdateServiceTest)
#include "app_update_service_test.moc"
