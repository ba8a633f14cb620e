#pragma once

#include <QString>

#include <exception>

class HttpFailure;

// The two conventions every repository follows for failures of ApiClient.

// True only for an HttpFailure of a network kind: connection error, connection, send or receive
// time-out, or an unclassified transport failure, each without an answer. A bad answer status, a
// cancellation, a rejected certificate, an unreadable answer and every failure that is not the
// client's (a parse error, a signed-out state) are not.
[[nodiscard]] bool isNetworkFailure(const std::exception& error);
[[nodiscard]] bool isNetworkFailure(const std::exception_ptr& error);

// The user-facing text of a failure: from an answer whose body is a JSON object, the first text of
// the first member of "errors" (in the body's order), else its non-empty "message"; otherwise the
// client's own description of the failure when it has one; otherwise `fallback`.
[[nodiscard]] QString extractErrorMessage(const std::exception& error, const QString& fallback);
[[nodiscard]] QString extractErrorMessage(const std::exception_ptr& error, const QString& fallback);

// The HttpFailure that `error` holds, or null for any other failure (or none). The pointer lives as long
// as `error` holds the exception.
[[nodiscard]] const HttpFailure* httpFailureOf(const std::exception_ptr& error);
