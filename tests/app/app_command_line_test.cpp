/*
 * Checks how a list of program arguments, together with a set of default settings, turns into an
 * action, an exit code, an output text and a final configuration. A table of argument lists runs
 * through one shared test body, and separate tests look at the wording of a refusal, the version
 * text and the help text. The parser gets its defaults as a parameter, so the tests pass in fixed
 * values, or a broken one, and need no window.
 */
#include "app/app_command_line.h"

#include <QTest>

// The macro makes the enum usable as a test table column and has to stand outside a namespace.
Q_DECLARE_METATYPE(AppCommandLine::Action)

namespace {
AppConfig defaults()
{
    return AppConfig{QStringLiteral("http://127.0.0.1:8787/api"), QStringLiteral("/data/emberhall.sqlite"),
                     QStringLiteral("/config/emberhall.ini"), QString()};
}
} // namespace

class AppCommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        // The names must match the QFETCH calls in parse(), and each row must stream its values in
        // this order. QtTest stores a plain literal as a QString, so literals can fill the text
        // column.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<AppCommandLine::Action>("action");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<int>("exitCode");

        // Rows that name no URL expect this default, and so do the refused ones: a rejected URL
        // must not reach the resulting configuration.
        const QString local = QStringLiteral("http://127.0.0.1:8787/api");
        QTest::addRow("no arguments") << QStringList{} << AppCommandLine::Action::run << local << 0;
        QTest::addRow("base URL") << QStringList{"--api-base-url", "https://game.example/api"}
                                  << AppCommandLine::Action::run << "https://game.example/api" << 0;
        QTest::addRow("base URL with =") << QStringList{"--api-base-url=http://localhost:9000/api"}
                                         << AppCommandLine::Action::run << "http://localhost:9000/api" << 0;
        QTest::addRow("version") << QStringList{"--version"} << AppCommandLine::Action::showVersion << local << 0;
        QTest::addRow("help") << QStringList{"--help"} << AppCommandLine::Action::showHelp << local << 0;
        QTest::addRow("unknown option") << QStringList{"--fast"} << AppCommandLine::Action::fail << local << 2;
        QTest::addRow("base URL without value")
            << QStringList{"--api-base-url"} << AppCommandLine::Action::fail << local << 2;
        QTest::addRow("stray argument") << QStringList{"extra"} << AppCommandLine::Action::fail << local << 2;
        QTest::addRow("trailing slash dropped") << QStringList{"--api-base-url", "https://game.example/api/"}
                                                << AppCommandLine::Action::run << "https://game.example/api" << 0;
        // Plain http passes for localhost in the row further up, but the same scheme with
        // game.example ends in fail and exit code 2.
        QTest::addRow("plain http to a remote host")
            << QStringList{"--api-base-url", "http://game.example/api"} << AppCommandLine::Action::fail << local << 2;
        QTest::addRow("not ending in /api")
            << QStringList{"--api-base-url", "https://game.example/v2"} << AppCommandLine::Action::fail << local << 2;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(AppCommandLine::Action, action);
        QFETCH(QString, baseUrl);
        QFETCH(int, exitCode);
        // The first element stands for the program path, as in QCoreApplication::arguments(), so
        // the row's own arguments start at index 1.
        const AppCommandLine result =
            AppCommandLine::parse(QStringList{QStringLiteral("/opt/emberhall/emberhall")} + arguments, defaults());
        QCOMPARE(result.action, action);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.config.apiBaseUrl, baseUrl);
        // Settings the command line does not name keep their defaults.
        QCOMPARE(result.config.databasePath, QStringLiteral("/data/emberhall.sqlite"));
        QCOMPARE(result.config.preferencesPath, QStringLiteral("/config/emberhall.ini"));
        if (action == AppCommandLine::Action::fail) {
            QVERIFY(!result.output.isEmpty());
            QVERIFY(result.output.endsWith(QLatin1Char('\n')));
        }
    }

    void aRefusedBaseUrlSaysWhy()
    {
        const AppCommandLine result = AppCommandLine::parse(
            {QStringLiteral("emberhall"), QStringLiteral("--api-base-url=http://game.example/api")}, defaults());
        // The message has to name the option at fault. On a mismatch QVERIFY2 prints the real
        // output.
        QVERIFY2(result.output.startsWith(QStringLiteral("Invalid argument (--api-base-url): ")),
                 qPrintable(result.output));
        QVERIFY(result.output.contains(QStringLiteral("https://")));
    }

    void aBadDefaultIsRefusedToo()
    {
        AppConfig broken = defaults();
        // The host is local and the path ends in /api, so the scheme alone is the reason for the
        // refusal. No argument is given, which shows that the defaults pass through the same
        // check.
        broken.apiBaseUrl = QStringLiteral("ftp://127.0.0.1/api");
        const AppCommandLine result = AppCommandLine::parse({QStringLiteral("emberhall")}, broken);
        QCOMPARE(result.action, AppCommandLine::Action::fail);
        QCOMPARE(result.exitCode, AppCommandLine::usageErrorCode);
    }

    void versionPrintsTheBuildsVersionText()
    {
        const AppCommandLine result =
            AppCommandLine::parse({QStringLiteral("emberhall"), QStringLiteral("-v")}, defaults());
        // Checked first, because with an empty version text an output of just a newline would
        // satisfy the comparison below.
        QVERIFY(!AppCommandLine::versionText().isEmpty());
        QCOMPARE(result.output, AppCommandLine::versionText() + u'\n');
    }

    void helpNamesEveryOption()
    {
        // The table covers the long form --help; this call goes through the short one.
        const AppCommandLine result =
            AppCommandLine::parse({QStringLiteral("emberhall"), QStringLiteral("-h")}, defaults());
        QVERIFY(result.output.contains(QStringLiteral("--api-base-url <url>")));
        QVERIFY(result.output.contains(QStringLiteral("--version")));
        QVERIFY(result.output.contains(QStringLiteral("--help")));
    }
};

QTEST_GUILESS_MAIN(AppCommandLineTest)
#include "app_command_line_test.moc"
