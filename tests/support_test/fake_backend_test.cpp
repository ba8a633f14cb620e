/*
 * Runs the fake backend against Qt's real HTTP client and checks both sides: what the client
 * receives and what the server recorded. A test scripts routes on m_backend, sends a request
 * through fetch, usually by way of get, and compares the flattened result. Server and client are
 * rebuilt around each test function, so routes, recorded requests and kept-open connections do not
 * carry over. Timing tests rely on wide margins rather than exact durations.
 */
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The parts of a finished reply that the tests compare, copied out so that they outlive the reply.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays an invalid QVariant when no HTTP status line arrived, which tells a broken connection
    // from an answer with an error status.
    QVariant status;
    QByteArray contentType;
    QByteArray body;
};

// Request, verb and body are taken by value because the coroutine suspends: its frame then owns
// them, and callers may pass temporaries. The network manager is only pointed to and must live
// until the task ends.
QCoro::Task<Fetched> fetch(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb, QByteArray body)
{
    // The coroutine may be resumed from within the reply's own finished signal, where deleting the
    // reply outright is not allowed, so the deleter leaves that to the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network->sendCustomRequest(request, verb, body),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    co_return Fetched{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
}

} // namespace

class FakeBackendTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;

    // A plain GET that blocks the test until the reply is complete. The path is relative to the
    // prefix and may carry a query string.
    Fetched get(const QString& path)
    {
        return testsupport::await(fetch(m_network.get(), QNetworkRequest(QUrl(m_backend->url(path))), "GET", {}));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    void cleanup()
    {
        // The client goes before the server it talks to. A test may already have reset the backend
        // itself; resetting an empty pointer does nothing.
        m_network.reset();
        m_backend.reset();
    }

    void baseUrlCarriesThePrefix()
    {
        QVERIFY(m_backend->port() > 0);
        QCOMPARE(m_backend->baseUrl(), QStringLiteral("http://127.0.0.1:%1/api").arg(m_backend->port()));
        FakeBackend bare(QStringLiteral(""));
        QCOMPARE(bare.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(bare.port()));
        // Both servers are alive here, so each must have found a port of its own.
        QVERIFY(bare.port() != m_backend->port());
    }

    void jsonAnswerKeepsMemberOrder()
    {
        // The keys are inserted out of alphabetical order at both levels, z before a and y before
        // b, so a serializer that sorted them would fail the comparison below.
        Json body = Json::object();
        body["z"] = 1;
        body["a"] = Json::array({"x", Json{{"y", 2}, {"b", 3}}});
        m_backend->on("GET", "/ordered", FakeResponse::json(body, 201));

        const Fetched fetched = get("/ordered");
        QCOMPARE(fetched.error, QNetworkReply::NoError);
        QCOMPARE(fetched.status.toInt(), 201);
        QVERIFY(fetched.contentType.startsWith("application/json"));
        QCOMPARE(fetched.body, QByteArray(R"({"z":1,"a":["x",{"y":2,"b":3}]})"));
    }

    void rawAndEmptyAnswers()
    {
        m_backend->on("GET", "/raw", FakeResponse::text("<html>oops</html>", 500, "text/html"));
        m_backend->on("DELETE", "/gone", FakeResponse::empty(204));

        // Qt reports status 500 as a network error too, yet the body can still be read. That is
        // why the status and body are checked here and not the error.
        const Fetched raw = get("/raw");
        QCOMPARE(raw.status.toInt(), 500);
        QCOMPARE(raw.body, QByteArray("<html>oops</html>"));
        QVERIFY(raw.contentType.startsWith("text/html"));

        const Fetched gone =
            testsupport::await(fetch(m_network.get(), QNetworkRequest(QUrl(m_backend->url("/gone"))), "DELETE", {}));
        QCOMPARE(gone.error, QNetworkReply::NoError);
        QCOMPARE(gone.status.toInt(), 204);
        QVERIFY(gone.body.isEmpty());
    }

    void unscriptedRouteIsNotFound()
    {
        // The path is scripted for POST only, so the GET below shows that a route needs its method
        // to match as well.
        m_backend->on("POST", "/only-post", FakeResponse::empty(200));
        const Fetched fetched = get("/only-post");
        QCOMPARE(fetched.status.toInt(), 404);
        QCOMPARE(fetched.body, QByteArray(R"({"message":"not found"})"));
    }

    void queuedAnswersAdvanceAndTheLastRepeats()
    {
        // Two answers for three calls: the calls give n = 1, then 2 with status 409, then 2 again,
        // because the last answer stays in place.
        m_backend->on("GET", "/seq",
                      QList<FakeResponse>{FakeResponse::json(Json{{"n", 1}}), FakeResponse::json(Json{{"n", 2}}, 409)});
        QCOMPARE(get("/seq").body, QByteArray(R"({"n":1})"));
        const Fetched second = get("/seq");
        QCOMPARE(second.status.toInt(), 409);
        QCOMPARE(second.body, QByteArray(R"({"n":2})"));
        QCOMPARE(get("/seq").body, QByteArray(R"({"n":2})"));

        // Registering the route again starts its new script from the beginning.
        m_backend->on("GET", "/seq", FakeResponse::json(Json{{"n", 3}}));
        QCOMPARE(get("/seq").body, QByteArray(R"({"n":3})"));
    }

    void handlerAnswersFromTheRequest()
    {
        m_backend->on("GET", "/echo", [](const RecordedRequest& request) {
            return FakeResponse::json(
                Json{{"q", request.queryValue("q").toStdString()}, {"path", request.path.toStdString()}});
        });
        // The %20 reaches the handler as a space, and the path comes without /api and without the
        // query.
        QCOMPARE(get("/echo?q=hello%20world").body, QByteArray(R"({"q":"hello world","path":"/echo"})"));
    }

    void wildcardRoutesMatchByLongestStem()
    {
        // The wildcards are registered before the exact route, and the shorter one first, so the
        // results below cannot come from the latest or the first match alone. /characters/7 lacks
        // the final slash of the second stem, and /character is shorter than either stem, hence
        // the 404.
        m_backend->on("GET", "/characters/*", FakeResponse::json("any character"));
        m_backend->on("GET", "/characters/7/*", FakeResponse::json("below seven"));
        m_backend->on("GET", "/characters/7", FakeResponse::json("seven"));
        QCOMPARE(get("/characters/3").body, QByteArray(R"("any character")"));
        QCOMPARE(get("/characters/7").body, QByteArray(R"("seven")"));
        QCOMPARE(get("/characters/7/level-up").body, QByteArray(R"("below seven")"));
        QCOMPARE(get("/character").status.toInt(), 404);
    }

    void delayHoldsTheAnswerBack()
    {
        m_backend->on("GET", "/slow", FakeResponse::json(Json{{"ok", true}}).after(400ms));
        m_backend->on("GET", "/fast", FakeResponse::json(Json{{"ok", true}}));
        // The fast route is timed with the slow one already scripted, which shows that a delay
        // belongs to its answer and not to the whole server.
        QElapsedTimer fastClock;
        fastClock.start();
        QCOMPARE(get("/fast").status.toInt(), 200);
        const qint64 fastElapsed = fastClock.elapsed();

        QElapsedTimer clock;
        clock.start();
        const Fetched fetched = get("/slow");
        QCOMPARE(fetched.status.toInt(), 200);
        QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(fastElapsed < 400);
    }

    void droppedConnectionIsANetworkError()
    {
        // As the only answer of the route, the drop repeats, so a request that Qt silently resends
        // is dropped as well.
        m_backend->on("GET", "/drop", FakeResponse::drop());
        const Fetched fetched = get("/drop");
        QCOMPARE(fetched.error, QNetworkReply::RemoteHostClosedError);
        QVERIFY(!fetched.status.isValid());
        QVERIFY(fetched.body.isEmpty());
        // Only presence is checked, because resending can leave more than one record.
        QVERIFY(!m_backend->requestsTo("GET", "/drop").isEmpty());
    }

    void requestsAreRecordedWithHeadersQueryAndBody()
    {
        m_backend->on("POST", "/items", FakeResponse::empty(201));
        QNetworkRequest request(QUrl(m_backend->url("/items?page=2&name=a%20b")));
        request.setRawHeader("X-Probe", "probe value");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Compact and with unsorted keys, so that parsing and dumping it again must give back the
        // very same bytes.
        const QByteArray body = R"({"zeta":1,"alpha":{"b":2,"a":3}})";
        QCOMPARE(testsupport::await(fetch(m_network.get(), request, "POST", body)).status.toInt(), 201);
        // No route is scripted for this path. The request is recorded all the same and makes the
        // count below 2.
        QCOMPARE(get("/other").status.toInt(), 404);

        const QList<RecordedRequest> all = m_backend->requests();
        QCOMPARE(all.size(), 2);
        const RecordedRequest& recorded = all.first();
        QCOMPARE(recorded.method, QStringLiteral("POST"));
        QCOMPARE(recorded.path, QStringLiteral("/items"));
        QCOMPARE(recorded.fullPath, QStringLiteral("/api/items"));
        QCOMPARE(recorded.queryValue("page"), QStringLiteral("2"));
        QCOMPARE(recorded.queryValue("name"), QStringLiteral("a b"));
        QCOMPARE(recorded.header("x-probe"), QStringLiteral("probe value"));
        QVERIFY(recorded.hasHeader("Content-Type"));
        QVERIFY(!recorded.hasHeader("Authorization"));
        QCOMPARE(recorded.body, body);
        QVERIFY(recorded.json.has_value());
        QCOMPARE(QByteArray::fromStdString(recorded.json->dump()), body);

        QCOMPARE(all.at(1).method, QStringLiteral("GET"));
        // The lower-case method finds the recorded POST, so the lookup ignores case.
        QCOMPARE(m_backend->requestsTo("post", "/items").size(), 1);
        QCOMPARE(m_backend->requestsTo("GET", "/items").size(), 0);
        QVERIFY(!all.at(1).json.has_value());

        m_backend->clearRequests();
        QVERIFY(m_backend->requests().isEmpty());
    }

    void destructionCutsScriptedDelaysShort()
    {
        m_backend->on("GET", "/stall", FakeResponse::json(Json{{"late", true}}).after(60s));
        // The task is started but not awaited, since its answer is held back for a minute.
        auto pending = fetch(m_network.get(), QNetworkRequest(QUrl(m_backend->url("/stall"))), "GET", {});
        // Waiting here runs the event loop, which lets the client send. Once the request is
        // recorded the server has it in hand, so the reset below meets a scripted delay and not an
        // idle server.
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requestsTo("GET", "/stall").size(), 1, 5000);

        QElapsedTimer clock;
        clock.start();
        m_backend.reset();
        // Ten seconds leaves room for a slow machine and is still far below the scripted 60, so
        // passing means that the delay was cut short.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // The client sees the connection end instead of the held-back answer.
        const Fetched fetched = testsupport::await(std::move(pending), 10s);
        QVERIFY(fetched.error != QNetworkReply::NoError);
        QVERIFY(!fetched.status.isValid());
    }
};

QTEST_GUILESS_MAIN(FakeBackendTest)
#include "fake_backend_test.moc"
