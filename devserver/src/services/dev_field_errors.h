#pragma once

#include "dev_json.h"

#include <string>

// Collects field errors in the order they were found; several texts per field are allowed.
class DevFieldErrors {
public:
    void add(const std::string& field, const std::string& text);
    [[nodiscard]] bool empty() const noexcept { return m_errors.empty(); }
    [[nodiscard]] bool has(const std::string& field) const { return m_errors.contains(field); }
    [[nodiscard]] const Json& json() const noexcept { return m_errors; }
    // Throws the 422 validation answer when any error was added.
    void throwIfAny() const;

private:
    Json m_errors = Json::object();
};
