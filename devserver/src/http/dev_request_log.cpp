#include "http/dev_request_log.h"

#include <algorithm>
#include <ostream>

namespace {

constexpr std::size_t maxPrintedBytes = 300;

void appendEscaped(std::string& result, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    result += "\\x";
    result += digits[byte >> 4];
    result += digits[byte & 0x0F];
}

// Length of the well-formed UTF-8 sequence at `index`, or 0 when the bytes there are not one
// (stray continuation bytes, overlong forms, surrogates, values above U+10FFFF, a cut sequence).
std::size_t sequenceLength(const std::string& text, std::size_t index, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (index + length > text.size()) {
        return 0;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        const auto next = static_cast<unsigned char>(text[index + offset]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

DevRequestLog::DevRequestLog(std::ostream* output)
    : m_output(output)
{
}

void DevRequestLog::line(const std::string& text)
{
    if (!m_output) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    *m_output << text << std::endl;
}

std::string DevRequestLog::printable(const std::string& text)
{
    std::string result;
    result.reserve(std::min(text.size(), maxPrintedBytes) + 3);
    std::size_t index = 0;
    while (index < text.size()) {
        if (result.size() >= maxPrintedBytes) {
            result += "...";
            break;
        }
        char32_t codePoint = 0;
        const std::size_t length = sequenceLength(text, index, codePoint);
        // C0 controls and DEL, the C1 controls U+0080 to U+009F (a terminal may act on them, and on
        // their raw 8-bit bytes in a non-UTF-8 locale) and every byte outside well-formed UTF-8 are
        // written as \xNN, byte by byte; the backslash is doubled so an escape cannot be forged.
        const bool control = codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F);
        if (length == 0 || control) {
            const std::size_t count = length == 0 ? 1 : length;
            for (std::size_t offset = 0; offset < count; ++offset) {
                appendEscaped(result, static_cast<unsigned char>(text[index + offset]));
            }
            index += count;
        } else if (codePoint == '\\') {
            result += "\\\\";
            ++index;
        } else {
            result.append(text, index, length);
            index += length;
        }
    }
    return result;
}
