/*
 * Checks the update endpoints, the version ordering and the command line parser of the dev server.
 * Tests that need HTTP build their own fixture, optionally changing its options through a
 * callback, and send requests to it, so no server state passes from one test or data row to the
 * next. Version ordering and argument parsing are called directly, without a server. Archives are
 * small files written into a temporary directory first, because the offer and the parser both take
 * a path to a file on disk.
 */
#include "devserver_fixture.h"

#include "dev_command_line.h"
#include "services/dev_update_service.h"

#include <QFile>
#include <QTest>

// The update check and archive download, and the command line that configures them.
class DevServerUpdateTest : public QObject {
    Q_OBJECT

    static std::string check(const std::string& platform, const std::string& version)
    {
        // Both values go into the query string as they are, so a caller must percent-encode
        // reserved characters itself. A plus sign is written %2B, because a bare one in a query is
        // commonly decoded as a space.
        return "/api/app/check-update?platform=" + platform + "&version=" + version;
    }

    // Returns the full path, or an empty string if the file could not be opened or was written
    // only in part. The QFile destructor closes the file on return, so its content is flushed
    // before a server or parser reads it.
    static QString writeFile(const QString& dir, const QString& name, const QByteArray& content)
    {
        QFile file(dir + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return {};
        }
        return file.fileName();
    }

private Q_SLOTS:
    void noUpdateUnlessOffered()
    {
        DevServerFixture fixture;
        // With no offer configured, the check still answers 200: the flags are false and the
        // download fields are null rather than absent. The version sent as 0.5.5%2B14 must come
        // back decoded as 0.5.5+14.
        const auto reply = fixture.get(check("windows", "0.5.5%2B14"));
        QCOMPARE(reply.status, 200);
        JSON_COMPARE(reply.body["update_available"], Json(false));
        JSON_COMPARE(reply.body["is_force"], Json(false));
        QCOMPARE(reply.body["current_version"].get<std::string>(), std::string("0.5.5+14"));
        QVERIFY(reply.body["download_url"].is_null());
        QVERIFY(reply.body["file_size"].is_null());
    }

    void missingParametersAreRefused()
    {
        DevServerFixture fixture;
        // Platform and version are both required; leaving out either one gives 422 instead of a
        // reply based on a default.
        QCOMPARE(fixture.get("/api/app/check-update?platform=windows").status, 422);
        QCOMPARE(fixture.get("/api/app/check-update?version=1.0").status, 422);
    }

    void offeredUpdate_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("available");
        // Each row is a client asking a server that offers 0.6.0 for windows. Only a lower version
        // on that same platform gets the update; an equal version does not.
        QTest::addRow("older build") << "windows"
                                     << "0.5.5%2B14" << true;
        QTest::addRow("older minor") << "windows"
                                     << "0.5.9" << true;
        QTest::addRow("same version") << "windows"
                                      << "0.6.0" << false;
        // Guards against comparing versions as text: "0.10.0" sorts before "0.6.0" as a string,
        // which would offer this client a downgrade. Compared by number, 10 is above 6 and nothing
        // is offered.
        QTest::addRow("newer version") << "windows"
                                       << "0.10.0" << false;
        QTest::addRow("other platform") << "linux"
                                        << "0.5.5" << false;
    }
    void offeredUpdate()
    {
        QFETCH(QString, platform);
        QFETCH(QString, version);
        QFETCH(bool, available);
        // Declared before the fixture so that it is destroyed after it: the archive stays on disk
        // for as long as the fixture exists.
        QTemporaryDir files;
        const QByteArray archive(100000, 'z');
        const QString path = writeFile(files.path(), "emberhall-0.6.0.zip", archive);
        QVERIFY(!path.isEmpty());
        DevServerFixture fixture([&](DevServerOptions& options) {
            // The values are the version, the release notes, the archive path, the force flag and
            // the platform. Force is true here, so the rows without an update can show that it is
            // not reported for them.
            options.update = DevUpdateOffer{"0.6.0", "Новые подземелья", path.toStdString(), true, "windows"};
        });
        const auto reply = fixture.get(check(platform.toStdString(), version.toStdString()));
        QCOMPARE(reply.status, 200);
        JSON_COMPARE(reply.body["update_available"], Json(available));
        // A forced offer must not leak to clients it does not apply to: is_force is false here
        // although the offer sets it. Returning early skips the checks on fields that only a real
        // offer fills.
        if (!available) {
            QVERIFY(reply.body["download_url"].is_null());
            JSON_COMPARE(reply.body["is_force"], Json(false));
            return;
        }
        QCOMPARE(reply.body["latest_version"].get<std::string>(), std::string("0.6.0"));
        JSON_COMPARE(reply.body["is_force"], Json(true));
        QCOMPARE(reply.body["release_notes"].get<std::string>(), std::string("Новые подземелья"));
        // Only the last part of the path is reported, not the directory the archive lies in.
        QCOMPARE(reply.body["file_name"].get<std::string>(), std::string("emberhall-0.6.0.zip"));
        QCOMPARE(reply.body["file_size"].get<std::int64_t>(), std::int64_t(archive.size()));
        const std::string url = reply.body["download_url"].get<std::string>();
        // The link has to be absolute and carry the port this fixture really listens on, so the
        // expected prefix is built from the fixture.
        const std::string prefix = "http://127.0.0.1:" + std::to_string(fixture.port()) + "/api";
        QCOMPARE(url.substr(0, prefix.size()), prefix);

        // The archive downloads without a token.
        auto http = fixture.client();
        // The client takes a path, not a full URL. Stepping back 4 characters from the end of the
        // prefix keeps its "/api", so the request starts there and the host and port are dropped.
        // The prefix comparison above makes this cut valid.
        const auto download = http->Get(url.substr(prefix.size() - 4).c_str());
        QVERIFY(download);
        QCOMPARE(download->status, 200);
        QCOMPARE(download->body.size(), std::size_t(archive.size()));
        QVERIFY(download->body == archive.toStdString());
    }

    void downloadServesOnlyTheArchiveAndItsSignature()
    {
        QTemporaryDir files;
        const QString path = writeFile(files.path(), "update.zip", "archive");
        // The signature is found by name: it sits beside the archive and adds .sig to the full
        // file name. Only the archive path goes into the offer.
        writeFile(files.path(), "update.zip.sig", "signature");
        writeFile(files.path(), "secret.txt", "secret");
        DevServerFixture fixture([&](DevServerOptions& options) {
            options.update = DevUpdateOffer{"9.0", "", path.toStdString(), false, "windows"};
        });
        auto http = fixture.client();
        auto result = http->Get("/api/app/updates/update.zip.sig");
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->body, std::string("signature"));
        // secret.txt lies in the same directory as the archive, so being there is not enough to be
        // served. The other names try an encoded slash, an extra suffix on the archive name and an
        // encoded parent directory; each must give 404.
        for (const char* name : {"secret.txt", "..%2Fsecret.txt", "update.zip.bak", "%2E%2E"}) {
            result = http->Get((std::string("/api/app/updates/") + name).c_str());
            QVERIFY(result);
            QCOMPARE(result->status, 404);
        }
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // The number after the plus sign takes part in the ordering: with 0.5.5 equal on both
        // sides, 15 against 14 decides.
        QTest::addRow("build number") << "0.5.5+15"
                                      << "0.5.5+14" << true;
        QTest::addRow("numeric, not text order") << "0.10.0"
                                                 << "0.9.9" << true;
        // 1.0 is read as 1.0.0, so the two are equal, and equal does not count as newer.
        QTest::addRow("missing parts are zero") << "1.0"
                                                << "1.0.0" << false;
        QTest::addRow("older") << "0.5.4"
                               << "0.5.5+14" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(DevUpdateService::isNewer(candidate.toStdString(), current.toStdString()), newer);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // An empty error column means parsing must succeed. Other rows hold a fragment that must
        // occur in the message, so the rest of the wording can change freely.
        QTest::addRow("defaults") << QStringList{} << "";
        QTest::addRow("port and data") << QStringList{"--port", "9000", "--data=/tmp/x"} << "";
        // 70000 is above 65535, the highest TCP port.
        QTest::addRow("port out of range") << QStringList{"--port", "70000"} << "--port expects";
        QTest::addRow("port missing its value") << QStringList{"--port"} << "needs a value";
        QTest::addRow("unknown option") << QStringList{"--verbose"} << "unknown option";
        QTest::addRow("demo account") << QStringList{"--demo-account", "a@b.cd:password1:Аня"} << "";
        QTest::addRow("demo account short password") << QStringList{"--demo-account", "a@b.cd:short"} << "8 characters";
        // The update options depend on each other: a version needs an archive, and notes need a
        // version.
        QTest::addRow("update without archive") << QStringList{"--update-version", "1.0"} << "--update-archive";
        QTest::addRow("update notes alone") << QStringList{"--update-notes", "x"} << "need --update-version";
        QTest::addRow("missing archive file")
            << QStringList{"--update-version", "1.0", "--update-archive", "/no/such/file.zip"} << "not found";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        std::vector<std::string> args;
        for (const auto& argument : arguments) {
            args.push_back(argument.toStdString());
        }
        const auto result = DevCommandLine::parse(args);
        if (error.isEmpty()) {
            QVERIFY2(result.error.empty(), result.error.c_str());
        } else {
            QVERIFY2(result.error.find(error.toStdString()) != std::string::npos, result.error.c_str());
        }
    }

    void commandLineValues()
    {
        QTemporaryDir files;
        const QString archive = writeFile(files.path(), "emberhall.zip", "zip");
        // Mixes the --port=0 form with values given as separate arguments, and repeats
        // --demo-account to collect several accounts.
        auto result = DevCommandLine::parse({"--port=0", "--data", "/tmp/dev", "--demo-account", "A@B.cd:password1",
                                             "--demo-account", "c@d.ef:password2:Вика", "--update-version", "2.0",
                                             "--update-archive", archive.toStdString(), "--update-force"});
        QVERIFY2(result.error.empty(), result.error.c_str());
        QCOMPARE(result.options.port, 0);
        QCOMPARE(result.options.dataDir.string(), std::string("/tmp/dev"));
        // Two accounts in total means the given ones replace the built-in pair instead of being
        // added to it.
        QCOMPARE(result.options.demoAccounts.size(), std::size_t(2));
        QCOMPARE(result.options.demoAccounts[0].email, std::string("a@b.cd"));
        QCOMPARE(result.options.demoAccounts[0].name, std::string("a"));
        QCOMPARE(result.options.demoAccounts[1].name, std::string("Вика"));
        QVERIFY(result.options.update.has_value());
        QCOMPARE(result.options.update->version, std::string("2.0"));
        QVERIFY(result.options.update->force);
        // No platform was passed, so this is the default.
        QCOMPARE(result.options.update->platform, std::string("windows"));

        result = DevCommandLine::parse({});
        QCOMPARE(result.options.port, 8787);
        QCOMPARE(result.options.demoAccounts.size(), std::size_t(2));
        QCOMPARE(result.options.demoAccounts[0].email, std::string("demo@emberhall.local"));
        QVERIFY(!result.options.update.has_value());
        QVERIFY(DevCommandLine::parse({"--no-demo"}).options.demoAccounts.empty());

        // This file is created before parsing, so the refusal is about the ampersand in its name
        // and not about a missing archive.
        const QString unsafe = writeFile(files.path(), "a&b.zip", "zip");
        result = DevCommandLine::parse({"--update-version", "2.0", "--update-archive", unsafe.toStdString()});
        QVERIFY(!result.error.empty());
    }
};

QTEST_GUILESS_MAIN(DevServerUpdateTest)
#include "devserver_update_test.moc"
