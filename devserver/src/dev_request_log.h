#pragma once

#include <iosfwd>
#include <mutex>
#include <string>

// Whole lines to the server's output from any thread; silent without an output. Lines never hold
// request bodies, headers or query strings, so no password or token reaches the log.
class DevRequestLog {
public:
    explicit DevRequestLog(std::ostream* output);

    void line(const std::string& text);
    // Control characters of outside input replaced, so that a crafted path cannot forge lines.
    [[nodiscard]] static std::string printable(const std::string& text);

private:
    std::ostream* m_output;
    std::mutex m_mutex;
};
