#include "core/api/api_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#if QT_CONFIG(ssl)
#include <QSslError>
#endif

#include <qcoro/qcoronetworkreply.h>

// What happened to one request besides what the reply itself reports.
struct ApiClient::Watch {
    std::optional<HttpFailureKind> timedOut;
    bool cancelled = false;
    bool connected = false;
    QStringList sslErrors;
};

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QString durationText(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0) {
        return QStringLiteral("%1 s").arg(duration.count() / 1000);
    }
    return QStringLiteral("%1 ms").arg(duration.count());
}

// Errors of the transport itself (connection, TLS, proxy, redirects). With one of them an answer is
// missing or incomplete even when a status line arrived.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code <= 99) || (code >= 101 && code <= 199);
}

HttpFailureKind transportKind(QNetworkReply::NetworkError error, bool connected)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpFailureKind::ConnectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return connected ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::ConnectionTimeout;
    case QNetworkReply::OperationCanceledError:
        return HttpFailureKind::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailureKind::BadCertificate;
    default:
        return HttpFailureKind::Unknown;
    }
}

bool sendsEmptyBody(const QString& method)
{
    // POST, PUT and PATCH always carry a JSON body, if only an empty one: some servers refuse them
    // without a Content-Length, and Qt would label a body without a type as a web form.
    return method == u"POST" || method == u"PUT" || method == u"PATCH";
}

} // namespace

ApiClient::ApiClient(QUrl baseUrl, AppLogController* log, ApiClientTimeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_timeouts(timeouts)
    , m_logger(log)
    , m_network(new QNetworkAccessManager(this))
{
    // Our own timers decide; Qt's transfer time-out would only report itself as a cancellation.
    m_network->setTransferTimeout(0);
}

ApiClient::~ApiClient()
{
    abortAll();
}

QCoro::Task<HttpAnswer> ApiClient::get(QString path, RequestOptions options)
{
    return send(QStringLiteral("GET"), std::move(path), std::nullopt, std::move(options));
}

QCoro::Task<HttpAnswer> ApiClient::post(QString path, std::optional<Json> body, RequestOptions options)
{
    return send(QStringLiteral("POST"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpAnswer> ApiClient::put(QString path, std::optional<Json> body, RequestOptions options)
{
    return send(QStringLiteral("PUT"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpAnswer> ApiClient::patch(QString path, std::optional<Json> body, RequestOptions options)
{
    return send(QStringLiteral("PATCH"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpAnswer> ApiClient::deleteResource(QString path, std::optional<Json> body, RequestOptions options)
{
    return send(QStringLiteral("DELETE"), std::move(path), std::move(body), std::move(options));
}

void ApiClient::abortAll()
{
    // Aborting finishes a reply at once, and its request removes itself from the map meanwhile.
    const auto inFlight = m_inFlight;
    for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
        it.value()->cancelled = true;
        it.key()->abort();
    }
}

QString ApiClient::pathSegment(const QString& value)
{
    // "." and ".." are unreserved characters, yet as a whole segment they would climb the path.
    const bool dotsOnly = value == u"." || value == u"..";
    return QString::fromLatin1(QUrl::toPercentEncoding(value, {}, dotsOnly ? QByteArray(".") : QByteArray()));
}

QUrl ApiClient::resolve(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    QString base = m_baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    QUrl url(base + (path.startsWith(u'/') ? path : u'/' + path), QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QStringList items;
        const QString existing = url.query(QUrl::FullyEncoded);
        if (!existing.isEmpty()) {
            items.append(existing);
        }
        for (const auto& [key, value] : query) {
            items.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        }
        url.setQuery(items.join(u'&'), QUrl::TolerantMode);
    }
    return url;
}

Json ApiClient::decodeBody(const QByteArray& bytes, const QByteArray& contentType)
{
    if (bytes.isEmpty()) {
        return nullptr;
    }
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    const bool json = mime.isEmpty() || mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
    if (json) {
        Json decoded = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!decoded.is_discarded()) {
            return decoded;
        }
    }
    return QString::fromUtf8(bytes).toStdString();
}

QCoro::Task<HttpAnswer> ApiClient::send(QString method, QString path, std::optional<Json> body, RequestOptions options)
{
    QPointer<ApiClient> self(this);
    const HttpLogInterceptor logger = m_logger;
    const HttpRequestInfo info{method.toUpper(), path, body};
    logger.onRequest(info);

    if (options.cancel && options.cancel->isCancelled()) {
        HttpFailure failure(info, HttpFailureKind::Cancelled, std::nullopt,
                            QStringLiteral("The request was cancelled."));
        logger.onError(failure);
        throw failure;
    }

    QNetworkRequest request(resolve(path, options.query));
    request.setRawHeader("Accept", "application/json");
    const bool carriesBody = body || sendsEmptyBody(info.method);
    QByteArray data;
    if (body) {
        data = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (carriesBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    for (const auto& [name, value] : options.headers) {
        request.setRawHeader(name, value);
    }

    QNetworkReply* reply =
        carriesBody ? m_network->sendCustomRequest(request, info.method.toLatin1(), data)
                    : m_network->sendCustomRequest(request, info.method.toLatin1(), static_cast<QIODevice*>(nullptr));
    const auto watch = std::make_shared<Watch>();
    m_inFlight.insert(reply, watch);

    auto* connectTimer = new QTimer(reply);
    auto* receiveTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    receiveTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, [watch, reply] {
        if (!reply->isFinished()) {
            watch->timedOut = HttpFailureKind::ConnectionTimeout;
            reply->abort();
        }
    });
    connect(receiveTimer, &QTimer::timeout, reply, [watch, reply] {
        if (!reply->isFinished()) {
            watch->timedOut = HttpFailureKind::ReceiveTimeout;
            reply->abort();
        }
    });
    // Any sign of life ends the connect phase and restarts the receive timer.
    const auto progress = [watch, connectTimer, receiveTimer, receive = m_timeouts.receive] {
        watch->connected = true;
        connectTimer->stop();
        receiveTimer->start(receive);
    };
    connect(reply, &QNetworkReply::requestSent, receiveTimer, progress);
    connect(reply, &QNetworkReply::metaDataChanged, receiveTimer, progress);
    connect(reply, &QNetworkReply::downloadProgress, receiveTimer, progress);
    connect(reply, &QNetworkReply::uploadProgress, receiveTimer, [progress](qint64 sent, qint64) {
        if (sent > 0) {
            progress();
        }
    });
#if QT_CONFIG(ssl)
    connect(reply, &QNetworkReply::encrypted, receiveTimer, progress);
    // The errors are recorded for the failure's description and deliberately not ignored.
    connect(reply, &QNetworkReply::sslErrors, reply, [watch](const QList<QSslError>& errors) {
        for (const auto& error : errors) {
            watch->sslErrors.append(error.errorString());
        }
    });
#endif
    if (options.cancel) {
        connect(options.cancel, &CancelToken::cancelled, reply, [watch, reply] {
            watch->cancelled = true;
            reply->abort();
        });
    }
    connectTimer->start(m_timeouts.connect);
    const ApiClientTimeouts timeouts = m_timeouts;

    co_await reply;

    const std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);
    connectTimer->stop();
    receiveTimer->stop();
    if (self) {
        self->m_inFlight.remove(reply);
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);

    std::optional<HttpFailureKind> kind;
    QString description;
    if (watch->timedOut) {
        kind = watch->timedOut;
        description =
            *kind == HttpFailureKind::ConnectionTimeout
                ? QStringLiteral("The connection was not established within %1.").arg(durationText(timeouts.connect))
                : QStringLiteral("No answer was received within %1.").arg(durationText(timeouts.receive));
    } else if (watch->cancelled) {
        kind = HttpFailureKind::Cancelled;
        description = QStringLiteral("The request was cancelled.");
    } else if (!watch->sslErrors.isEmpty()) {
        kind = HttpFailureKind::BadCertificate;
        description = QStringLiteral("The server's certificate was rejected: %1").arg(watch->sslErrors.join(u"; "));
    } else if (isTransportError(error) || !status.isValid()) {
        kind = error == QNetworkReply::NoError ? HttpFailureKind::Unknown : transportKind(error, watch->connected);
        description = reply->errorString();
    }
    if (kind) {
        HttpFailure failure(info, *kind, std::nullopt, description);
        logger.onError(failure);
        throw failure;
    }

    HttpAnswer answer{status.toInt(),
                      decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())};
    if (answer.status < 200 || answer.status > 299) {
        HttpFailure failure(info, HttpFailureKind::BadResponse, answer,
                            QStringLiteral("The server answered with status %1.").arg(answer.status));
        logger.onError(failure);
        throw failure;
    }
    logger.onResponse(info, answer);
    co_return answer;
}
