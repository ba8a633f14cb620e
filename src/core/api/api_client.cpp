/*
 * Sends HTTP requests as coroutines and reduces each outcome to an answer or a thrown HttpFailure.
 * The verb methods forward to send, which builds the request, attaches a Watch to the reply,
 * suspends until the reply finishes and then classifies it. Timers and signal handlers don't
 * report failures themselves: they note the cause in the Watch and abort the reply, and classify
 * reads that note before it looks at Qt's error. Replies in flight are kept in a map with their
 * Watch, so that abortAll can reach them.
 */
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

// Shared by the reply's signal handlers, the in-flight map and the suspended send. A cause is
// written here before abort() is called, because abort() finishes the reply and leaves only a
// general cancellation error. The timers belong to the reply, hence the guarded pointers.
struct ApiClient::Watch {
    std::optional<HttpFailureKind> timedOut;
    bool cancelled = false;
    bool tooLarge = false;
    bool connected = false;
    QStringList sslErrors;
    QPointer<QTimer> connectTimer;
    QPointer<QTimer> receiveTimer;

    void stopTimers() const
    {
        if (connectTimer) {
            connectTimer->stop();
        }
        if (receiveTimer) {
            receiveTimer->stop();
        }
    }
};

namespace {

// Deletion is deferred because send may be resumed from inside the reply's own finished signal,
// where deleting it directly would destroy an object that is still emitting.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Whole seconds are shown as seconds, the rest as milliseconds: 15000 gives "15 s", 1500 gives
// "1500 ms".
QString durationText(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0) {
        return QStringLiteral("%1 s").arg(duration.count() / 1000);
    }
    return QStringLiteral("%1 ms").arg(duration.count());
}

// Errors of the connection itself (refused, closed, timed out, TLS, redirects gone wrong). With one of
// them an answer is missing or was broken off, even when its status line arrived. Qt's other error
// groups (proxy, content, protocol, server) name an answer that did arrive, such as a 407 or a 404.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code >= 1 && code <= 99;
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

QString statusDescription(int status)
{
    return QStringLiteral("The server answered with status %1.").arg(status);
}

// Qt uses one time-out code for both phases, so the connected flag decides which kind it was. The
// proxy codes lie above 99, so classify brings them here only when no status arrived.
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
    // Must happen here, while m_inFlight still exists for requests that remove themselves. The
    // network manager is a child object and is deleted only later, by the QObject destructor.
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

// Encodes the value as UTF-8 percent escapes. ".." becomes "%2E%2E", while the dots in "a.b" stay
// as they are.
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
        // The path may bring its own query, which is kept in front: "/items?x=1" with the item y=2
        // ends in "?x=1&y=2".
        const QString existing = url.query(QUrl::FullyEncoded);
        if (!existing.isEmpty()) {
            items.append(existing);
        }
        for (const auto& [key, value] : query) {
            // Key and value are encoded separately, so a value such as "a&b" goes out as "a%26b"
            // and cannot start another item.
            items.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        }
        url.setQuery(items.join(u'&'), QUrl::TolerantMode);
    }
    return url;
}

std::optional<Json> ApiClient::decodeBody(const QByteArray& bytes, const QByteArray& contentType)
{
    if (bytes.isEmpty()) {
        return Json(nullptr);
    }
    // Parameters are cut off before comparing: "application/json; charset=utf-8" counts as
    // "application/json". A missing type is tried as JSON too.
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    const bool json = mime.isEmpty() || mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
    if (json) {
        jsonparse::Outcome decoded = jsonparse::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (decoded.value) {
            return std::move(decoded.value);
        }
        // Only excessive nesting yields nothing. Text that is merely malformed falls through and
        // is kept as a string.
        if (decoded.problem == jsonparse::Problem::TooDeep) {
            return std::nullopt;
        }
    }
    // fromUtf8 replaces invalid bytes, so the stored string is valid UTF-8 whatever the server
    // sent.
    return Json(QString::fromUtf8(bytes).toStdString());
}

QNetworkRequest ApiClient::buildRequest(const HttpRequestInfo& info, const RequestOptions& options,
                                        QByteArray& data) const
{
    QNetworkRequest request(resolve(info.path, options.query));
    request.setRawHeader("Accept", "application/json");
    if (info.body) {
        // Compact output. The replace handler substitutes invalid UTF-8 in strings, where the
        // default handler would throw.
        data = QByteArray::fromStdString(info.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (info.body || sendsEmptyBody(info.method)) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    // Applied last, so a caller's header replaces the Accept or Content-Type set above.
    for (const auto& [name, value] : options.headers) {
        request.setRawHeader(name, value);
    }
    return request;
}

// Splits the request into two phases. The connect timer runs from the start until the first sign
// of a connection; the receive timer takes over from there and restarts with each step. Size
// limit, TLS errors and cancellation are recorded in the same Watch.
std::shared_ptr<ApiClient::Watch> ApiClient::watch(QNetworkReply* reply, const RequestOptions& options)
{
    const auto watch = std::make_shared<Watch>();
    m_inFlight.insert(reply, watch);

    auto* connectTimer = new QTimer(reply);
    auto* receiveTimer = new QTimer(reply);
    watch->connectTimer = connectTimer;
    watch->receiveTimer = receiveTimer;
    connectTimer->setSingleShot(true);
    receiveTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, [watch, reply] {
        if (!reply->isFinished()) {
            // Recorded before abort(), which ends the reply with Qt's cancellation error; without
            // the note, classify would report a time-out as Cancelled.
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
        // A report of zero bytes sent proves no connection, so it must not end the connect phase.
        if (sent > 0) {
            progress();
        }
    });

    // A body over the limit is cut off as soon as it announces itself or grows past it, so that a
    // hostile answer cannot fill the memory.
    const auto cutOff = [watch, reply] {
        if (!reply->isFinished()) {
            watch->tooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOff] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Catches an oversized body before it downloads. Exactly 16777216 bytes still pass; one
        // more is cut off.
        if (length.isValid() && length.toLongLong() > maxAnswerBytes) {
            cutOff();
        }
    });
    // Counts what really arrives, for answers that announce no length or a wrong one.
    connect(reply, &QNetworkReply::downloadProgress, reply, [cutOff](qint64 received, qint64) {
        if (received > maxAnswerBytes) {
            cutOff();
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
        // With the reply as context, the connection ends when the reply is destroyed, so a token
        // that lives longer can be cancelled without reaching a dead reply.
        connect(options.cancel, &CancelToken::cancelled, reply, [watch, reply] {
            watch->cancelled = true;
            reply->abort();
        });
    }
    connectTimer->start(m_timeouts.connect);
    return watch;
}

// Tests the causes in a fixed order, and the first match wins. The Watch comes first because
// time-out, cancellation and size cut-off all end in abort() and look alike in reply.error(). It
// is static and works on its arguments alone, so send can call it after the client is gone.
ApiClient::Outcome ApiClient::classify(QNetworkReply& reply, const Watch& watch, const HttpRequestInfo& info,
                                       const ApiClientTimeouts& timeouts)
{
    const auto failure = [&info](HttpFailureKind kind, std::optional<HttpAnswer> answer, QString description) {
        return Outcome(std::in_place_type<HttpFailure>, info, kind, std::move(answer), std::move(description));
    };
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A plain flag and value rather than std::optional<int>: GCC cannot follow the optional through
    // the branches below and warns that its value may be read uninitialised.
    const bool hasStatus = statusAttribute.isValid();
    const int statusCode = hasStatus ? statusAttribute.toInt() : 0;

    if (watch.timedOut) {
        return failure(
            *watch.timedOut, std::nullopt,
            *watch.timedOut == HttpFailureKind::ConnectionTimeout
                ? QStringLiteral("The connection was not established within %1.").arg(durationText(timeouts.connect))
                : QStringLiteral("No answer was received within %1.").arg(durationText(timeouts.receive)));
    }
    if (watch.cancelled) {
        return failure(HttpFailureKind::Cancelled, std::nullopt, QStringLiteral("The request was cancelled."));
    }
    if (watch.tooLarge) {
        const QString tooLarge =
            QStringLiteral("The answer is larger than %1 MiB and was not read.").arg(maxAnswerBytes / (1024 * 1024));
        // An error status outranks the size problem: a 500 with a 20 MiB body is still a
        // BadResponse with status 500, while a 200 of that size is an UnreadableAnswer.
        if (hasStatus && !isSuccessStatus(statusCode)) {
            return failure(HttpFailureKind::BadResponse, HttpAnswer{statusCode, nullptr},
                           statusDescription(statusCode));
        }
        return failure(HttpFailureKind::UnreadableAnswer,
                       hasStatus ? std::optional<HttpAnswer>(HttpAnswer{statusCode, nullptr}) : std::nullopt, tooLarge);
    }
    if (!watch.sslErrors.isEmpty()) {
        return failure(HttpFailureKind::BadCertificate, std::nullopt,
                       QStringLiteral("The server's certificate was rejected: %1").arg(watch.sslErrors.join(u"; ")));
    }
    const QNetworkReply::NetworkError error = reply.error();
    // A status alone is not enough. If the server sends 200 and then closes the connection early
    // (RemoteHostClosedError, code 2), the result is ConnectionError without an answer.
    if (!hasStatus || isConnectionError(error)) {
        return failure(error == QNetworkReply::NoError ? HttpFailureKind::Unknown
                                                       : transportKind(error, watch.connected),
                       std::nullopt, reply.errorString());
    }

    if (isSuccessStatus(statusCode) && error != QNetworkReply::NoError) {
        // The status arrived, then the body broke (Qt refuses to inflate a body far beyond its
        // compressed size, for one): whatever was read is not the answer.
        return failure(HttpFailureKind::UnreadableAnswer, HttpAnswer{statusCode, nullptr}, reply.errorString());
    }
    // Error statuses get here as well: Qt sets an error for a 404, but its code is outside the
    // connection range, so the server's body is still decoded and passed on.
    std::optional<Json> body =
        decodeBody(reply.readAll(), reply.header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (!isSuccessStatus(statusCode)) {
        // The status is what matters to the caller; a body nested too deep to read is dropped.
        return failure(HttpFailureKind::BadResponse, HttpAnswer{statusCode, body ? std::move(*body) : Json()},
                       statusDescription(statusCode));
    }
    if (!body) {
        return failure(
            HttpFailureKind::UnreadableAnswer, HttpAnswer{statusCode, nullptr},
            QStringLiteral("The answer is nested deeper than %1 levels and was not read.").arg(maxJsonDepth));
    }
    return HttpAnswer{statusCode, std::move(*body)};
}

// The parameters are taken by value because the coroutine outlives the call that started it.
// Everything needed after the suspension is a local copy or reached through the guarded pointer,
// since the client may be destroyed while the reply is pending.
QCoro::Task<HttpAnswer> ApiClient::send(QString method, QString path, std::optional<Json> body, RequestOptions options)
{
    QPointer<ApiClient> self(this);
    const HttpLogInterceptor logger = m_logger;
    // The upper-case method is what sendsEmptyBody compares against, so "post" behaves like
    // "POST". This record also goes into the log and into failures.
    const HttpRequestInfo info{method.toUpper(), std::move(path), std::move(body)};
    logger.onRequest(info);

    // A token cancelled earlier has already emitted its signal, so the connection made in watch
    // would miss it. The request ends here, logged, before anything is sent.
    if (options.cancel && options.cancel->isCancelled()) {
        HttpFailure failure(info, HttpFailureKind::Cancelled, std::nullopt,
                            QStringLiteral("The request was cancelled."));
        logger.onError(failure);
        throw failure;
    }

    QByteArray data;
    const QNetworkRequest request = buildRequest(info, options, data);
    const QByteArray verb = info.method.toLatin1();
    // POST, PUT and PATCH without a body pass the empty array, other methods a null device,
    // meaning no body at all. The cast selects the QIODevice overload; a bare nullptr would be
    // ambiguous.
    QNetworkReply* reply = info.body || sendsEmptyBody(info.method)
                               ? m_network->sendCustomRequest(request, verb, data)
                               : m_network->sendCustomRequest(request, verb, static_cast<QIODevice*>(nullptr));
    const std::shared_ptr<Watch> watched = watch(reply, options);
    const ApiClientTimeouts timeouts = m_timeouts;

    co_await reply;

    // Takes ownership of the reply, so it is released on the throwing path as well as on the
    // normal one.
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);
    watched->stopTimers();
    // The map entry can be removed only while the client exists; if it is gone, so is the map.
    if (self) {
        self->m_inFlight.remove(reply);
    }

    // Each request that was sent is logged once more here, as a failure or as an answer, before
    // the result reaches the caller.
    Outcome outcome = classify(*reply, *watched, info, timeouts);
    if (auto* failure = std::get_if<HttpFailure>(&outcome)) {
        logger.onError(*failure);
        throw std::move(*failure);
    }
    HttpAnswer& answer = std::get<HttpAnswer>(outcome);
    logger.onResponse(info, answer);
    co_return std::move(answer);
}
