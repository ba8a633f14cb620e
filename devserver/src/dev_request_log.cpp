/*
 * Writes log lines one at a time under a mutex and turns outside text into a short printable form.
 */
#include "dev_request_log.h"

#include <algorithm>
#include <ostream>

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
    result.reserve(std::min<std::size_t>(text.size(), 300));
    for (const char c : text) {
        if (result.size() >= 300) {
            result += "...";
            break;
        }
        // Plain char may be signed, so bytes from 0x80 up would compare as negative and count as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        result += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return result;
}
