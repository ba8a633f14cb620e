#pragma once

#include "core/errors/app_exception.h"
#include "core/json/json.h"

#include <optional>

// How a request of the HTTP client failed. ConnectionError, the three time-outs and Unknown (an
// unclassified transport failure) are the network failures: no answer came back. The others are not.
enum class HttpFailureKind {
    ConnectionError,
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadResponse,
    Cancelled,
    Unknown,
    // The TLS handshake failed (untrusted or mismatched certificate). Never a network failure: a
    // repository must not quietly answer from its cache while someone sits between it and the server.
    BadCertificate,
    // A success status arrived with a body the client does not read: larger than it accepts or nested
    // deeper than it parses. The answer carries the status and a null body.
    UnreadableAnswer,
};

[[nodiscard]] QString httpFailureKindName(HttpFailureKind kind);

// The request as the repository gave it: relative path, no query, the JSON body if any.
struct HttpRequestInfo {
    QString method;
    QString path;
    std::optional<Json> body;
};

// An answer of the server. `body` is the decoded JSON; a body that is not JSON is kept as a JSON
// string holding the raw text, and an empty body is null.
struct HttpAnswer {
    int status = 0;
    Json body;
};

// The failure record of the HTTP client.
class HttpFailure : public AppException {
public:
    HttpFailure(HttpRequestInfo request, HttpFailureKind kind, std::optional<HttpAnswer> answer, QString description);

    [[nodiscard]] const HttpRequestInfo& request() const noexcept { return m_request; }
    [[nodiscard]] HttpFailureKind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::optional<HttpAnswer>& answer() const noexcept { return m_answer; }
    [[nodiscard]] std::optional<int> status() const;
    // The client's own description of what went wrong (may be empty).
    [[nodiscard]] const QString& description() const noexcept { return message(); }
    [[nodiscard]] QString text() const override;

private:
    HttpRequestInfo m_request;
    HttpFailureKind m_kind;
    std::optional<HttpAnswer> m_answer;
};
