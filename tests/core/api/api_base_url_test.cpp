#include "core/api/api_base_url.h"
#include "core/errors/app_exception.h"

#include <QTest>

class ApiBaseUrlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addRow("build default") << "http://127.0.0.1:8787/api"
                                       << "http://127.0.0.1:8787/api"
                                       << "127.0.0.1";
        QTest::addRow("https service") << "https://emberhall.example.org/api"
                                       << "https://emberhall.example.org/api"
                                       << "emberhall.example.org";
        QTest::addRow("https with port and deeper path") << "https://example.org:8443/v2/api"
                                                         << "https://example.org:8443/v2/api"
                                                         << "example.org";
        QTest::addRow("trailing slash dropped") << "https://example.org/api/"
                                                << "https://example.org/api"
                                                << "example.org";
        QTest::addRow("blanks trimmed, scheme lower case") << "  HTTPS://Example.org/api "
                                                           << "https://example.org/api"
                                                           << "example.org";
        QTest::addRow("http on localhost") << "http://localhost:8787/api"
                                           << "http://localhost:8787/api"
                                           << "localhost";
        QTest::addRow("http on 127.x loopback") << "http://127.0.0.2/api"
                                                << "http://127.0.0.2/api"
                                                << "127.0.0.2";
        QTest::addRow("http on ::1") << "http://[::1]:8787/api"
                                     << "http://[::1]:8787/api"
                                     << "::1";
        QTest::addRow("https on loopback") << "https://127.0.0.1/api"
                                           << "https://127.0.0.1/api"
                                           << "127.0.0.1";
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, host);
        const QUrl parsed = ApiBaseUrl::parse(text);
        QCOMPARE(parsed.toString(), url);
        QCOMPARE(ApiBaseUrl::hostText(parsed), host);
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::addRow("empty") << "  "
                               << "empty";
        QTest::addRow("plain http to a remote host") << "http://example.org/api"
                                                     << "https://";
        QTest::addRow("plain http to a private address") << "http://192.168.1.10:8787/api"
                                                         << "https://";
        QTest::addRow("http to a host named like loopback") << "http://127.0.0.1.example.org/api"
                                                            << "https://";
        QTest::addRow("not ending in /api") << "https://example.org/v1"
                                            << "/api";
        QTest::addRow("api only as a prefix") << "https://example.org/apiary"
                                              << "/api";
        QTest::addRow("no path") << "https://example.org"
                                 << "/api";
        QTest::addRow("other scheme") << "ftp://example.org/api"
                                      << "https://";
        QTest::addRow("relative") << "/api"
                                  << "https://";
        QTest::addRow("credentials") << "https://user:secret@example.org/api"
                                     << "user name";
        QTest::addRow("query") << "https://example.org/api?debug=1"
                               << "query";
        QTest::addRow("fragment") << "https://example.org/api#x"
                                  << "fragment";
        QTest::addRow("garbage") << "https://exa mple.org/api"
                                 << "valid";
    }
    void rejected()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        try {
            (void)ApiBaseUrl::parse(text);
            QFAIL("the value must be rejected");
        } catch (const ArgumentFailure& failure) {
            QCOMPARE(failure.argumentName(), QStringLiteral("--api-base-url"));
            QVERIFY2(failure.message().contains(reason), qPrintable(failure.message()));
            // The message goes to standard error: a password in the value is not repeated there.
            if (text.contains(QStringLiteral("secret"))) {
                QVERIFY2(!failure.message().contains(QStringLiteral("secret")), qPrintable(failure.message()));
            }
        }
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::addRow("no option gives the default") << QStringList{"emberhall"} << EMBERHALL_DEFAULT_API_BASE_URL;
        QTest::addRow("option with =") << QStringList{"emberhall", "--api-base-url=https://example.org/api"}
                                       << "https://example.org/api";
        QTest::addRow("option and value")
            << QStringList{"emberhall", "--verbose", "--api-base-url", "https://e.org/api"} << "https://e.org/api";
        QTest::addRow("last one wins") << QStringList{"emberhall", "--api-base-url=https://a.org/api",
                                                      "--api-base-url=https://b.org/api"}
                                       << "https://b.org/api";
        QTest::addRow("program path is not an option")
            << QStringList{"--api-base-url=https://x.org/api"} << EMBERHALL_DEFAULT_API_BASE_URL;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        QCOMPARE(ApiBaseUrl::fromArguments(arguments).toString(), url);
    }

    void badCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("option without value") << QStringList{"emberhall", "--api-base-url"};
        QTest::addRow("empty value") << QStringList{"emberhall", "--api-base-url="};
        QTest::addRow("insecure value") << QStringList{"emberhall", "--api-base-url=http://example.org/api"};
    }
    void badCommandLine()
    {
        QFETCH(QStringList, arguments);
        QVERIFY_THROWS_EXCEPTION(ArgumentFailure, (void)ApiBaseUrl::fromArguments(arguments));
    }
};

QTEST_GUILESS_MAIN(ApiBaseUrlTest)
#include "api_base_url_test.moc"
