/*
 * Checks how a failed request becomes text for the user through extractErrorMessage, and whether
 * it counts as a network failure through isNetworkFailure. The message table sends POSTs through
 * an ApiClient to a FakeBackend, both renewed by init(), and failureOf() turns what was thrown
 * into a pointer that can be handed on. The refused-connection test builds its own client, while
 * the remaining tests make their exceptions by hand and send nothing. The expected order of choice
 * is the first errors entry, then message, then the failure's own description, then the caller's
 * fallback.
 */
#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/errors/app_exception.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTest>

#include <memory>
#include <stdexcept>

// QTest columns and QFETCH carry values by meta-type, so the enum must be declared before
// networkFailureKinds_data() uses it as a column type.
Q_DECLARE_METATYPE(HttpFailureKind)

namespace {

const QString Fallback = QStringLiteral("Не удалось выполнить запрос.");

// Runs the task to its end and hands back what it threw. Success gives a null pointer, so callers
// check the result with QVERIFY before using it.
std::exception_ptr failureOf(QCoro::Task<HttpAnswer> task)
{
    try {
        testsupport::await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

class ApiErrorsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_client;

private Q_SLOTS:
    void init()
    {
        // The backend comes first because the client is built from its base URL.
        m_backend = std::make_unique<FakeBackend>();
        m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), nullptr);
    }
    void cleanup()
    {
        // Reverse of init(): the client goes while the server it talks to still exists.
        m_client.reset();
        m_backend.reset();
    }

    void messageFromAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString json = QStringLiteral("application/json");
        QTest::addRow("first errors text wins over message")
            << 422 << json
            << QByteArray(
                   R"({"message":"The given data was invalid.","errors":{"email":["The email has already been taken."],"name":["Too short."]}})")
            << "The email has already been taken.";
        // zeta stands first in the body, so its z is expected; parsing into a map sorted by key
        // would put alpha first and yield a.
        QTest::addRow("errors in body order, not alphabetical")
            << 422 << json << QByteArray(R"({"errors":{"zeta":["z"],"alpha":["a"]}})") << "z";
        // Just the first field counts: email has an empty list, so the choice moves on to message,
        // and the n under name is not tried.
        QTest::addRow("first errors list empty falls to message")
            << 422 << json << QByteArray(R"({"message":"Bad.","errors":{"email":[],"name":["n"]}})") << "Bad.";
        QTest::addRow("first errors value not a list falls to message")
            << 422 << json << QByteArray(R"({"message":"Bad.","errors":{"email":"plain"}})") << "Bad.";
        // The number 5 is turned into text rather than skipped in favour of the string x after it.
        QTest::addRow("non-text first error in text form")
            << 422 << json << QByteArray(R"({"errors":{"count":[5,"x"]}})") << "5";
        QTest::addRow("empty errors object falls to message")
            << 422 << json << QByteArray(R"({"message":"Bad.","errors":{}})") << "Bad.";
        QTest::addRow("errors as a list falls to message")
            << 422 << json << QByteArray(R"({"message":"Bad.","errors":["x"]})") << "Bad.";
        QTest::addRow("message alone") << 401 << json << QByteArray(R"({"message":"Unauthenticated."})")
                                       << "Unauthenticated.";
        // An empty message counts as none. The next choice is the failure's description, here with
        // status 422 in it, and not Fallback.
        QTest::addRow("empty message gives the description")
            << 422 << json << QByteArray(R"({"message":""})") << "The server answered with status 422.";
        QTest::addRow("message not text gives the description")
            << 400 << json << QByteArray(R"({"message":42})") << "The server answered with status 400.";
        QTest::addRow("500 without json gives the description")
            << 500 << "text/html" << QByteArray("<h1>Server Error</h1>") << "The server answered with status 500.";
        // The body is valid JSON but its root is a list, so the string inside it must not be taken
        // for a message key.
        QTest::addRow("json list body gives the description")
            << 500 << json << QByteArray(R"(["message"])") << "The server answered with status 500.";
        QTest::addRow("empty body gives the description")
            << 503 << json << QByteArray() << "The server answered with status 503.";
    }
    void messageFromAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_backend->on("POST", "/auth/register", FakeResponse::text(body, status, contentType));
        const std::exception_ptr failure = failureOf(m_client->post("/auth/register", Json{{"email", "a@b.c"}}));
        QVERIFY(failure);
        QCOMPARE(extractErrorMessage(failure, Fallback), expected);
    }

    void messageWithoutAnAnswer()
    {
        int closedPort = 0;
        {
            // The inner scope destroys this backend before the request is sent, which leaves a
            // port number where nothing should be listening any more.
            FakeBackend gone;
            closedPort = gone.port();
        }
        ApiClient refused(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort)), nullptr);
        const std::exception_ptr failure = failureOf(refused.post("/auth/login", Json::object()));
        QVERIFY(failure);
        // The client's own description (Qt's "Connection refused").
        const QString message = extractErrorMessage(failure, Fallback);
        QVERIFY(!message.isEmpty());
        QVERIFY(message != Fallback);
        // An exception_ptr gives no direct access to its object, so it is rethrown to reach
        // description().
        try {
            std::rethrow_exception(failure);
        } catch (const HttpFailure& http) {
            QCOMPARE(message, http.description());
        }
    }

    void fallbackForOtherFailures()
    {
        QCOMPARE(extractErrorMessage(std::make_exception_ptr(GeneralFailure("parse")), Fallback), Fallback);
        QCOMPARE(extractErrorMessage(std::make_exception_ptr(std::runtime_error("x")), Fallback), Fallback);
        QCOMPARE(extractErrorMessage(std::make_exception_ptr(42), Fallback), Fallback);
        QCOMPARE(extractErrorMessage(std::exception_ptr(), Fallback), Fallback);
        // With no answer and an empty description there is nothing to show, so even an HttpFailure
        // ends at the fallback.
        const HttpFailure silent({"GET", "/x", std::nullopt}, HttpFailureKind::Unknown, std::nullopt, QString());
        QCOMPARE(extractErrorMessage(silent, Fallback), Fallback);
        // The answer's JSON has neither errors nor message and the description is empty, so the
        // fallback is left. In the 400 row of the message table a description exists and is shown
        // instead.
        const HttpFailure withAnswer({"GET", "/x", std::nullopt}, HttpFailureKind::BadResponse,
                                     HttpAnswer{418, Json{{"other", 1}}}, QString());
        QCOMPARE(extractErrorMessage(withAnswer, Fallback), Fallback);
    }

    void networkFailureKinds_data()
    {
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::addColumn<bool>("network");
        QTest::addRow("connection error") << HttpFailureKind::ConnectionError << true;
        QTest::addRow("connection time-out") << HttpFailureKind::ConnectionTimeout << true;
        QTest::addRow("send time-out") << HttpFailureKind::SendTimeout << true;
        QTest::addRow("receive time-out") << HttpFailureKind::ReceiveTimeout << true;
        // A transport error that fits no other kind still counts as a network failure, unlike an
        // answered request, a cancelled call or a rejected certificate.
        QTest::addRow("unclassified transport") << HttpFailureKind::Unknown << true;
        QTest::addRow("bad answer status") << HttpFailureKind::BadResponse << false;
        QTest::addRow("cancelled") << HttpFailureKind::Cancelled << false;
        QTest::addRow("bad certificate") << HttpFailureKind::BadCertificate << false;
    }
    void networkFailureKinds()
    {
        QFETCH(HttpFailureKind, kind);
        QFETCH(bool, network);
        const HttpFailure failure({"GET", "/characters", std::nullopt}, kind, std::nullopt, QStringLiteral("x"));
        // The failure itself and a pointer to it must give the same verdict.
        QCOMPARE(isNetworkFailure(failure), network);
        QCOMPARE(isNetworkFailure(std::make_exception_ptr(failure)), network);
    }

    void otherFailuresAreNeverNetworkFailures()
    {
        // The type decides, not the text. The thrown int and the null pointer further down must
        // also give a plain false.
        QVERIFY(!isNetworkFailure(std::make_exception_ptr(GeneralFailure("signed out"))));
        QVERIFY(!isNetworkFailure(std::make_exception_ptr(StateFailure("signed out"))));
        QVERIFY(!isNetworkFailure(std::make_exception_ptr(JsonTypeError("name"))));
        QVERIFY(!isNetworkFailure(std::make_exception_ptr(std::runtime_error("x"))));
        QVERIFY(!isNetworkFailure(std::make_exception_ptr(7)));
        QVERIFY(!isNetworkFailure(std::exception_ptr()));
    }
};

// Runs on a QCoreApplication without a GUI, which gives the requests their event loop. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ApiErrorsTest)
#include "api_errors_test.moc"
