#pragma once

#include "dev_json.h"

#include <stdexcept>
#include <string>

// A refusal that the HTTP layer turns into an error answer: the status and a JSON object with
// "message" and, for validation failures, "errors" (field name to a list of texts), the shape the
// client reads (the first text of the first entry of "errors" wins over "message").
class DevApiError : public std::runtime_error {
public:
    DevApiError(int status, const std::string& message, Json errors = nullptr, Json extra = Json::object());

    [[nodiscard]] int status() const noexcept { return m_status; }
    [[nodiscard]] Json body() const;

    // 422 whose message is the first text of the first field.
    [[nodiscard]] static DevApiError validation(const Json& errors);
    [[nodiscard]] static DevApiError badRequest(const std::string& message);
    [[nodiscard]] static DevApiError unauthenticated();
    [[nodiscard]] static DevApiError notFound(const std::string& message);

private:
    int m_status;
    Json m_errors;
    Json m_extra;
};
