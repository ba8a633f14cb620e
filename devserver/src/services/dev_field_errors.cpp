/*
 * Gathers validation texts per field as JSON arrays, so that one throw can report several errors
 * of a request together.
 */
#include "services/dev_field_errors.h"

#include "services/dev_api_error.h"

using namespace devjson;

void DevFieldErrors::add(const std::string& field, const std::string& text)
{
    if (!m_errors.contains(field)) {
        m_errors[field] = Json::array();
    }
    m_errors[field].push_back(text);
}

void DevFieldErrors::throwIfAny() const
{
    if (!empty()) {
        throw DevApiError::validation(m_errors);
    }
}
