#pragma once

#include "core/json/json.h"
#include "core/json/json_read.h"

#include <QString>

#include <optional>

// Texts of the push answer are read leniently: an answer of an odd shape must never fail a push
// whose commands the server has already applied. Null or absent gives nothing; any other value
// gives its text form.
[[nodiscard]] inline std::optional<QString> syncWireText(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return jsonread::textForm(value);
}
