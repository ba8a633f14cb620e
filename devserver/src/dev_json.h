#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Member order is part of the protocol (clients read "the first entry of errors"), so every JSON
// value of the server is an ordered_json, as in the client.
using Json = nlohmann::ordered_json;

// Helpers of the server live in a namespace of their own: tests link the server next to the client
// library, whose free functions must never collide with these.
namespace devjson {

// Request fields are read strictly: a number must be a JSON integer, or a real with no fractional
// part, within the 64-bit range. Anything else (texts included) gives nothing.
[[nodiscard]] std::optional<std::int64_t> jsonInteger(const Json& value);

// jsonInteger of a member of an object; nothing when the member is missing or not an object.
[[nodiscard]] std::optional<std::int64_t> jsonIntegerMember(const Json& object, const char* key);

// A decimal integer text with an optional minus sign and nothing around it (path ids, query
// parameters); nothing for anything else, including overflow.
[[nodiscard]] std::optional<std::int64_t> parseInteger(std::string_view text);

// Number of code points of a UTF-8 text (length limits count characters, not bytes).
[[nodiscard]] std::size_t utf8Length(std::string_view text);

// The text without surrounding ASCII white space.
[[nodiscard]] std::string trimmed(std::string_view text);

// ASCII lower case; other bytes unchanged.
[[nodiscard]] std::string asciiLower(std::string_view text);

// Compact JSON text; invalid UTF-8 (which can only come from query parameters) is replaced rather
// than failing the answer.
[[nodiscard]] std::string dumpJson(const Json& value);

// Seconds since the Unix epoch, and their ISO 8601 form in UTC with the suffix "Z".
[[nodiscard]] std::int64_t nowSeconds();
[[nodiscard]] std::string isoTimestamp(std::int64_t unixSeconds);

// "+2", "+0", "-1": the way bonuses are written on a character sheet.
[[nodiscard]] std::string signedNumber(std::int64_t value);

} // namespace devjson
