/*
 * Classifies a failure and picks its user-facing message by finding out whether the exception is
 * an HttpFailure. The overloads taking an exception_ptr rethrow it through one shared helper and
 * pass the caught exception to the same logic as the reference overloads, so both forms agree. A
 * null pointer, or a thrown object not derived from std::exception, yields the neutral result:
 * false, the fallback or null.
 */
#include "core/api/api_errors.h"

#include "core/errors/http_failure.h"
#include "core/json/json_read.h"

#include <optional>

namespace {

// Field errors win over the general message: {"message":"Invalid","errors":{"email":["Taken"]}}
// gives "Taken". Only the first member of "errors" is tried; if it is not a non-empty array, the
// search moves on to "message".
std::optional<QString> messageFromBody(const Json& body)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    const Json& errors = jsonread::member(body, "errors");
    if (errors.is_object() && !errors.empty()) {
        const Json& first = errors.begin().value();
        if (first.is_array() && !first.empty()) {
            return jsonread::textForm(first.front());
        }
    }
    const Json& message = jsonread::member(body, "message");
    if (message.is_string() && !message.get_ref<const std::string&>().empty()) {
        return QString::fromStdString(message.get<std::string>());
    }
    return std::nullopt;
}

// The type of `otherwise` comes from what `visit` returns, so both paths share one return type and
// the compiler deduces Visit from the lambda alone.
template <typename Visit>
auto visitException(const std::exception_ptr& error, Visit visit,
                    decltype(visit(std::declval<std::exception>())) otherwise)
{
    if (!error) {
        return otherwise;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return visit(exception);
    } catch (...) {
        return otherwise;
    }
}

} // namespace

bool isNetworkFailure(const std::exception& error)
{
    const auto* failure = dynamic_cast<const HttpFailure*>(&error);
    if (!failure) {
        return false;
    }
    // With no default label, compilers can warn when a new kind is left unclassified; the return
    // after the switch covers values outside the enumerators.
    switch (failure->kind()) {
    case HttpFailureKind::ConnectionError:
    case HttpFailureKind::ConnectionTimeout:
    case HttpFailureKind::SendTimeout:
    case HttpFailureKind::ReceiveTimeout:
    case HttpFailureKind::Unknown:
        return true;
    case HttpFailureKind::BadResponse:
    case HttpFailureKind::Cancelled:
    case HttpFailureKind::BadCertificate:
    case HttpFailureKind::UnreadableAnswer:
        return false;
    }
    return false;
}

bool isNetworkFailure(const std::exception_ptr& error)
{
    return visitException(
        error, [](const std::exception& e) { return isNetworkFailure(e); }, false);
}

QString extractErrorMessage(const std::exception& error, const QString& fallback)
{
    const auto* failure = dynamic_cast<const HttpFailure*>(&error);
    if (!failure) {
        return fallback;
    }
    // An answer without a usable text does not end the search: the description is tried next, then
    // the fallback.
    if (failure->answer()) {
        if (auto message = messageFromBody(failure->answer()->body)) {
            return *message;
        }
    }
    return failure->description().isEmpty() ? fallback : failure->description();
}

QString extractErrorMessage(const std::exception_ptr& error, const QString& fallback)
{
    return visitException(
        error, [&](const std::exception& e) { return extractErrorMessage(e, fallback); }, fallback);
}

const HttpFailure* httpFailureOf(const std::exception_ptr& error)
{
    return visitException(
        error, [](const std::exception& exception) { return dynamic_cast<const HttpFailure*>(&exception); },
        static_cast<const HttpFailure*>(nullptr));
}
