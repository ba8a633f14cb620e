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
    // Outside input made safe for a terminal: control characters (C0, DEL and C1), and bytes that
    // are not well-formed UTF-8, written as \xNN, so that a crafted path can neither forge lines
    // nor send the terminal commands. Cut after about 300 bytes.
    [[nodiscard]] static std::string printable(const std::string& text);

private:
    std::ostream* m_output;
    std::mutex m_mutex;
};
