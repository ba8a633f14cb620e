/*
 * Serves scripted HTTP answers from a real server on the loopback interface and records what
 * clients send. The constructor binds a free port and returns once a background thread is
 * listening. On a worker thread, serve() records the request, picks the route's next answer, waits
 * out its delay and then sends it or cuts the connection. Tests add routes and read requests from
 * their own thread, so a single mutex in State guards both. The destructor wakes delayed answers
 * and idle connections before it joins the thread.
 */
#include "fake_backend.h"

#include <httplib.h>

#include <QMap>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#ifndef _WIN32
#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

// Enough workers that idle keep-alive connections of several clients never starve a new request.
constexpr size_t WorkerCount = 24;

using Script = std::variant<QList<FakeResponse>, FakeHandler>;

// A scripted route and the number of requests it has had, which selects the next answer from a
// list.
struct Route {
    Script script;
    int calls = 0;
};

#ifndef _WIN32
// Returns the port in host byte order, or -1 for other address families such as Unix sockets,
// which then match no TCP port.
int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

// httplib gives a handler no access to its connection, so the connection's socket is found among the
// process's descriptors by its two ports. `remotePort` < 0 matches every connection to `localPort`.
// shutdown() wakes the worker that serves the socket without closing a descriptor it still owns.
void shutdownConnections(int localPort, int remotePort)
{
    // The numbers are collected first and the directory closed before any socket is touched, so
    // the listing's own descriptor is no longer open.
    std::vector<int> descriptors;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                descriptors.push_back(std::atoi(entry->d_name));
            }
        }
        closedir(dir);
    } else {
        // Without /proc the descriptor numbers are simply tried in turn; those that are not
        // connected sockets drop out below.
        for (int fd = 0; fd < 4096; ++fd) {
            descriptors.push_back(fd);
        }
    }
    for (const int fd : descriptors) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // getsockname() fails for closed descriptors and non-sockets, getpeername() for the
        // listening socket, so only connected sockets get past this.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;
        }
        // A client in the same process has the ports the other way round. With the server on 40000
        // and a client on 51000, only the server's end has 40000 as its local port, so the
        // client's own descriptor is left alone.
        if (portOf(local) == localPort && (remotePort < 0 || portOf(peer) == remotePort)) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
}
#endif

// accept() reports malformed text as false where parse() would throw, so record() can call parse()
// after this check.
bool isJsonText(const std::string& body)
{
    return !body.empty() && Json::accept(body);
}

} // namespace

FakeResponse FakeResponse::json(Json body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// An empty content type is sent as text/plain. The bytes go out unchanged, so binary data such as
// a signature works too.
FakeResponse FakeResponse::text(QByteArray raw, int status, QString contentType)
{
    FakeResponse response;
    response.status = status;
    response.rawBody = std::move(raw);
    response.contentType = std::move(contentType);
    return response;
}

// Sets neither body, so only the status and any added headers are sent.
FakeResponse FakeResponse::empty(int status)
{
    FakeResponse response;
    response.status = status;
    return response;
}

FakeResponse FakeResponse::drop()
{
    FakeResponse response;
    response.dropConnection = true;
    return response;
}

// Works on a copy, as withHeader() does, so calls can be chained and the original answer reused in
// another route.
FakeResponse FakeResponse::after(std::chrono::milliseconds wait) const
{
    FakeResponse copy = *this;
    copy.delay = wait;
    return copy;
}

FakeResponse FakeResponse::withHeader(QByteArray name, QByteArray value) const
{
    FakeResponse copy = *this;
    // Appends without looking for the name, so adding the same header twice keeps both entries.
    copy.headers.append({std::move(name), std::move(value)});
    return copy;
}

// Returns the first match, ignoring case. A missing header and an empty one both give an empty
// string; hasHeader() tells them apart.
QString RecordedRequest::header(const QString& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(const QString& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& item) { return item.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Percent escapes are decoded, so q=a%20b gives "a b"; a missing key gives an empty string.
QString RecordedRequest::queryValue(const QString& key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// Everything the server's threads touch. They hold a raw pointer to it, so it must live until the
// destructor has joined the server thread.
struct FakeBackend::State {
    QString prefix;
    httplib::Server server;
    std::thread thread;
    // Written before the server thread starts and not changed afterwards, which is why it is read
    // without the lock.
    int port = 0;

    // Guards routes, requests and stopping.
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    QMap<QString, Route> routes; // key: METHOD + " " + relative path
    QList<RecordedRequest> requests;

    // The method is upper-cased, so "get" and "GET" share a route; the path stays case-sensitive.
    static QString routeKey(const QString& method, const QString& path) { return method.toUpper() + u' ' + path; }

    RecordedRequest record(const httplib::Request& request) const
    {
        RecordedRequest recorded;
        recorded.method = QString::fromStdString(request.method);
        recorded.fullPath = QString::fromStdString(request.path);
        recorded.path = recorded.fullPath;
        // With the prefix "/api", a request for "/api/users" is recorded as "/users", the form in
        // which routes are registered. Paths outside the prefix are kept whole.
        if (!prefix.isEmpty() && recorded.fullPath.startsWith(prefix)) {
            recorded.path = recorded.fullPath.mid(prefix.size());
        }
        // httplib's path has the query removed, so it is taken from the raw target, still encoded,
        // for QUrlQuery to decode.
        const auto queryStart = request.target.find('?');
        if (queryStart != std::string::npos) {
            recorded.query = QUrlQuery(QString::fromStdString(request.target.substr(queryStart + 1)));
        }
        for (const auto& [name, value] : request.headers) {
            recorded.headers.append({QString::fromStdString(name), QString::fromStdString(value)});
        }
        recorded.body = QByteArray::fromStdString(request.body);
        // An empty or malformed body leaves the json field unset; the raw bytes are kept either
        // way.
        if (isJsonText(request.body)) {
            recorded.json = Json::parse(request.body);
        }
        return recorded;
    }

    // The script of the request's route, advanced by one call, under the lock.
    std::variant<FakeResponse, FakeHandler> nextScript(const RecordedRequest& request)
    {
        std::lock_guard lock(mutex);
        Route* route = nullptr;
        // An exact route wins over any wildcard, however long the wildcard's stem is.
        const auto exact = routes.find(routeKey(request.method, request.path));
        if (exact != routes.end()) {
            route = &exact.value();
        } else {
            // Starts below zero so that a bare "*", whose stem has length 0, can still be chosen.
            qsizetype bestLength = -1;
            const QString methodPrefix = request.method.toUpper() + u' ';
            for (auto it = routes.begin(); it != routes.end(); ++it) {
                const QString& key = it.key();
                if (!key.startsWith(methodPrefix) || !key.endsWith(u'*')) {
                    continue;
                }
                const QString stem = key.mid(methodPrefix.size(), key.size() - methodPrefix.size() - 1);
                if (request.path.startsWith(stem) && stem.size() > bestLength) {
                    bestLength = stem.size();
                    route = &it.value();
                }
            }
        }
        if (!route) {
            return FakeResponse::json(Json{{"message", "not found"}}, 404);
        }
        const int call = route->calls++;
        if (const auto* handler = std::get_if<FakeHandler>(&route->script)) {
            // The handler is returned, not called, because the lock is still held: a handler that
            // called on() or requests() here would deadlock.
            return *handler;
        }
        const auto& queue = std::get<QList<FakeResponse>>(route->script);
        if (queue.isEmpty()) {
            return FakeResponse::empty(200);
        }
        // The last answer repeats once the list is used up: with two answers, calls 0, 1 and 2 get
        // entries 0, 1 and 1.
        return queue.at(std::min<qsizetype>(call, queue.size() - 1));
    }

    void serve(const httplib::Request& request, httplib::Response& response)
    {
        const RecordedRequest recorded = record(request);
        {
            // Recorded before the answer is chosen, so a test can see a request while its reply is
            // still delayed.
            std::lock_guard lock(mutex);
            requests.append(recorded);
        }
        auto script = nextScript(recorded);
        FakeResponse answer;
        if (auto* handler = std::get_if<FakeHandler>(&script)) {
            // Runs on a worker thread without the lock, so requests in parallel may enter the same
            // handler at once; state it shares needs its own protection.
            answer = (*handler)(recorded);
        } else {
            answer = std::get<FakeResponse>(std::move(script));
        }

        if (answer.delay.count() > 0) {
            // The wait ends early when the backend shuts down, so a destructor never waits it out.
            std::unique_lock lock(mutex);
            // True only when stopping is set; a plain time-out returns false and the answer goes
            // out. The lock is released while waiting, so other requests carry on.
            if (stopped.wait_for(lock, answer.delay, [this] { return stopping; })) {
                // Shutting down: the client must not get an answer that was still held back.
                answer.dropConnection = true;
            }
        }

        if (answer.dropConnection) {
#ifndef _WIN32
            // Both ports together single out this one connection; the client's others stay open.
            shutdownConnections(request.local_port, request.remote_port);
#endif
            // Leaves the handler without filling in a response; the exception handler set in the
            // constructor catches it.
            throw std::runtime_error("connection dropped by script");
        }

        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name.toStdString(), value.toStdString());
        }
        // A JSON body takes precedence if both kinds are set. With neither, no content is set.
        if (answer.body) {
            const QString type = answer.contentType.isEmpty() ? QStringLiteral("application/json") : answer.contentType;
            // Invalid UTF-8 becomes replacement characters; the default error handler would throw
            // in the middle of answering.
            response.set_content(answer.body->dump(-1, ' ', false, Json::error_handler_t::replace), type.toStdString());
        } else if (answer.rawBody) {
            const QString type = answer.contentType.isEmpty() ? QStringLiteral("text/plain") : answer.contentType;
            response.set_content(answer.rawBody->toStdString(), type.toStdString());
        }
    }
};

FakeBackend::FakeBackend(QString prefix)
    : m_state(std::make_unique<State>())
{
#ifndef _WIN32
    // A client that gives up (a time-out, an abort) leaves the server writing to a closed socket;
    // httplib does not ask for MSG_NOSIGNAL, so the write must not raise SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // "/api/" becomes "/api" and "/" becomes empty, so a recorded path keeps its leading slash
    // once the prefix is cut off.
    while (prefix.endsWith(u'/')) {
        prefix.chop(1);
    }
    m_state->prefix = prefix;
    State* state = m_state.get();
    // The server takes ownership of the pool.
    state->server.new_task_queue = [] { return new httplib::ThreadPool(WorkerCount); };
    const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->serve(request, response);
    };
    const std::string any = ".*";
    state->server.Get(any, handler);
    state->server.Post(any, handler);
    state->server.Put(any, handler);
    state->server.Patch(any, handler);
    state->server.Delete(any, handler);
    state->server.Options(any, handler);
    // A dropped connection is an exception by design; nothing else should be written for it.
    state->server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) { response.status = 500; });
    state->server.set_keep_alive_timeout(2);

    // Binding happens here and not on the thread, so the port is known at once and a failure can
    // be thrown while there is no thread to join.
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0) {
        throw std::runtime_error("fake backend: cannot bind a port on 127.0.0.1");
    }
    // Blocks in that thread until stop() is called.
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() before listen started would be lost and the join would hang.
    while (!state->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeBackend::~FakeBackend()
{
    {
        // Set under the lock so that a worker about to wait cannot check the flag, miss the
        // notification and sleep through its whole delay.
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->stopped.notify_all();
    // Stops accepting first, so no new connection appears after the open ones are shut down below.
    m_state->server.stop();
#ifndef _WIN32
    // Workers keep idle keep-alive connections open for seconds; wake them so the join is quick.
    shutdownConnections(m_state->port, -1);
#endif
    if (m_state->thread.joinable()) {
        m_state->thread.join();
    }
}

void FakeBackend::on(const QString& method, const QString& path, FakeResponse response)
{
    // A list of one, so the same answer is given to every call.
    on(method, path, QList<FakeResponse>{std::move(response)});
}

void FakeBackend::on(const QString& method, const QString& path, QList<FakeResponse> responses)
{
    std::lock_guard lock(m_state->mutex);
    // Replaces an existing route of the same key and starts its call count again at 0.
    m_state->routes.insert(State::routeKey(method, path), Route{std::move(responses), 0});
}

void FakeBackend::on(const QString& method, const QString& path, FakeHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->routes.insert(State::routeKey(method, path), Route{std::move(handler), 0});
}

// Until new routes are added, requests get the 404 answer; those already recorded stay.
void FakeBackend::clearRoutes()
{
    std::lock_guard lock(m_state->mutex);
    m_state->routes.clear();
}

QList<RecordedRequest> FakeBackend::requests() const
{
    std::lock_guard lock(m_state->mutex);
    // Returns a copy, so the caller can go through it while workers append more.
    return m_state->requests;
}

// Compares the path without prefix or query, and exactly: a "*" here is not a wildcard.
QList<RecordedRequest> FakeBackend::requestsTo(const QString& method, const QString& path) const
{
    std::lock_guard lock(m_state->mutex);
    QList<RecordedRequest> matching;
    for (const auto& request : m_state->requests) {
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

// Leaves the routes and their call counts alone, so a list of answers continues where it was.
void FakeBackend::clearRequests()
{
    std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

QString FakeBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_state->port).arg(m_state->prefix);
}

QString FakeBackend::url(const QString& path) const
{
    // Plain joining, so the path needs its own leading slash: prefix "/api" and "/me" end in
    // "/api/me".
    return baseUrl() + path;
}

int FakeBackend::port() const
{
    return m_state->port;
}
