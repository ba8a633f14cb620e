#pragma once

#include "core/api/http_log_interceptor.h"
#include "core/api/request_options.h"
#include "core/errors/http_failure.h"
#include "core/json/json.h"
#include "core/json/json_parse.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class AppLogController;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Time limits of ApiClient. Tests shorten them; the program uses the defaults.
struct ApiClientTimeouts {
    // No answer byte, upload progress or sent request since the request started: the connection was
    // never made. Ends as HttpFailureKind::ConnectionTimeout.
    std::chrono::milliseconds connect{15000};
    // After the connection: no progress for this long (each upload or download step restarts it).
    // Ends as HttpFailureKind::ReceiveTimeout. There is no separate send time-out.
    std::chrono::milliseconds receive{15000};
};

// The one HTTP client of the repositories. Paths are relative to the base URL ("/characters");
// bodies go out and come back as ordered JSON; "Accept: application/json" is sent with every
// request. A status from 200 to 299 is an answer; every other outcome throws HttpFailure with its
// kind, the answer when there was one, and a description. An empty answer body decodes to null;
// a body that is not JSON is kept as a JSON string of its text.
//
// Answers come from outside the program, so the client reads no more than `maxAnswerBytes` of a body
// (a larger one is cut off while it downloads) and parses no JSON nested deeper than `maxJsonDepth`.
// A success answer beyond either limit fails as HttpFailureKind::UnreadableAnswer; an error answer
// keeps its status and loses only its body.
//
// Only a failure without an answer is a network failure: a status that arrived is always reported,
// even when Qt files it among its transport errors (a 407 is one of its "proxy" errors).
//
// Qt's own transfer time-out reports itself as a cancellation, so the client runs its own connect
// and receive timers and remembers which one fired. A certificate that fails the TLS check is never
// accepted; it fails as HttpFailureKind::BadCertificate, which is not a network failure.
//
// Every request, answer and failure is written to the log feed given at construction.
class ApiClient : public QObject {
    Q_OBJECT
public:
    // The largest answer body read: a full rules catalogue is a few megabytes.
    static constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;
    static constexpr int maxJsonDepth = jsonparse::maxDepth;

    ApiClient(QUrl baseUrl, AppLogController* log, ApiClientTimeouts timeouts = {}, QObject* parent = nullptr);
    // Requests still in flight fail as cancelled.
    ~ApiClient() override;

    [[nodiscard]] const QUrl& baseUrl() const noexcept { return m_baseUrl; }
    [[nodiscard]] const ApiClientTimeouts& timeouts() const noexcept { return m_timeouts; }

    QCoro::Task<HttpAnswer> get(QString path, RequestOptions options = {});
    QCoro::Task<HttpAnswer> post(QString path, std::optional<Json> body = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpAnswer> put(QString path, std::optional<Json> body = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpAnswer> patch(QString path, std::optional<Json> body = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpAnswer> deleteResource(QString path, std::optional<Json> body = std::nullopt,
                                           RequestOptions options = {});
    // Any method; the ones above forward here.
    QCoro::Task<HttpAnswer> send(QString method, QString path, std::optional<Json> body, RequestOptions options);

    // Aborts every request in flight; each fails as cancelled.
    void abortAll();
    [[nodiscard]] int inFlightCount() const noexcept { return int(m_inFlight.size()); }

    // A path segment made safe to put between slashes: "a/b" becomes "a%2Fb". Repositories build
    // paths from ids with it, so that no value can step out of its place ("..", "?", "/").
    [[nodiscard]] static QString pathSegment(const QString& value);

    // The full address of a relative path with query items.
    [[nodiscard]] QUrl resolve(const QString& path, const QList<QPair<QString, QString>>& query) const;

    // The answer body as the client decodes it (see the class comment); nothing when it is JSON nested
    // deeper than `maxJsonDepth`.
    [[nodiscard]] static std::optional<Json> decodeBody(const QByteArray& bytes, const QByteArray& contentType);

private:
    // What happened to one request besides what the reply itself reports: which timer fired, whether
    // it was cancelled or cut off for its size, the TLS errors seen.
    struct Watch;
    using Outcome = std::variant<HttpAnswer, HttpFailure>;

    // Building: the request and its body bytes as they go on the wire.
    [[nodiscard]] QNetworkRequest buildRequest(const HttpRequestInfo& info, const RequestOptions& options,
                                               QByteArray& data) const;
    // Timing: starts the connect and receive timers and the size guard on `reply`, and listens for
    // cancellation and TLS errors. Everything it creates dies with the reply.
    [[nodiscard]] std::shared_ptr<Watch> watch(QNetworkReply* reply, const RequestOptions& options);
    // Classifying: what a finished reply means.
    [[nodiscard]] static Outcome classify(QNetworkReply& reply, const Watch& watch, const HttpRequestInfo& info,
                                          const ApiClientTimeouts& timeouts);

    QUrl m_baseUrl;
    ApiClientTimeouts m_timeouts;
    HttpLogInterceptor m_logger;
    QNetworkAccessManager* m_network;
    QHash<QNetworkReply*, std::shared_ptr<Watch>> m_inFlight;
};
