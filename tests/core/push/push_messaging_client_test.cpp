/*
 * Checks how a push messaging client starts up: which option sets it accepts, which status it ends
 * in and what a refusal leaves behind. Options go to initializeApp(), which returns a coroutine
 * task; a refusal comes out as a StateFailure when that task is awaited. A client that refused its
 * first options can still be initialised with good ones, while a client that is ready keeps its
 * options when different ones are offered.
 */
#include "core/errors/app_exception.h"
#include "core/push/push_messaging_client.h"
#include "support/await_task.h"

#include <QTest>

#include <functional>

namespace {

// A well-formed set for an invented project.
PushMessagingOptions validOptions()
{
    PushMessagingOptions options;
    // Exactly the length the checks ask for, so chopping off one character is enough to make the
    // set faulty.
    options.apiKey = QStringLiteral("K").repeated(39);
    // The part before the first colon repeats the sender id below, and there must be three parts.
    // A change to either value has to keep the two in step.
    options.appId = QStringLiteral("123456789012:desktop:0a1b2c3d4e5f");
    options.messagingSenderId = QStringLiteral("123456789012");
    options.projectId = QStringLiteral("emberhall-test");
    options.authDomain = QStringLiteral("emberhall-test.example.com");
    options.storageBucket = QStringLiteral("emberhall-test.storage.example.com");
    options.measurementId = QStringLiteral("G-TEST1234");
    return options;
}

using Change = std::function<void(PushMessagingOptions&)>;

} // namespace

class PushMessagingClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wellFormedOptionsMakeTheClientReady()
    {
        PushMessagingClient client;
        QCOMPARE(client.status(), PushMessagingClient::Status::NotInitialized);
        QCoro::Task<> init = client.initializeApp(validOptions());
        // Nothing to wait for on the desktop: ready at once.
        QVERIFY(init.isReady());
        // Awaited although it is already finished, so that an exception held by the task would
        // surface here.
        testsupport::await(std::move(init));
        QCOMPARE(client.status(), PushMessagingClient::Status::Ready);
        QCOMPARE(client.options(), std::optional<PushMessagingOptions>(validOptions()));
    }

    void noOptionsLeavePushMessagingOff()
    {
        PushMessagingClient client;
        testsupport::await(client.initializeApp(PushMessagingOptions{}));
        // Being initialised is not the same as being ready: without options the client counts as
        // initialised, but its status is Unconfigured.
        QVERIFY(client.isInitialized());
        QCOMPARE(client.status(), PushMessagingClient::Status::Unconfigured);
    }

    void builtInOptionsAreUsable()
    {
        // Whatever this build was configured with either is left unset or must be usable: the entry
        // awaits this at every start.
        const PushMessagingOptions builtIn = PushMessagingOptions::builtIn();
        QVERIFY2(builtIn.isUnset() || builtIn.problems().isEmpty(), qPrintable(builtIn.problems().join("; ")));
        PushMessagingClient client;
        testsupport::await(client.initializeApp());
        // Only this much holds for every build. Whether the status is Ready or Unconfigured
        // depends on the options built in.
        QVERIFY(client.isInitialized());
    }

    void faultyOptionsAreRefused_data()
    {
        // Each row carries a function that damages a valid set, together with the exact text of
        // the problem it must cause.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("fault");
        QTest::addRow("short api key") << Change([](auto& o) { o.apiKey.chop(1); })
                                       << "api key must have 39 characters";
        QTest::addRow("missing api key") << Change([](auto& o) { o.apiKey.clear(); }) << "api key is missing";
        QTest::addRow("sender id not digits") << Change([](auto& o) {
            // Still twelve characters long, so only the digits rule is broken. The application id
            // changes along with it, as it would otherwise no longer begin with the sender id and
            // add a second problem.
            o.messagingSenderId = QStringLiteral("12345678901x");
            o.appId = QStringLiteral("12345678901x:desktop:0a1b");
        }) << "messaging sender id must be 12 digits";
        QTest::addRow("app id of another project")
            << Change([](auto& o) { o.appId = QStringLiteral("999999999999:desktop:0a1b"); })
            << "application id must begin with the messaging sender id";
        QTest::addRow("app id in two parts")
            << Change([](auto& o) { o.appId = QStringLiteral("123456789012:desktop"); })
            << "application id must be three parts separated by ':'";
        // A project id made up of spaces counts as missing, just like an empty one.
        QTest::addRow("blank project id")
            << Change([](auto& o) { o.projectId = QStringLiteral("  "); }) << "project id is missing";
        QTest::addRow("missing measurement id")
            << Change([](auto& o) { o.measurementId.clear(); }) << "measurement id is missing";
    }
    void faultyOptionsAreRefused()
    {
        QFETCH(Change, change);
        QFETCH(QString, fault);
        PushMessagingOptions options = validOptions();
        change(options);
        // The fault must be among the problems but need not be the only one.
        QVERIFY(options.problems().contains(fault));

        PushMessagingClient client;
        try {
            testsupport::await(client.initializeApp(options));
            QFAIL("faulty options were accepted");
        } catch (const StateFailure& failure) {
            QVERIFY2(failure.message().contains(fault), qPrintable(failure.message()));
        }
        QVERIFY(!client.isInitialized());
        // A later, correct initialisation still works.
        testsupport::await(client.initializeApp(validOptions()));
        QCOMPARE(client.status(), PushMessagingClient::Status::Ready);
    }

    void secondInitialisation()
    {
        PushMessagingClient client;
        testsupport::await(client.initializeApp(validOptions()));
        // Repeating the same options is accepted quietly; only different ones, as below, are
        // refused.
        testsupport::await(client.initializeApp(validOptions()));
        QCOMPARE(client.status(), PushMessagingClient::Status::Ready);

        PushMessagingOptions other = validOptions();
        other.projectId = QStringLiteral("someone-else");
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(client.initializeApp(other)));
        // The refused set must not have replaced any of the first one.
        QCOMPARE(client.options()->projectId, QStringLiteral("emberhall-test"));
    }
};

QTEST_GUILESS_MAIN(PushMessagingClientTest)
#include "push_messaging_client_test.moc"
