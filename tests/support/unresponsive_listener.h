#pragma once

#include <QString>

#include <vector>

// A port on 127.0.0.1 where connections are never established: a listening socket that never
// accepts, whose queue of pending connections is already full, so the kernel drops every further
// handshake and a client's connect just waits. For tests of connect time-outs without depending on
// how the machine routes unreachable addresses. (POSIX only.)
class UnresponsiveListener {
public:
    UnresponsiveListener();
    ~UnresponsiveListener();

    UnresponsiveListener(const UnresponsiveListener&) = delete;
    UnresponsiveListener& operator=(const UnresponsiveListener&) = delete;

    [[nodiscard]] int port() const noexcept { return m_port; }
    // "http://127.0.0.1:PORT" followed by `prefix`.
    [[nodiscard]] QString baseUrl(const QString& prefix = QStringLiteral("/api")) const;

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};
