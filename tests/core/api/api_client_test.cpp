#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/logging/app_log_controller.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/unresponsive_listener.h"

#include <httplib.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The failure a request ended with, or nothing when it succeeded or failed otherwise.
std::optional<HttpFailure> failureOf(QCoro::Task<HttpAnswer> task,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    try {
        testsupport::await(std::move(task), timeout);
    } catch (const HttpFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

QString dump(const Json& value)
{
    return QString::fromStdString(value.dump());
}

Json orderedSample()
{
    Json body = Json::object();
    body["zeta"] = 1;
    body["alpha"] = Json{{"y", 2}, {"b", Json::array({3, "x"})}};
    return body;
}

} // namespace

class ApiClientTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;

    ApiClient& client(ApiClientTimeouts timeouts = {})
    {
        if (!m_client) {
            m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get(), timeouts);
        }
        return *m_client;
    }
    QStringList httpLines() { return testsupport::logMessages(*m_log, std::nullopt, QStringLiteral("http.")); }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_log = std::make_unique<AppLogController>();
    }
    void cleanup()
    {
        m_client.reset();
        m_backend.reset();
        m_log.reset();
    }

    void everyVerbSendsAndDecodesOrderedJson_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withBody");
        QTest::addRow("GET") << "GET" << false;
        QTest::addRow("POST with body") << "POST" << true;
        QTest::addRow("POST without body") << "POST" << false;
        QTest::addRow("PUT") << "PUT" << true;
        QTest::addRow("PATCH") << "PATCH" << true;
        QTest::addRow("DELETE") << "DELETE" << false;
        QTest::addRow("DELETE with body") << "DELETE" << true;
    }
    void everyVerbSendsAndDecodesOrderedJson()
    {
        QFETCH(QString, method);
        QFETCH(bool, withBody);
        m_backend->on(method, "/things", FakeResponse::json(orderedSample(), 201));
        const std::optional<Json> body = withBody ? std::optional<Json>(orderedSample()) : std::nullopt;

        QCoro::Task<HttpAnswer> task = [&]() {
            if (method == "GET") {
                return client().get("/things");
            }
            if (method == "POST") {
                return client().post("/things", body);
            }
            if (method == "PUT") {
                return client().put("/things", body);
            }
            if (method == "PATCH") {
                return client().patch("/things", body);
            }
            return client().deleteResource("/things", body);
        }();
        const HttpAnswer answer = testsupport::await(std::move(task));
        QCOMPARE(answer.status, 201);
        QCOMPARE(QString::fromStdString(answer.body.dump()), QString::fromStdString(orderedSample().dump()));
        QCOMPARE(answer.body.begin().key(), std::string("zeta"));

        const auto requests = m_backend->requestsTo(method, "/things");
        QCOMPARE(requests.size(), 1);
        const RecordedRequest& recorded = requests.first();
        QCOMPARE(recorded.fullPath, QStringLiteral("/api/things"));
        QCOMPARE(recorded.header("Accept"), QStringLiteral("application/json"));
        if (withBody) {
            QCOMPARE(recorded.body, QByteArray(R"({"zeta":1,"alpha":{"y":2,"b":[3,"x"]}})"));
        } else {
            QVERIFY(recorded.body.isEmpty());
        }
        // Methods that normally carry a body always declare it as JSON, even an empty one.
        const bool declaresJson = withBody || method == "POST" || method == "PUT" || method == "PATCH";
        QCOMPARE(recorded.header("Content-Type"), declaresJson ? QStringLiteral("application/json") : QString());
        QCOMPARE(client().inFlightCount(), 0);
    }

    void queryItemsAndHeadersAreSent()
    {
        m_backend->on("GET", "/search", FakeResponse::json(Json::array()));
        RequestOptions options;
        options.addQueryItem("q", "a+b&c=d é#x").addQueryItem("page", "2");
        options.setHeader("Authorization", "Bearer first").setHeader("authorization", "Bearer second");
        options.setHeader("X-Client", "emberhall");
        QCOMPARE(options.header("AUTHORIZATION"), QByteArray("Bearer second"));
        testsupport::await(client().get("/search", options));

        const RecordedRequest recorded = m_backend->requestsTo("GET", "/search").value(0);
        QCOMPARE(recorded.queryValue("q"), QStringLiteral("a+b&c=d é#x"));
        QCOMPARE(recorded.queryValue("page"), QStringLiteral("2"));
        QCOMPARE(recorded.header("Authorization"), QStringLiteral("Bearer second"));
        QCOMPARE(recorded.header("X-Client"), QStringLiteral("emberhall"));
        // The log shows the path as the repository gave it, without the query.
        QCOMPARE(httpLines().value(0), QStringLiteral("http.request GET /search"));
    }

    void pathSegmentsCannotLeaveTheirPlace()
    {
        QCOMPARE(ApiClient::pathSegment("42"), QStringLiteral("42"));
        QCOMPARE(ApiClient::pathSegment("a/b?c#d"), QStringLiteral("a%2Fb%3Fc%23d"));
        QCOMPARE(ApiClient::pathSegment(".."), QStringLiteral("%2E%2E"));
        QCOMPARE(ApiClient::pathSegment("v1.2"), QStringLiteral("v1.2"));

        m_backend->on("GET", "/characters/*", FakeResponse::json(Json::object()));
        testsupport::await(client().get("/characters/" + ApiClient::pathSegment("x?admin=1")));
        const RecordedRequest recorded = m_backend->requests().value(0);
        QCOMPARE(recorded.path, QStringLiteral("/characters/x?admin=1"));
        QVERIFY(recorded.query.isEmpty());
    }

    void resolveJoinsBaseAndPath()
    {
        const ApiClient withSlash(QUrl("https://example.org/api/"), nullptr);
        QCOMPARE(withSlash.resolve("/me", {}).toString(), QStringLiteral("https://example.org/api/me"));
        QCOMPARE(withSlash.resolve("me", {}).toString(), QStringLiteral("https://example.org/api/me"));
        QCOMPARE(withSlash.resolve("/list?sort=name", {{"page", "2"}}).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://example.org/api/list?sort=name&page=2"));
    }

    void answerBodiesDecode_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("decoded");
        QTest::addRow("empty is null") << QByteArray() << "application/json"
                                       << "null";
        QTest::addRow("json object") << QByteArray(R"({"b":1,"a":2})") << "application/json; charset=utf-8"
                                     << R"({"b":1,"a":2})";
        QTest::addRow("json+ type") << QByteArray(R"([1,2])") << "application/problem+json"
                                    << "[1,2]";
        QTest::addRow("html kept as text") << QByteArray("<h1>502</h1>") << "text/html"
                                           << "\"<h1>502</h1>\"";
        QTest::addRow("json text as text/plain") << QByteArray(R"({"a":1})") << "text/plain"
                                                 << "\"{\\\"a\\\":1}\"";
        QTest::addRow("broken json kept as text") << QByteArray("{oops") << "application/json"
                                                  << "\"{oops\"";
        QTest::addRow("white space kept as text") << QByteArray(" \n ") << "application/json"
                                                  << "\" \\n \"";
    }
    void answerBodiesDecode()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, contentType);
        QFETCH(QString, decoded);
        m_backend->on("GET", "/body", FakeResponse::text(raw, 200, contentType));
        const HttpAnswer answer = testsupport::await(client().get("/body"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(dump(answer.body), decoded);
    }

    void badStatusCarriesTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("json");
        QTest::addRow("404 with json") << 404 << true;
        QTest::addRow("422 with json") << 422 << true;
        QTest::addRow("500 with html") << 500 << false;
        QTest::addRow("302 not followed") << 302 << true;
        QTest::addRow("401 with json") << 401 << true;
    }
    void badStatusCarriesTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(bool, json);
        m_backend->on("GET", "/missing",
                      json ? FakeResponse::json(Json{{"message", "No such thing."}}, status)
                           : FakeResponse::text("<b>boom</b>", status, "text/html"));
        const auto failure = failureOf(client().get("/missing"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::BadResponse);
        QCOMPARE(failure->status(), std::optional<int>(status));
        QCOMPARE(failure->request().method, QStringLiteral("GET"));
        QCOMPARE(failure->request().path, QStringLiteral("/missing"));
        QVERIFY(!failure->description().isEmpty());
        QVERIFY(!isNetworkFailure(*failure));
        const QString payload =
            json ? QStringLiteral(R"(:: {"message":"No such thing."})") : QStringLiteral(":: <b>boom</b>");
        QCOMPARE(dump(failure->answer()->body),
                 json ? QStringLiteral(R"({"message":"No such thing."})") : QStringLiteral(R"("<b>boom</b>")"));
        QCOMPARE(httpLines(), QStringList({QStringLiteral("http.request GET /missing"),
                                           QStringLiteral("http.error %1 GET /missing %2").arg(status).arg(payload)}));
    }

    // An answer that came back is never a network failure, whatever Qt files it under: a 407 is
    // reported by Qt among its proxy errors, yet the server answered it.
    void proxyAuthenticationAnswerKeepsItsStatusAndBody()
    {
        m_backend->on("GET", "/guarded", FakeResponse::json(Json{{"message", "Proxy login needed."}}, 407));
        const auto failure = failureOf(client().get("/guarded"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::BadResponse);
        QCOMPARE(failure->status(), std::optional<int>(407));
        QVERIFY(failure->answer());
        QCOMPARE(dump(failure->answer()->body), QStringLiteral(R"({"message":"Proxy login needed."})"));
        QVERIFY(!isNetworkFailure(*failure));
        QCOMPARE(extractErrorMessage(*failure, QStringLiteral("fallback")), QStringLiteral("Proxy login needed."));
        QCOMPARE(httpLines().last(),
                 QStringLiteral(R"(http.error 407 GET /guarded :: {"message":"Proxy login needed."})"));
    }

    // A hostile or damaged answer fails the request (it is not a network failure, so no repository
    // answers from its cache instead) and never brings the program down.
    void hostileAnswersFailTheRequest_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("contentType");
        QTest::addRow("arrays 50,000 deep") << QByteArray(50000, '[') + QByteArray(50000, ']') << "application/json";
        QByteArray objects;
        for (int i = 0; i < 20000; ++i) {
            objects += R"({"a":)";
        }
        objects += "1" + QByteArray(20000, '}');
        QTest::addRow("objects 20,000 deep") << objects << "application/json";
        QTest::addRow("one level too deep")
            << QByteArray(ApiClient::maxJsonDepth + 1, '[') + QByteArray(ApiClient::maxJsonDepth + 1, ']')
            << "application/json";
        // Sent as it is (the test server compresses text, not this type), with its length announced.
        QTest::addRow("larger than the client reads")
            << QByteArray(ApiClient::maxAnswerBytes + 1, 'x') << "application/octet-stream";
        // Sent compressed to a few kilobytes; Qt refuses to inflate it that far.
        QTest::addRow("compressed far beyond reason") << QByteArray(ApiClient::maxAnswerBytes + 1, 'x') << "text/plain";
    }
    void hostileAnswersFailTheRequest()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, contentType);
        m_backend->on("GET", "/hostile", FakeResponse::text(raw, 200, contentType));
        // What is checked is the refusal, not how fast it comes: answers of 16 MB, compressed by the
        // test server or not, can take longer than the usual time-outs in an instrumented build on
        // a busy machine.
        const auto failure =
            failureOf(client(ApiClientTimeouts{std::chrono::minutes(2), std::chrono::minutes(2)}).get("/hostile"),
                      std::chrono::minutes(3));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::UnreadableAnswer);
        QCOMPARE(failure->status(), std::optional<int>(200));
        QVERIFY(failure->answer()->body.is_null());
        QVERIFY(!isNetworkFailure(*failure));
        QCOMPARE(httpLines().last(), QStringLiteral("http.error 200 GET /hostile"));
        QCOMPARE(client().inFlightCount(), 0);
    }

    // The deepest nesting the client reads still decodes (real answers nest a handful of levels).
    void answerAtTheDepthLimitDecodes()
    {
        const QByteArray deepest =
            QByteArray(ApiClient::maxJsonDepth, '[') + "7" + QByteArray(ApiClient::maxJsonDepth, ']');
        m_backend->on("GET", "/deep", FakeResponse::text(deepest, 200, "application/json"));
        const HttpAnswer deep = testsupport::await(client().get("/deep"));
        QCOMPARE(dump(deep.body), QString::fromLatin1(deepest));
    }

    // An error answer with an unreadable body still reports its status; only the body is dropped.
    void errorAnswerWithAnUnreadableBodyKeepsItsStatus()
    {
        m_backend->on("GET", "/deep-error",
                      FakeResponse::text(QByteArray(100000, '[') + QByteArray(100000, ']'), 401, "application/json"));
        const auto failure = failureOf(client().get("/deep-error"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::BadResponse);
        QCOMPARE(failure->status(), std::optional<int>(401));
        QVERIFY(failure->answer()->body.is_null());
        QCOMPARE(httpLines().last(), QStringLiteral("http.error 401 GET /deep-error"));
    }

    void refusedConnectionIsANetworkFailure()
    {
        int closedPort = 0;
        {
            FakeBackend gone;
            closedPort = gone.port();
        }
        ApiClient refused(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort)), m_log.get());
        const Json body{{"email", "mira@example.org"}, {"password", "hunter2"}, {"device_name", "desk"}};
        const auto failure = failureOf(refused.post("/auth/login", body));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::ConnectionError);
        QVERIFY(!failure->answer());
        QVERIFY(!failure->description().isEmpty());
        QVERIFY(isNetworkFailure(*failure));
        QCOMPARE(
            httpLines(),
            QStringList(
                {QStringLiteral(
                     R"(http.request POST /auth/login :: {"email":"mira@example.org","password":"***","device_name":"desk"})"),
                 QStringLiteral("http.error network POST /auth/login")}));
    }

    void droppedConnectionIsAConnectionError()
    {
        m_backend->on("GET", "/drop", FakeResponse::drop());
        const auto failure = failureOf(client().get("/drop"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::ConnectionError);
        QVERIFY(isNetworkFailure(*failure));
        QCOMPARE(httpLines().last(), QStringLiteral("http.error network GET /drop"));
    }

    void stalledAnswerIsAReceiveTimeout()
    {
        m_backend->on("GET", "/slow", FakeResponse::json(Json{{"late", true}}).after(5s));
        const auto failure = failureOf(client({15s, 300ms}).get("/slow"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::ReceiveTimeout);
        QVERIFY(!failure->answer());
        QVERIFY(isNetworkFailure(*failure));
        QVERIFY(failure->description().contains("300 ms"));
        QCOMPARE(httpLines().last(), QStringLiteral("http.error network GET /slow"));
        QCOMPARE(client().inFlightCount(), 0);
    }

    void answerWithinTheReceiveTimeoutSucceeds()
    {
        m_backend->on("GET", "/slowish", FakeResponse::json(Json{{"ok", true}}).after(150ms));
        const HttpAnswer answer = testsupport::await(client({2s, 2s}).get("/slowish"));
        QCOMPARE(dump(answer.body), QStringLiteral(R"({"ok":true})"));
    }

    void unreachableServerIsAConnectionTimeout()
    {
        UnresponsiveListener listener;
        ApiClient unreachable(QUrl(listener.baseUrl()), m_log.get(), {300ms, 15s});
        const auto failure = failureOf(unreachable.get("/characters"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::ConnectionTimeout);
        QVERIFY(isNetworkFailure(*failure));
        QVERIFY(failure->description().contains("300 ms"));
        QCOMPARE(httpLines(), QStringList({QStringLiteral("http.request GET /characters"),
                                           QStringLiteral("http.error network GET /characters")}));
    }

    void cancelledRequestIsNotANetworkFailure()
    {
        m_backend->on("GET", "/slow", FakeResponse::json(Json::object()).after(5s));
        CancelToken token;
        RequestOptions options;
        options.cancel = &token;
        QTimer::singleShot(100ms, &token, &CancelToken::cancel);
        const auto failure = failureOf(client().get("/slow", options));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::Cancelled);
        QVERIFY(!isNetworkFailure(*failure));
        QCOMPARE(httpLines().last(), QStringLiteral("http.error network GET /slow"));

        // A token that is already cancelled stops the request before it leaves.
        m_backend->clearRequests();
        const auto early = failureOf(client().get("/slow", options));
        QVERIFY(early);
        QCOMPARE(early->kind(), HttpFailureKind::Cancelled);
        QVERIFY(m_backend->requests().isEmpty());
    }

    void abortAllAndDestructionCancelRequestsInFlight()
    {
        m_backend->on("GET", "/slow", FakeResponse::json(Json::object()).after(5s));
        auto first = client().get("/slow");
        auto second = client().get("/slow");
        QCOMPARE(client().inFlightCount(), 2);
        QTRY_COMPARE(m_backend->requests().size(), 2);
        client().abortAll();
        QCOMPARE(client().inFlightCount(), 0);
        QCOMPARE(failureOf(std::move(first))->kind(), HttpFailureKind::Cancelled);
        QCOMPARE(failureOf(std::move(second))->kind(), HttpFailureKind::Cancelled);

        auto orphan = client().get("/slow");
        m_client.reset();
        QCOMPARE(failureOf(std::move(orphan))->kind(), HttpFailureKind::Cancelled);
    }

    void untrustedCertificateIsRejectedAndNotANetworkFailure()
    {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
        QSKIP("httplib was built without TLS");
#else
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            QSKIP("no openssl program to make a certificate");
        }
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess make;
        make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                             "1", "-subj", "/CN=127.0.0.1"});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);

        // A TLS server that would answer 200 to anyone who accepted its self-signed certificate.
        httplib::SSLServer server(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
        QVERIFY(server.is_valid());
        server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"ok":true})", "application/json");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread thread([&server] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }

        ApiClient secure(QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(port)), m_log.get(), {5s, 5s});
        const auto failure = failureOf(secure.get("/secure"));
        server.stop();
        thread.join();

        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailureKind::BadCertificate);
        QVERIFY(!failure->answer());
        QVERIFY(!isNetworkFailure(*failure));
        QVERIFY2(failure->description().contains("certificate"), qPrintable(failure->description()));
        QCOMPARE(httpLines().last(), QStringLiteral("http.error network GET /secure"));
#endif
    }

    void loggingSurvivesAGoneLogFeed()
    {
        m_backend->on("GET", "/ok", FakeResponse::json(Json{{"ok", true}}));
        ApiClient& api = client();
        m_log.reset();
        QCOMPARE(testsupport::await(api.get("/ok")).status, 200);
    }
};

QTEST_GUILESS_MAIN(ApiClientTest)
#include "api_client_test.moc"
