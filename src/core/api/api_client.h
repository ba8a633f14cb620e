#pragma once

#include "core/api/http_log_interceptor.h"
#include "core/api/request_options.h"
#include "core/errors/http_failure.h"
#include "core/json/json.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AppLogController;
class QNetworkAccessManager;
class QNetworkReply;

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
// Qt's own transfer time-out reports itself as a cancellation, so the client runs its own connect
// and receive timers and remembers which one fired. A certificate that fails the TLS check is never
// accepted; it fails as HttpFailureKind::BadCertificate, which is not a network failure.
//
// Every request, answer and failure is written to the log feed given at construction.
class ApiClient : public QObject {
    Q_OBJECT
public:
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

    // The answer body as the client decodes it (see the class comment).
    [[nodiscard]] static Json decodeBody(const QByteArray& bytes, const QByteArray& contentType);

private:
    struct Watch;

    QUrl m_baseUrl;
    ApiClientTimeouts m_timeouts;
    HttpLogInterceptor m_logger;
    QNetworkAccessManager* m_network;
    QHash<QNetworkReply*, std::shared_ptr<Watch>> m_inFlight;
};
