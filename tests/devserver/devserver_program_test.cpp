#include "devserver_fixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The built emberhall-devserver program itself, as scripts/run starts it: it announces its port,
// answers, and stops cleanly on SIGTERM. The demo passwords appear only in the start lines.
class DevServerProgramTest : public QObject {
    Q_OBJECT

    // Reads standard output until a line matches `pattern` or the time-out passes; returns the match.
    static QRegularExpressionMatch waitForLine(QProcess& process, QByteArray& output, const QRegularExpression& pattern,
                                               int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        QRegularExpressionMatch match;
        while (!deadline.hasExpired()) {
            match = pattern.match(QString::fromUtf8(output));
            if (match.hasMatch() || process.state() == QProcess::NotRunning) {
                break;
            }
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        return match;
    }

private Q_SLOTS:
    void servesAndStopsOnSigterm()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QProcess server;
        server.setProgram(QStringLiteral(EMBERHALL_DEVSERVER_PROGRAM));
        server.setArguments({QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QStringLiteral("0")});
        server.start();
        QVERIFY2(server.waitForStarted(5000), qPrintable(server.errorString()));

        QByteArray output;
        // The first start seeds the demo accounts, hashing their passwords at full strength.
        const QRegularExpressionMatch listening =
            waitForLine(server, output,
                        QRegularExpression(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)/api$"),
                                           QRegularExpression::MultilineOption),
                        30000);
        QVERIFY2(listening.hasMatch(), output.constData());
        const int port = listening.captured(1).toInt();
        QVERIFY(port > 0);

        // A client that keeps its connection open, as the program does, must not hold up the stop.
        httplib::Client http("127.0.0.1", port);
        http.set_keep_alive(true);
        http.set_read_timeout(20);
        const Json credentials{
            {"email", "demo@emberhall.local"}, {"password", "demo12345"}, {"device_name", "emberhall-desktop-windows"}};
        const auto login = http.Post("/api/auth/login", credentials.dump(), "application/json");
        QVERIFY(login);
        QCOMPARE(login->status, 200);
        const std::string token = Json::parse(login->body).value("token", std::string());
        QVERIFY(!token.empty());

        QElapsedTimer stopping;
        stopping.start();
        server.terminate(); // SIGTERM
        QVERIFY(server.waitForFinished(10000));
        // The idle connection is dropped within about a second instead of the library's default 5 s.
        QVERIFY2(stopping.elapsed() < 4000, qPrintable(QStringLiteral("stopped after %1 ms").arg(stopping.elapsed())));
        output += server.readAllStandardOutput();
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);

        const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.last(), QStringLiteral("emberhall-devserver stopped"));
        // Both demo accounts are announced with their (public) passwords at start.
        QVERIFY(lines.contains(QStringLiteral("demo account: demo@emberhall.local / demo12345 (Демо Игрок) - created "
                                              "with 5 characters")));
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("demo account: master@emberhall.local / master12345 "));
        }));
        // One line per request: time, method, path, status, duration; never the body or the token.
        const QRegularExpression requestLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\S+ (\\S+) (\\S+) (\\d+) \\S+$"));
        QStringList requests;
        for (const QString& line : lines) {
            if (requestLine.match(line).hasMatch()) {
                requests.append(line);
            }
            QVERIFY2(!line.contains(QString::fromStdString(token)), qPrintable(line));
        }
        QCOMPARE(requests.size(), 1);
        QVERIFY2(requests.front().contains(QStringLiteral(" POST /api/auth/login 200 ")), qPrintable(requests.front()));
        QVERIFY(!requests.front().contains(QStringLiteral("demo12345")));
    }
};

QTEST_GUILESS_MAIN(DevServerProgramTest)
#include "devserver_program_test.moc"
