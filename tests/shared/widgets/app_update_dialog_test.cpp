/*
 * Runs the update dialog against a live local server and checks what it shows and what it makes
 * the platform do. init() builds a fresh key pair, backend, platform, service and window for each
 * test, and open() puts the dialog on the navigator without waiting for it to close. A test first
 * scripts the archive's route, then starts the update, then spins the event loop until the dialog
 * reports a result. Results are read from child widgets found by object name, from the dialog's
 * state and from the exit codes that the platform collects.
 */
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "core/update/app_update_service.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"
#include "shared/widgets/app_update_dialog.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

// Stands in for the operating system: writes and process starts report success without happening,
// so an install can run to its end inside the test process.
class QuietPlatform : public UpdatePlatform {
public:
    // init() sets this to the temporary directory; the documents, temporary and executable paths
    // all derive from it, so they stay inside that directory.
    QString documents;
    QList<int> exits;
    QString applicationVersion() const override { return QStringLiteral("0.5.5"); }
    QString documentsFolder() const override { return documents; }
    QString temporaryFolder() const override { return documents; }
    QString executablePath() const override { return documents + QStringLiteral("/emberhall"); }
    qint64 processId() const override { return 1; }
    QStringList restartArguments() const override { return {}; }
    bool isWindows() const override { return false; }
    bool writeTextFile(const QString&, const QString&) override { return true; }
    bool startDetached(const QString&, const QStringList&) override { return true; }
    // Returns to its caller, unlike a real exit, so the code after the call still runs and the
    // test can inspect the dialog.
    void exitProcess(int code) override { exits.append(code); }
};

} // namespace

// The update dialog on a real navigator, its service downloading from a fake backend.
class AppUpdateDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Not reset in cleanup(): the next init() replaces it, which deletes the old directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<QuietPlatform> m_platform;
    QByteArray m_publicKey;
    // Stays with the test, which signs with it; the service gets just the public half.
    QByteArray m_secretKey;
    std::unique_ptr<AppUpdateService> m_service;
    std::unique_ptr<Navigator> m_navigator;

    // The relative download path is the one the tests script on the backend. No notes or size are
    // filled in, so the dialog is expected to have no widgets for them.
    AppUpdateInfo offer(bool forced)
    {
        AppUpdateInfo info;
        info.updateAvailable = true;
        info.isForce = forced;
        info.currentVersion = QStringLiteral("0.5.5");
        info.latestVersion = QStringLiteral("0.6.0");
        info.downloadUrl = QStringLiteral("/app/updates/u.tar");
        info.fileName = QStringLiteral("u.tar");
        return info;
    }

    // The task is detached because a test has to act while the dialog is still open. The result is
    // a descendant of the navigator, which owns it; it is null if no dialog appeared.
    AppUpdateDialog* open(const AppUpdateInfo& info)
    {
        runDetached(AppUpdateDialog::show(m_navigator.get(), info, m_service.get()));
        QCoreApplication::processEvents();
        return m_navigator->findChild<AppUpdateDialog*>();
    }

private Q_SLOTS:
    void init()
    {
        // sodium_init() returns 1 when the library is already initialised, as it is from the
        // second init() on, so only a negative result is a failure.
        QVERIFY(sodium_init() >= 0);
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_platform = std::make_shared<QuietPlatform>();
        m_platform->documents = m_dir->path();
        // crypto_sign_keypair() writes straight into these buffers, so they need their full size
        // beforehand.
        m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_publicKey.data()),
                            reinterpret_cast<unsigned char*>(m_secretKey.data()));
        // The backend has to exist first, since its port is known only once it has bound.
        m_service = std::make_unique<AppUpdateService>(QUrl(m_backend->baseUrl()), m_platform, m_publicKey);
        m_navigator = std::make_unique<Navigator>([](const RouteSettings&) { return std::unique_ptr<Route>(); });
        m_navigator->resize(1280, 720);
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
    }
    void cleanup()
    {
        // The dialog holds a raw pointer to the service, so the window goes first, then the
        // service, then the server it talks to.
        m_navigator.reset();
        m_service.reset();
        m_backend.reset();
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addRow("0") << qint64(0) << "0 B";
        QTest::addRow("1023") << qint64(1023) << "1023 B";
        QTest::addRow("1024") << qint64(1024) << "1.0 KB";
        QTest::addRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen before rounding: 1048575 / 1024 = 1023.999, which prints as 1024.0 KB
        // and not as 1.0 MB.
        QTest::addRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::addRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::addRow("52428800") << qint64(52428800) << "50.0 MB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(AppUpdateDialog::formatFileSize(bytes), text);
    }

    void anOptionalUpdateCanBePostponed()
    {
        AppUpdateDialog* dialog = open(offer(false));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<EHText*>(QStringLiteral("appUpdateVersions"))->text(),
                 QStringLiteral("0.5.5 -> 0.6.0"));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("appUpdateNotes")));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("appUpdateSize")));
        auto* later = dialog->findChild<EHButton*>(QStringLiteral("appUpdateLater"));
        QVERIFY(later->isVisibleTo(dialog));
        // Turns null when the dialog is deleted, so it can be tested where the raw pointer would
        // dangle.
        QPointer<AppUpdateDialog> alive(dialog);
        // Without a focused widget the key goes to the navigator itself.
        QTest::keyClick(m_navigator->focusWidget() ? m_navigator->focusWidget() : m_navigator.get(), Qt::Key_Escape);
        QTRY_VERIFY(!alive);
    }

    void aForcedUpdateCannotBeDismissed()
    {
        AppUpdateDialog* dialog = open(offer(true));
        QVERIFY(!dialog->findChild<EHButton*>(QStringLiteral("appUpdateLater"))->isVisibleTo(dialog));
        QPointer<AppUpdateDialog> alive(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(m_navigator.get(), Qt::LeftButton, {}, QPoint(5, 5));
        // Gives a delayed close time to happen; checked at once, the dialog would still be alive
        // even if it were on its way out.
        QTest::qWait(300);
        QVERIFY(alive);
    }

    // A download with an unknown size keeps 0 %; a failed one re-enables the button with its message.
    void aFailedDownloadSaysSo()
    {
        m_backend->on("GET", "/app/updates/u.tar", FakeResponse::json(Json{{"message", "gone"}}, 404));
        AppUpdateDialog* dialog = open(offer(false));
        runDetached(dialog->startUpdate());
        // The event loop has not run since startUpdate(), so the flag, the 0% text and the hidden
        // button must all be set before the task first waits.
        QVERIFY(dialog->isDownloading());
        QCOMPARE(dialog->findChild<EHText*>(QStringLiteral("appUpdatePercent"))->text(), QStringLiteral("0%"));
        QVERIFY(!dialog->findChild<EHButton*>(QStringLiteral("appUpdateLater"))->isVisibleTo(dialog));
        QTRY_VERIFY(!dialog->isDownloading());
        QCOMPARE(dialog->error(), std::optional<QString>(QStringLiteral("Не удалось загрузить обновление")));
        QVERIFY(dialog->findChild<EHButton*>(QStringLiteral("appUpdateButton"))->isEnabled());
        QVERIFY(dialog->findChild<EHButton*>(QStringLiteral("appUpdateLater"))->isVisibleTo(dialog));
    }

    void anUnsignedArchiveIsNotInstalled()
    {
        // Only the archive is scripted, so a request for its signature gets the backend's 404 for
        // unknown routes.
        m_backend->on("GET", "/app/updates/u.tar", FakeResponse::text("archive", 200));
        AppUpdateDialog* dialog = open(offer(false));
        runDetached(dialog->startUpdate());
        QTRY_VERIFY(dialog->error().has_value());
        // The download itself succeeded, hence the installation message and not the download one.
        QCOMPARE(*dialog->error(), QStringLiteral("Не удалось установить обновление"));
        QVERIFY(!dialog->isInstalling());
        QVERIFY(m_platform->exits.isEmpty());
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("u.tar"))));
    }

    // The button itself starts the run, as a click of the player does.
    void pressingUpdateStartsTheDownload()
    {
        m_backend->on("GET", "/app/updates/u.tar", FakeResponse::json(Json{{"message", "gone"}}, 404));
        AppUpdateDialog* dialog = open(offer(false));
        auto* button = dialog->findChild<EHButton*>(QStringLiteral("appUpdateButton"));
        // A button that has not been laid out has no usable centre to click.
        QTRY_VERIFY(button->isVisible() && button->height() > 0);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The backend records a request before it answers, so the error needs its own wait below.
        QTRY_COMPARE(m_backend->requestsTo("GET", "/app/updates/u.tar").size(), 1);
        QTRY_VERIFY(dialog->error().has_value());
    }

    void aSignedArchiveIsInstalled()
    {
        const QByteArray archive("archive");
        // crypto_sign_detached() fills exactly crypto_sign_BYTES bytes; the null argument skips
        // the length output.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(archive.constData()), quint64(archive.size()),
                             reinterpret_cast<const unsigned char*>(m_secretKey.constData()));
        m_backend->on("GET", "/app/updates/u.tar", FakeResponse::text(archive, 200));
        m_backend->on("GET", "/app/updates/u.tar.sig", FakeResponse::text(signature, 200));
        AppUpdateDialog* dialog = open(offer(false));
        runDetached(dialog->startUpdate());
        // One exit with code 0 marks a finished install. As the fake exit returns, the dialog is
        // still there, in its installing state.
        QTRY_COMPARE(m_platform->exits, QList<int>{0});
        QVERIFY(dialog->isInstalling());
        QCOMPARE(dialog->findChild<EHText*>(QStringLiteral("appUpdateStatus"))->text(), QStringLiteral("Установка..."));
    }
};

QTEST_MAIN(AppUpdateDialogTest)
#include "app_update_dialog_test.moc"
