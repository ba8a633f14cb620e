/*
 * Checks the main window inside the test's own process and the command line by starting the built
 * program as a child process. The window test compares title, geometry and icon with fixed values
 * and with an emblem drawn separately from the SVG. The command line tests strip the display
 * settings from the child's environment and compare its exit code and both output streams.
 */
#include "app/app_scope.h"
#include "app/emberhall_app.h"
#include "app/navigation/navigator.h"
#include "host/app_icon.h"
#include "host/host_window.h"
#include "support/await_task.h"

#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

// The desktop window, and the built program answering its command line where no display exists.
class HostWindowTest : public QObject {
    Q_OBJECT

private:
    // The exit code starts at -1, so a run that never finished cannot pass for a success or for
    // the expected refusal code 2.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the built program with no window system at all: no display, no platform plug-in chosen.
    static Run runProgram(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables the child cannot find a display through them or inherit a
        // platform choice from the test run. The rest of the environment is kept.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(EMBERHALL_PROGRAM), arguments);
        // Waits up to 30000 ms, that is 30 seconds. A program that could not be started also ends
        // up here, with the default Run.
        if (!process.waitForFinished(30000)) {
            process.kill();
            // A killed process still has to be waited for, or the QProcess would be destroyed
            // while its child is running.
            process.waitForFinished();
            return {};
        }
        Run run;
        // After a crash exitCode() has no meaning, so it is replaced by -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The emblem drawn straight from its SVG file, as the window icon should show it.
    static QImage emblemAt(int size)
    {
        QSvgRenderer renderer(AppIcon::emblemResource());
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared before anything is drawn over
        // it.
        image.fill(Qt::transparent);
        // If the SVG cannot be loaded the image stays transparent, and the opacity check in the
        // window test catches that.
        if (renderer.isValid()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        return image;
    }

private Q_SLOTS:
    void windowIsTitledSizedPlacedAndShowsTheEmblem()
    {
        QTemporaryDir dir;
        // The temporary folder keeps the test away from the user's own application data.
        const AppConfig config = AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), dir.path());
        AppScope scope(config);
        {
            // The inner block destroys the window before the scope it uses is disposed of below.
            HostWindow window(scope);
            window.show();
            QCOMPARE(window.windowTitle(), QStringLiteral("Emberhall"));
            QCOMPARE(window.geometry().size(), QSize(1280, 720));
            QCOMPARE(window.pos(), QPoint(10, 10));
            QCOMPARE(window.centralWidget(), &window.root());
            // The root has the same size as the window's content, so no menu or status bar takes
            // space from it.
            QCOMPARE(window.root().size(), QSize(1280, 720));
            QVERIFY(window.root().navigator().homeRoute());

            // The emblem is the window's icon, sharp at a title bar's and a task switcher's sizes.
            const QIcon icon = window.windowIcon();
            QVERIFY(!icon.isNull());
            for (const int size : {16, 32, 64}) {
                const QImage expected = emblemAt(size);
                // A blank picture would match a blank icon.
                QVERIFY(expected.pixelColor(size / 2, size / 2).alpha() == 255);
                // QImage comparison also needs equal formats, so the icon is converted first;
                // after that each pixel must match.
                QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
            }
        }
        scope.dispose();
    }

    void commandLineAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // out and err are fragments to be found in the stream. An empty one is stricter: that
        // stream must then stay empty.
        QTest::addColumn<QString>("err");
        QTest::addRow("version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("0.5.5+14")
                                 << QString();
        QTest::addRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("--api-base-url")
                              << QString();
        // Exit code 2 marks a refused command line, with the reason on the error stream and
        // nothing on standard output.
        QTest::addRow("plain http to a remote host")
            << QStringList{QStringLiteral("--api-base-url"), QStringLiteral("http://game.example/api")} << 2
            << QString() << QStringLiteral("https");
        QTest::addRow("unknown option") << QStringList{QStringLiteral("--fast")} << 2 << QString()
                                        << QStringLiteral("fast");
    }
    void commandLineAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runProgram(arguments);
        QCOMPARE(run.exitCode, exitCode);
        if (out.isEmpty()) {
            QVERIFY(run.out.isEmpty());
        } else {
            QVERIFY2(run.out.contains(out), qPrintable(run.out));
        }
        if (err.isEmpty()) {
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        } else {
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        }
    }
};

// Widgets need a full application object, so this test itself requires a platform plug-in, unlike
// the child it starts.
QTEST_MAIN(HostWindowTest)
#include "host_window_test.moc"
