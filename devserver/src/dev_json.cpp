/*
 * Small helpers for reading and writing JSON, numbers, text and times. The readers of numbers
 * return an empty optional for input they cannot represent exactly, instead of rounding, cutting
 * off or throwing, so callers have to test the result. The text helpers work on bytes and do not
 * depend on the locale.
 */
#include "dev_json.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace devjson {

// Accepts a float with a whole value: 5.0 gives 5, while 5.5, true and the string "5" give
// nothing.
std::optional<std::int64_t> jsonInteger(const Json& value)
{
    // Must come first: is_number_integer() is also true for unsigned values, and one above the
    // signed maximum would then turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // The range is tested before the cast, because converting a double that does not fit is
        // undefined behaviour.
        const double number = value.get<double>();
        // 2^63 itself is not representable, hence the strict upper bound.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18 ||
            number >= 9.2233720368547758e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// A value that is no object, a missing key and a member that is no integer all give the same empty
// result.
std::optional<std::int64_t> jsonIntegerMember(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : jsonInteger(*found);
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t result = 0;
    // from_chars accepts neither leading blanks nor a plus sign and reports overflow. Comparing
    // `end` refuses trailing text, as in "12ab".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return result;
}

std::size_t utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes (10xxxxxx) do not start a code point.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// Bytes outside A to Z are kept, so UTF-8 letters beyond ASCII are neither changed nor broken.
std::string asciiLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// Writes compact JSON. Invalid UTF-8 becomes the replacement character; the library's default
// handler would throw.
std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoTimestamp(std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    // The form with a caller's buffer, since gmtime shares one between threads. It gives UTC, as
    // the Z in the format says: 0 becomes 1970-01-01T00:00:00Z.
    gmtime_r(&time, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

// Zero counts as positive: 0 gives "+0", 3 gives "+3" and -1 gives "-1".
std::string signedNumber(std::int64_t value)
{
    return value < 0 ? std::to_string(value) : "+" + std::to_string(value);
}

} // namespace devjson
