#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Protocol data keeps the member order of the wire ("the first entry of errors"), so every JSON
// value of the program is an ordered_json.
using Json = nlohmann::ordered_json;

[[nodiscard]] inline std::string toStd(const QString& text)
{
    return text.toStdString();
}
[[nodiscard]] inline QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}
