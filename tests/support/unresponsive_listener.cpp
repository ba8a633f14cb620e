/*
 * Binds a listening socket to a loopback port and then uses up its queue of pending connections
 * with client sockets of its own. Nothing here accepts, so the queue stays full while the listener
 * and those fillers are open, which is until the destructor.
 */
#include "unresponsive_listener.h"

#include <stdexcept>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

UnresponsiveListener::UnresponsiveListener()
{
#ifdef _WIN32
    throw std::runtime_error("UnresponsiveListener needs POSIX sockets");
#else
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port. getsockname then writes the chosen one back into
    // address, which the fillers connect to.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the listener is closed here.
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        throw std::runtime_error("UnresponsiveListener: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // Fill the accept queue (a backlog of 0 still holds one connection) and leave a spare
    // handshake waiting, so that every later connect is dropped by the kernel.
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler < 0) {
            continue;
        }
        ::fcntl(filler, F_SETFL, ::fcntl(filler, F_GETFL) | O_NONBLOCK);
        (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Kept whatever connect returned: a non-blocking socket normally reports a handshake still
        // in progress, and a blocking one could hang the constructor.
        m_fillers.push_back(filler);
    }
#endif
}

UnresponsiveListener::~UnresponsiveListener()
{
#ifndef _WIN32
    for (const int filler : m_fillers) {
        ::close(filler);
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
#endif
}

QString UnresponsiveListener::baseUrl(const QString& prefix) const
{
    // The prefix goes in last, so a percent sign in it is not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(prefix);
}
