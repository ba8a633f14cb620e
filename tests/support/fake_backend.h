#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One scripted answer of the fake backend.
//
// A JSON body is written with its members in insertion order (ordered_json) and the content type
// "application/json"; a raw body is written as is with `contentType` (default "text/plain"). With
// neither, the answer has an empty body. `delay` holds the answer back; `dropConnection` closes the
// socket without writing any answer byte.
//
// Note on dropped connections: Qt's HTTP client silently resends a request whose connection closed
// before any answer byte arrived (a stale keep-alive connection looks exactly like that). A test that
// needs the client to see the failure scripts the drop as the last answer of the route, which repeats.
struct FakeResponse {
    int status = 200;
    std::optional<Json> body;
    std::optional<QByteArray> rawBody;
    QString contentType;
    std::chrono::milliseconds delay{0};
    bool dropConnection = false;
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] static FakeResponse json(Json body, int status = 200);
    [[nodiscard]] static FakeResponse text(QByteArray raw, int status = 200,
                                           QString contentType = QStringLiteral("text/plain"));
    [[nodiscard]] static FakeResponse empty(int status);
    [[nodiscard]] static FakeResponse drop();

    // Copies with one field changed, for one-line scripts: FakeResponse::json(x).after(300ms).
    [[nodiscard]] FakeResponse after(std::chrono::milliseconds wait) const;
    [[nodiscard]] FakeResponse withHeader(QByteArray name, QByteArray value) const;
};

// A request as the fake backend received it.
struct RecordedRequest {
    QString method;   // upper case, as sent
    QString path;     // decoded path without the backend's prefix ("/characters")
    QString fullPath; // decoded path as received ("/api/characters")
    QUrlQuery query;  // query items of the request target
    QList<QPair<QString, QString>> headers;
    QByteArray body;          // raw body
    std::optional<Json> json; // the body parsed as JSON when it is JSON

    // First value of a header, by case-insensitive name; empty when absent.
    [[nodiscard]] QString header(const QString& name) const;
    [[nodiscard]] bool hasHeader(const QString& name) const;
    // A query item, fully decoded; empty when absent.
    [[nodiscard]] QString queryValue(const QString& key) const;
};

using FakeHandler = std::function<FakeResponse(const RecordedRequest&)>;

// A real HTTP server on 127.0.0.1 (a free port) for tests of code that talks to the backend.
//
// Routes are registered relative to the prefix ("/api" by default), so `baseUrl()` is what the client
// under test is configured with and `on("GET", "/characters", ...)` answers GET /api/characters. A
// path ending in "*" matches every path that begins with the text before it; an exact route wins over
// a wildcard, a longer wildcard over a shorter one. Unscripted routes answer 404 {"message":"not found"}.
//
// The server runs on its own threads: handlers given to `on` run there, not on the test's thread.
// Every method is thread-safe. The destructor stops the server and joins its threads, cutting short
// any scripted delay that is still running.
class FakeBackend {
public:
    explicit FakeBackend(QString prefix = QStringLiteral("/api"));
    ~FakeBackend();

    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    // One answer for every call of the route.
    void on(const QString& method, const QString& path, FakeResponse response);
    // A queue of answers: each call takes the next one, the last one repeats.
    void on(const QString& method, const QString& path, QList<FakeResponse> responses);
    // Answers computed from the request (called on a server thread).
    void on(const QString& method, const QString& path, FakeHandler handler);
    void clearRoutes();

    [[nodiscard]] QList<RecordedRequest> requests() const;
    [[nodiscard]] QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
    void clearRequests();

    // "http://127.0.0.1:PORT" followed by the prefix.
    [[nodiscard]] QString baseUrl() const;
    // baseUrl() followed by a relative path.
    [[nodiscard]] QString url(const QString& path) const;
    [[nodiscard]] int port() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
