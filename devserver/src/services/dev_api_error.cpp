/*
 * Turns a refusal's status, message, field errors and extra members into the JSON body of an error
 * answer, with factories for the common statuses.
 */
#include "services/dev_api_error.h"

using namespace devjson;

DevApiError::DevApiError(int status, const std::string& message, Json errors, Json extra)
    : std::runtime_error(message)
    , m_status(status)
    , m_errors(std::move(errors))
    , m_extra(std::move(extra))
{
}

Json DevApiError::body() const
{
    Json body = Json::object();
    body["message"] = what();
    if (m_errors.is_object() && !m_errors.empty()) {
        body["errors"] = m_errors;
    }
    // Extra members are written last, so one named "message" or "errors" replaces the value set
    // above.
    for (const auto& [key, value] : m_extra.items()) {
        body[key] = value;
    }
    return body;
}

DevApiError DevApiError::validation(const Json& errors)
{
    std::string message = "Проверьте введённые данные.";
    if (errors.is_object() && !errors.empty()) {
        // The first field is the first in the object's own iteration order. The fixed text above
        // stays when that field is not a list starting with a string.
        const Json& first = errors.begin().value();
        if (first.is_array() && !first.empty() && first.front().is_string()) {
            message = first.front().get<std::string>();
        }
    }
    return DevApiError(422, message, errors);
}

DevApiError DevApiError::badRequest(const std::string& message)
{
    return DevApiError(400, message);
}

DevApiError DevApiError::unauthenticated()
{
    return DevApiError(401, "Сессия недействительна. Войдите в аккаунт снова.");
}

DevApiError DevApiError::notFound(const std::string& message)
{
    return DevApiError(404, message);
}
