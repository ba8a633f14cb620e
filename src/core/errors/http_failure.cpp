/*
 * Holds the record of a failed request and names its kind for printing. The description is stored
 * as the base class message, so description() and text() read the same string, while the answer
 * stays optional because some failures happen before one arrives.
 */
#include "core/errors/http_failure.h"

QString httpFailureKindName(HttpFailureKind kind)
{
    switch (kind) {
    case HttpFailureKind::ConnectionError:
        return QStringLiteral("connection error");
    case HttpFailureKind::ConnectionTimeout:
        return QStringLiteral("connection timeout");
    case HttpFailureKind::SendTimeout:
        return QStringLiteral("send timeout");
    case HttpFailureKind::ReceiveTimeout:
        return QStringLiteral("receive timeout");
    case HttpFailureKind::BadResponse:
        return QStringLiteral("bad response");
    case HttpFailureKind::Cancelled:
        return QStringLiteral("request cancelled");
    case HttpFailureKind::Unknown:
        return QStringLiteral("unknown");
    case HttpFailureKind::BadCertificate:
        return QStringLiteral("bad certificate");
    case HttpFailureKind::UnreadableAnswer:
        return QStringLiteral("unreadable answer");
    }
    // Reached only by a value outside the enumerators, as every kind returns above.
    return QStringLiteral("unknown");
}

HttpFailure::HttpFailure(HttpRequestInfo request, HttpFailureKind kind, std::optional<HttpAnswer> answer,
                         QString description)
    : AppException(std::move(description))
    , m_request(std::move(request))
    , m_kind(kind)
    , m_answer(std::move(answer))
{
}

// Empty means that no answer was recorded, so callers need not use a special number such as 0 for
// that case.
std::optional<int> HttpFailure::status() const
{
    if (m_answer) {
        return m_answer->status;
    }
    return std::nullopt;
}

// A ReceiveTimeout described as "too slow" prints as "HttpFailure [receive timeout]: too slow".
QString HttpFailure::text() const
{
    return QStringLiteral("HttpFailure [%1]: %2").arg(httpFailureKindName(m_kind), message());
}
