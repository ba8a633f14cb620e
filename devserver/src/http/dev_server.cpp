/*
 * Builds the whole local backend in one constructor and serves it over HTTP on the loopback
 * address. The constructor opens the database, seeds it, creates the services and puts hooks and
 * routes into the HTTP library's server; run() or start() then binds and accepts requests. A
 * routed request passes the timing hook, then a wrapper that turns results and exceptions into
 * JSON, then for most routes a token check, and last a service call. Handlers hold almost no
 * logic: they take ids, query values and the body out of the request and pass them on. The worker
 * threads share the services and the log, so stop() has to end serving before the object goes
 * away.
 */
#include "http/dev_server.h"

#include "http/dev_request_log.h"
#include "rules/dev_rules_catalogue.h"
#include "seed/dev_demo_seeder.h"
#include "services/dev_api_error.h"
#include "services/dev_auth_service.h"
#include "services/dev_character_service.h"
#include "services/dev_history_service.h"
#include "services/dev_level_up_service.h"
#include "services/dev_lobby_service.h"
#include "services/dev_notification_service.h"
#include "services/dev_password_hasher.h"
#include "services/dev_sync_service.h"
#include "services/dev_update_service.h"
#include "services/dev_wizard_service.h"
#include "store/dev_database.h"
#include "store/dev_notification_store.h"
#include "store/dev_user.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

using namespace devjson;

namespace {

const char* const jsonType = "application/json; charset=utf-8";

// Start of the request a worker thread is answering, for the duration in the log line. A request
// is read, routed and answered on one thread.
thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;

// Status and body are set together on purpose: the error handler below leaves any answer that has
// a body alone, so a 404 written here keeps its own message instead of the general one.
void writeJson(httplib::Response& response, int status, const Json& body)
{
    response.status = status;
    response.set_content(dumpJson(body), jsonType);
}

// Keeps an absent parameter apart from an empty one: without "page" the result is nullopt, with
// "?page=" it is an empty string. The text is passed on unparsed, so judging it is left to the
// service. When a key is repeated, the first value counts.
std::optional<std::string> queryParam(const httplib::Request& request, const char* key)
{
    if (!request.has_param(key)) {
        return std::nullopt;
    }
    return request.get_param_value(key);
}

// The whole value of the request's Authorization header. The library's get_header_value hands the
// value over as a C string, which ends at a zero byte: "Bearer <valid token>\0junk" would pass as
// the valid token. Here the stored value is taken whole, so such a header is refused like any
// other wrong token.
std::string authorizationHeader(const httplib::Request& request)
{
    // The library's header map ignores case, so "authorization" is found as well. A missing header
    // becomes an empty string, which the auth service receives like any other value.
    const auto found = request.headers.find("Authorization");
    return found == request.headers.end() ? std::string() : found->second;
}

// Decides whether a Host header may be echoed into an address by apiBaseUrl. "localhost:8080" and
// "[::1]:8080" pass; a slash, space, quote or "@" fails, so the value cannot add a path or user
// part. Only length and characters are checked, not whether the host exists or the port is a
// number.
bool isPlainHost(const std::string& host)
{
    if (host.empty() || host.size() > 255) {
        return false;
    }
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == ':' || c == '[' || c == ']';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

// The order of the steps matters: folder, database, services, seeding under the demo catalogue,
// then the served catalogue, and last the HTTP server. Nothing listens yet when this returns; that
// needs run() or start(). The log is built from m_options and not from the parameter, which has
// been moved from by then; this relies on m_options being declared before m_log.
DevServer::DevServer(DevServerOptions options)
    : m_options(std::move(options))
    , m_log(std::make_unique<DevRequestLog>(m_options.output))
{
    // Creates missing parent folders too, and an existing folder is no error. It has to come
    // before the database is opened, because the file lies inside this folder.
    std::filesystem::create_directories(m_options.dataDir);
    const auto file = m_options.dataDir / "devserver.sqlite";
    m_log->line("emberhall-devserver: database " + file.string());
    // A broken catalogue stops the start here, with the entry at fault named, instead of failing
    // the first request that needs it.
    std::optional<DevRulesCatalogue> served;
    // Without a catalogue file `served` stays empty, and the later use() call gets nullopt, the
    // same value that selects the demo catalogue for seeding.
    if (m_options.catalogueFile) {
        served = DevRulesCatalogue::fromFile(*m_options.catalogueFile);
    }
    // The demo accounts' sample characters are written with the demo catalogue's ids and numbers,
    // whichever catalogue is served: another catalogue may lack the races and classes they name.
    DevRulesCatalogue::use(std::nullopt);
    static_cast<void>(DevRulesCatalogue::instance());
    // The database and the hasher come first because the services are built from references to
    // them. The members are declared in this same order, so destruction runs backwards and the
    // services are gone before the database. Keep both orders in step when adding a service.
    m_database = std::make_unique<DevDatabase>(file);
    m_hasher = std::make_unique<DevPasswordHasher>(m_options.passwordStrength);
    m_auth = std::make_unique<DevAuthService>(*m_database, *m_hasher);
    m_characters = std::make_unique<DevCharacterService>(*m_database);
    m_levelUps = std::make_unique<DevLevelUpService>(*m_database);
    m_sync = std::make_unique<DevSyncService>(*m_database);
    m_history = std::make_unique<DevHistoryService>(*m_database);
    m_notifications = std::make_unique<DevNotificationService>(*m_database);
    m_update = std::make_unique<DevUpdateService>(m_options.update);
    m_wizard = std::make_unique<DevWizardService>(*m_database);
    m_lobbies = std::make_unique<DevLobbyService>(*m_database);

    // Has to finish before the catalogue is switched below, since the samples are written with the
    // demo catalogue's ids. The lines it returns are meant for the log.
    for (const auto& line : DevDemoSeeder(*m_database, *m_hasher).seedIfFirstStart(m_options.demoAccounts)) {
        m_log->line(line);
    }
    // From here on instance() gives the catalogue that the ruleset routes answer from, and the
    // slug logged next is the one the definitions route accepts.
    DevRulesCatalogue::use(std::move(served));
    m_log->line("rules catalogue: " + DevRulesCatalogue::instance().slug());
    if (m_options.update) {
        m_log->line("update offered: " + m_options.update->version + " for " + m_options.update->platform + " (" +
                    m_options.update->archive.string() + (m_options.update->force ? ", mandatory)" : ")"));
    }

    m_http = std::make_unique<httplib::Server>();
    // This is the number of connections served at once; further ones wait in the pool's queue. The
    // count is copied into the factory because the library calls it only when listening begins,
    // after this constructor has returned. The library takes ownership of the pool.
    const auto threads = static_cast<std::size_t>(m_options.threads);
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The library answers a larger body with 413 before any route runs; the error handler turns
    // that into a 400 with a JSON message.
    m_http->set_payload_max_length(m_options.maxBodyBytes);
    // After 1000 requests on one connection the library closes it, and the client has to connect
    // again.
    m_http->set_keep_alive_max_count(1000);
    // An idle kept-alive connection holds a worker thread, and the library's stop waits for each one
    // to time out: with the default of 5 s, a program left connected held up every stop (SIGTERM, a
    // test's restart) by 5 s and kept workers from new connections as long. Clients reconnect for
    // their next request after a pause of a second, which costs nothing on the loopback.
    m_http->set_keep_alive_timeout(1);
    // Small JSON answers: without this, Nagle's algorithm and delayed acknowledgements add tens of
    // milliseconds to each request on a kept-alive connection.
    m_http->set_tcp_nodelay(true);
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
    // server share the port silently instead of failing to start. The library calls this for its
    // listening socket only, so the socket is noted here for widening the backlog after the bind.
    m_http->set_socket_options([this](socket_t socket) {
        const int yes = 1;
        // Lets a restarted server bind its port at once, while closed connections of the previous
        // run still linger in TIME_WAIT.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listenSocket = socket;
    });
    // Hooks and routes are installed before any thread serves, because the library reads them from
    // its workers without a lock. They capture `this`, which is why the object can be neither
    // copied nor assigned.
    installHandlers();
    registerRoutes();
}

// Destroying a std::thread that is still joinable ends the program, and workers must not outlive
// the services they call, so serving ends before any member is destroyed. A thread inside run() is
// not joined here: run() has to have returned before the object is destroyed.
DevServer::~DevServer()
{
    stop();
}

std::string DevServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/api";
}

// On return the socket is bound and already listening, so clients can connect and queue, but they
// are answered only once listen_after_bind() runs. m_port is set in both branches before the log
// line, because baseUrl() reads it.
void DevServer::bind()
{
    // Loopback only: this server has demo accounts with published passwords.
    if (m_options.port == 0) {
        // Port 0 lets the system pick a free port. The library returns the number it got, or a
        // negative one on failure, so m_port can differ from m_options.port on this path.
        m_port = m_http->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
    } else {
        if (!m_http->bind_to_port("127.0.0.1", m_options.port)) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(m_options.port) +
                                     " (is another server running there?)");
        }
        m_port = m_options.port;
    }
    // cpp-httplib listens with a backlog of 5: twenty clients connecting at once overflow it, and
    // the overflowing ones wait for a retransmitted handshake (a second or more, a failure under
    // load). Its CPPHTTPLIB_LISTEN_BACKLOG definition cannot change that here: Debian builds the
    // library's code into libcpp-httplib.so, where the backlog is fixed. Listening again on the
    // bound socket, taken through the public socket-options hook, widens the queue.
    if (m_listenSocket >= 0) {
        ::listen(m_listenSocket, SOMAXCONN);
    }
    m_log->line("listening on " + baseUrl());
}

void DevServer::run()
{
    bind();
    // Blocks the calling thread until another one calls stop(). m_thread stays empty on this path,
    // so stop() has nothing to join and only ends the loop.
    m_http->listen_after_bind();
}

int DevServer::start()
{
    // Binding happens on the caller's thread so that a port in use is thrown to the caller. Thrown
    // inside the new thread, the same exception would end the program.
    bind();
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // stop() only ends a loop that is running, so wait for it before handing out the server.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checked about once a millisecond, so the wait lasts hardly longer than the real start-up.
    // The deadline uses the steady clock, which a change of the system time does not move.
    while (!m_http->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_port;
}

// The order is fixed: the library's stop makes listen_after_bind() return, and only then can the
// join finish. A later call finds m_thread no longer joinable and skips the join, so an explicit
// stop() followed by the destructor's is fine.
void DevServer::stop()
{
    if (m_http) {
        m_http->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::int64_t DevServer::addSampleCharacter(std::int64_t userId, int sample)
{
    // The caller takes the lock, and it is held until the new character's id is ready, as the
    // server may be answering requests meanwhile. addNotification below does the same.
    auto lock = m_database->lock();
    return DevDemoSeeder(*m_database, *m_hasher).addSampleCharacter(userId, sample);
}

std::int64_t DevServer::addNotification(std::int64_t userId, const std::string& type, const Json& data)
{
    auto lock = m_database->lock();
    return DevNotificationStore(*m_database).add(userId, type, data);
}

// Installs the four hooks around the routes. For one request they run in this order: timing before
// routing, the exception handler if something escapes the route, the error handler for a status of
// 400 or more, and the log line once the answer has been written.
void DevServer::installHandlers()
{
    // Unhandled tells the library to go on to the routes; this hook only notes the time.
    m_http->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_http->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            // A body means that a route or the exception handler has already worded the refusal
            // through writeJson. Only the library's own bare errors get past this check, such as a
            // path that matches no route.
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            // Only 413 changes its status, to 400. The others keep the one the library chose and
            // gain a JSON message, so a client can parse each of these errors the same way.
            switch (response.status) {
            case 404:
                writeJson(response, 404, Json{{"message", "Адрес не найден."}});
                break;
            case 413:
                // The body was not read; answer like any other unusable body.
                writeJson(response, 400, Json{{"message", "Тело запроса слишком большое."}});
                break;
            default:
                writeJson(response, response.status, Json{{"message", "Некорректный запрос."}});
                break;
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    // The second net behind json(). It catches what leaves the download route, which is registered
    // without that wrapper, and anything thrown that is not a std::exception, which json() lets
    // through.
    m_http->set_exception_handler(
        [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown failure";
            // An exception_ptr cannot be read directly; rethrowing it is the way to get at the
            // message. For other thrown types "unknown failure" stays in place.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& exception) {
                what = exception.what();
            } catch (...) {
            }
            m_log->line("error " + request.method + " " + DevRequestLog::printable(request.path) + ": " +
                        DevRequestLog::printable(what));
            // The client gets a fixed text only; the exception's message goes to the log.
            writeJson(response, 500, Json{{"message", "Внутренняя ошибка сервера."}});
        });
    m_http->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        // The dash stays for a request refused before routing, such as one with a malformed first
        // line. Resetting the start time after use matters for this: the worker thread goes on to
        // other requests, and a refused one would otherwise be logged with an earlier request's
        // start.
        std::string duration = "-";
        if (requestStart) {
            const auto elapsed = std::chrono::steady_clock::now() - *requestStart;
            duration = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + "ms";
            requestStart.reset();
        }
        // The library has already percent-decoded the path, so "%0A" in an address arrives here as
        // a real line break; without printable it would split the log line. The query string is
        // not part of request.path and stays out of the log.
        m_log->line(isoTimestamp(nowSeconds()) + " " + DevRequestLog::printable(request.method) + " " +
                    DevRequestLog::printable(request.path) + " " + std::to_string(response.status) + " " + duration);
    });
}

// Turns a function that returns JSON into a route. The handler finishes before writeJson begins,
// so a throw never leaves a half-written answer. Several workers may call the same stored handler
// at once, so a handler must not keep changing state of its own.
std::function<void(const httplib::Request&, httplib::Response&)> DevServer::json(Handler handler, int status)
{
    return [this, handler = std::move(handler), status](const httplib::Request& request, httplib::Response& response) {
        try {
            writeJson(response, status, handler(request));
        } catch (const DevApiError& error) {
            // A DevApiError is an expected refusal: it carries its own status and body and gets no
            // error line in the log. Its clause stands first because catch clauses are tried in
            // order, and the general one below answers 500.
            writeJson(response, error.status(), error.body());
        } catch (const std::exception& error) {
            m_log->line("error " + request.method + " " + DevRequestLog::printable(request.path) + ": " +
                        DevRequestLog::printable(error.what()));
            writeJson(response, 500, Json{{"message", "Внутренняя ошибка сервера."}});
        }
    };
}

// Adds the token check inside json(), so that a refusal thrown by authenticate() becomes an
// ordinary error answer. The check runs before the handler reads ids or the body: a request with
// both a wrong token and broken JSON is refused for the token. The user is a local copy that lives
// until the handler returns.
std::function<void(const httplib::Request&, httplib::Response&)> DevServer::authorized(UserHandler handler, int status)
{
    return json(
        [this, handler = std::move(handler)](const httplib::Request& request) {
            const DevUser user = m_auth->authenticate(authorizationHeader(request));
            return handler(user, request);
        },
        status);
}

// Returns a JSON object or throws a 400, so callers never have to check the type. An empty or
// blank body counts as {}, which lets a client send a DELETE or an accept with no body. Valid JSON
// of another kind, such as [], 5 or null, is refused.
Json DevServer::objectBody(const httplib::Request& request)
{
    if (trimmed(request.body).empty()) {
        return Json::object();
    }
    // Copying, printing and even freeing a JSON value recurse into its nesting, so a body nested
    // hundreds of thousands deep would overflow a worker's stack. No request needs more than a few
    // levels; deeper ones are refused while parsing.
    constexpr int maxDepth = 32;
    // A type of its own, unrelated to Json::exception, so that the two catch clauses below can
    // tell a body that is too deep from one that is malformed.
    struct TooDeep {};
    Json body;
    try {
        // The parser reports depth 0 for the start of the outermost object and one more for each
        // level inside it. Depth 33 is the first refused, which means anything placed inside the
        // 33rd nested container. Throwing stops the parse at once; returning true keeps the value,
        // while false would silently drop it.
        body = Json::parse(request.body, [](int depth, Json::parse_event_t, Json&) {
            if (depth > maxDepth) {
                throw TooDeep();
            }
            return true;
        });
    } catch (const TooDeep&) {
        throw DevApiError::badRequest("Тело запроса вложено слишком глубоко.");
    } catch (const Json::exception&) {
        throw DevApiError::badRequest("Тело запроса не является корректным JSON.");
    }
    if (!body.is_object()) {
        throw DevApiError::badRequest("Тело запроса должно быть JSON-объектом.");
    }
    return body;
}

// Reads the first captured group; matches[0] is the whole path, hence the check for more than one
// entry. The patterns admit digits only, but "0" matches them too, and ids start at 1. A number
// that is unusable gets the same 404 text as an id that does not exist.
std::int64_t DevServer::pathId(const httplib::Request& request, const char* notFoundText)
{
    const auto id = request.matches.size() > 1 ? parseInteger(request.matches[1].str()) : std::nullopt;
    if (!id || *id < 1) {
        throw DevApiError::notFound(notFoundText);
    }
    return *id;
}

std::string DevServer::apiBaseUrl(const httplib::Request& request) const
{
    const std::string host = request.get_header_value("Host");
    return "http://" + (isPlainHost(host) ? host : "127.0.0.1:" + std::to_string(m_port)) + "/api";
}

// A pattern has to match the whole path, so "/api/characters/(\d+)" does not swallow
// "/api/characters/5/history". The library takes the first match in order of registration; as no
// two patterns of one method overlap here, the order of these calls is free. Keep it so when
// adding a route.
void DevServer::registerRoutes()
{
    registerAuthRoutes();
    registerCharacterRoutes();
    registerSyncAndNotificationRoutes();
    registerWizardRoutes();
    registerAppRoutes();
    registerLobbyRoutes();
}

void DevServer::registerWizardRoutes()
{
    // The user is not used, yet the route still demands a valid token through authorized().
    m_http->Get("/api/character-wizard/bootstrap",
                authorized([](const DevUser&, const httplib::Request&) { return DevWizardService::bootstrap(); }));
    m_http->Get("/api/character-wizard/current", authorized([this](const DevUser& user, const httplib::Request&) {
                    return m_wizard->current(user.id);
                }));
    m_http->Post("/api/character-wizard/start", authorized(
                                                    [this](const DevUser& user, const httplib::Request& request) {
                                                        return m_wizard->start(user.id, objectBody(request));
                                                    },
                                                    201));
    m_http->Post(R"(/api/character-wizard/(\d+)/submit)",
                 authorized([this](const DevUser& user, const httplib::Request& request) {
                     // The id is read in a statement of its own because C++ leaves the evaluation
                     // order of call arguments open. This way a bad id always gives 404 before a
                     // bad body can give 400. The other routes that take both an id and a body do
                     // the same.
                     const auto id = pathId(request, "Черновик не найден.");
                     return m_wizard->submit(user.id, id, objectBody(request));
                 }));
}

void DevServer::registerAuthRoutes()
{
    // Register and login use json() rather than authorized(), since the caller has no token yet.
    m_http->Post(
        "/api/auth/register",
        json([this](const httplib::Request& request) { return m_auth->registerUser(objectBody(request)); }, 201));
    m_http->Post("/api/auth/login",
                 json([this](const httplib::Request& request) { return m_auth->login(objectBody(request)); }));
    m_http->Get("/api/auth/me",
                authorized([](const DevUser& user, const httplib::Request&) { return DevAuthService::me(user); }));
    // Also without authorized(): the header goes to the service as it came, so logout itself
    // decides how to treat a missing or unknown token.
    m_http->Post("/api/auth/logout", json([this](const httplib::Request& request) {
                     return m_auth->logout(authorizationHeader(request));
                 }));
}

void DevServer::registerCharacterRoutes()
{
    // Static, so the route lambdas can use it without capturing it, and it stays valid when they
    // run long after this function has returned.
    static const char* const notFound = "Персонаж не найден.";
    m_http->Get("/api/characters", authorized([this](const DevUser& user, const httplib::Request&) {
                    return m_characters->list(user.id);
                }));
    m_http->Get(R"(/api/characters/(\d+))", authorized([this](const DevUser& user, const httplib::Request& request) {
                    return m_characters->detail(user.id, pathId(request, notFound));
                }));
    m_http->Delete(R"(/api/characters/(\d+))", authorized([this](const DevUser& user, const httplib::Request& request) {
                       return m_characters->remove(user.id, pathId(request, notFound));
                   }));
    m_http->Put(R"(/api/characters/(\d+)/freeform)",
                authorized([this](const DevUser& user, const httplib::Request& request) {
                    const auto id = pathId(request, notFound);
                    // The device name comes from the authenticated user, not from the body, so a
                    // client cannot name another device in its request. Level-up and sync pass it
                    // the same way.
                    return m_characters->freeform(user.id, id, objectBody(request), user.deviceName);
                }));
    m_http->Get(R"(/api/characters/(\d+)/history)",
                authorized([this](const DevUser& user, const httplib::Request& request) {
                    const auto id = pathId(request, notFound);
                    return m_history->page(user.id, id, queryParam(request, "page"), queryParam(request, "per_page"));
                }));
    m_http->Get(R"(/api/characters/(\d+)/level-up)",
                authorized([this](const DevUser& user, const httplib::Request& request) {
                    return m_levelUps->state(user.id, pathId(request, notFound));
                }));
    m_http->Post(R"(/api/characters/(\d+)/level-up/submit)",
                 authorized([this](const DevUser& user, const httplib::Request& request) {
                     const auto id = pathId(request, notFound);
                     return m_levelUps->submit(user.id, id, objectBody(request), user.deviceName);
                 }));
    m_http->Get("/api/rulesets", authorized([](const DevUser&, const httplib::Request&) {
                    return DevRulesCatalogue::instance().rulesetsJson();
                }));
    m_http->Get(R"(/api/rulesets/([^/]+)/definitions)", authorized([](const DevUser&, const httplib::Request& request) {
                    // One catalogue is served at a time, so any other slug is a 404. matches[1]
                    // needs no size check, because the group is a required part of the pattern.
                    if (request.matches[1].str() != DevRulesCatalogue::instance().slug()) {
                        throw DevApiError::notFound("Набор правил не найден.");
                    }
                    return DevRulesCatalogue::instance().definitionsJson();
                }));
}

void DevServer::registerSyncAndNotificationRoutes()
{
    m_http->Post("/api/sync/push", authorized([this](const DevUser& user, const httplib::Request& request) {
                     return m_sync->push(user.id, objectBody(request), user.deviceName);
                 }));
    m_http->Get("/api/notifications", authorized([this](const DevUser& user, const httplib::Request& request) {
                    return m_notifications->page(user.id, queryParam(request, "limit"),
                                                 queryParam(request, "before_id"));
                }));
    m_http->Patch(R"(/api/notifications/(\d+)/read)",
                  authorized([this](const DevUser& user, const httplib::Request& request) {
                      return m_notifications->markRead(user.id, pathId(request, "Уведомление не найдено."));
                  }));
}

void DevServer::registerAppRoutes()
{
    // No token is needed here. The service gets the base address the client used, next to the
    // platform and version, which are nullopt when left out.
    m_http->Get("/api/app/check-update", json([this](const httplib::Request& request) {
                    return m_update->check(queryParam(request, "platform"), queryParam(request, "version"),
                                           apiBaseUrl(request));
                }));
    // The update client downloads without a token, like the check.
    m_http->Get(R"(/api/app/updates/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        // The name from the address goes only to downloadFile, and the file opened is the path
        // that it returns. An empty result and a file that cannot be opened both end in the same
        // 404.
        const auto file = m_update->downloadFile(request.matches[1].str());
        // Shared because the library calls the content provider after this handler has returned,
        // and stores it in a std::function, which needs a copyable closure; an ifstream cannot be
        // copied.
        auto stream = file ? std::make_shared<std::ifstream>(*file, std::ios::binary) : nullptr;
        if (!stream || !*stream) {
            writeJson(response, 404, Json{{"message", "Файл обновления не найден."}});
            return;
        }
        std::error_code error;
        // The overload with an error code does not throw, so a file that vanishes after being
        // opened gives a 404 and not a 500.
        const auto size = std::filesystem::file_size(*file, error);
        if (error) {
            writeJson(response, 404, Json{{"message", "Файл обновления не найден."}});
            return;
        }
        response.set_header("Content-Disposition", "attachment; filename=\"" + file->filename().string() + "\"");
        // The size is announced as the answer's length, and the library then calls the provider
        // until that many bytes are sent. A file of 150000 bytes goes out in pieces of 65536,
        // 65536 and 18928.
        response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                      [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          char buffer[64 * 1024];
                                          // Each call seeks anew, because the library names the
                                          // offset it wants, and a Range request may begin in the
                                          // middle of the file.
                                          stream->seekg(static_cast<std::streamoff>(offset));
                                          const auto chunk = std::min(length, sizeof buffer);
                                          stream->read(buffer, static_cast<std::streamsize>(chunk));
                                          const auto got = static_cast<std::size_t>(stream->gcount());
                                          // False ends the transfer: either the file has become
                                          // shorter than announced and nothing more can be read,
                                          // or the client has gone away and the write failed.
                                          return got > 0 && sink.write(buffer, got);
                                      });
    });
}

void DevServer::registerLobbyRoutes()
{
    static const char* const notFound = "Лобби не найдено.";
    // The second number of a member or invitation path.
    const auto secondId = [](const httplib::Request& request, const char* notFoundText) {
        // Follows the same rule as pathId, but for the second group: "/api/lobbies/7/members/12"
        // gives 7 there and 12 here.
        const auto id = request.matches.size() > 2 ? parseInteger(request.matches[2].str()) : std::nullopt;
        if (!id || *id < 1) {
            throw DevApiError::notFound(notFoundText);
        }
        return *id;
    };
    m_http->Get("/api/lobbies",
                authorized([this](const DevUser& user, const httplib::Request&) { return m_lobbies->list(user.id); }));
    m_http->Post("/api/lobbies", authorized(
                                     [this](const DevUser& user, const httplib::Request& request) {
                                         return m_lobbies->create(user.id, objectBody(request));
                                     },
                                     201));
    m_http->Get(R"(/api/lobbies/(\d+))", authorized([this](const DevUser& user, const httplib::Request& request) {
                    return m_lobbies->detail(user.id, pathId(request, notFound));
                }));
    m_http->Patch(R"(/api/lobbies/(\d+))", authorized([this](const DevUser& user, const httplib::Request& request) {
                      const auto id = pathId(request, notFound);
                      return m_lobbies->update(user.id, id, objectBody(request));
                  }));
    m_http->Put(R"(/api/lobbies/(\d+)/next-game)",
                authorized([this](const DevUser& user, const httplib::Request& request) {
                    const auto id = pathId(request, notFound);
                    return m_lobbies->scheduleGame(user.id, id, objectBody(request));
                }));
    m_http->Put(R"(/api/lobbies/(\d+)/my-character)",
                authorized([this](const DevUser& user, const httplib::Request& request) {
                    const auto id = pathId(request, notFound);
                    return m_lobbies->selectCharacter(user.id, id, objectBody(request));
                }));
    m_http->Delete(R"(/api/lobbies/(\d+)/membership)",
                   authorized([this](const DevUser& user, const httplib::Request& request) {
                       const auto id = pathId(request, notFound);
                       return m_lobbies->leave(user.id, id, objectBody(request));
                   }));
    // secondId is captured by value because it is a local of this function, while the route runs
    // after the function has returned. Lobby, second id and body are checked in that order, so the
    // first fault decides the answer.
    m_http->Post(R"(/api/lobbies/(\d+)/transfer-master/(\d+))",
                 authorized([this, secondId](const DevUser& user, const httplib::Request& request) {
                     const auto id = pathId(request, notFound);
                     const auto member = secondId(request, "Участник не найден.");
                     return m_lobbies->transferMaster(user.id, id, member, objectBody(request));
                 }));
    m_http->Delete(R"(/api/lobbies/(\d+)/members/(\d+))",
                   authorized([this, secondId](const DevUser& user, const httplib::Request& request) {
                       const auto id = pathId(request, notFound);
                       const auto member = secondId(request, "Участник не найден.");
                       return m_lobbies->removeMember(user.id, id, member, objectBody(request));
                   }));
    m_http->Patch(R"(/api/lobbies/(\d+)/members/(\d+))",
                  authorized([this, secondId](const DevUser& user, const httplib::Request& request) {
                      const auto id = pathId(request, notFound);
                      const auto member = secondId(request, "Участник не найден.");
                      return m_lobbies->changeRole(user.id, id, member, objectBody(request));
                  }));
    m_http->Get(R"(/api/lobbies/(\d+)/invitations)",
                authorized([this](const DevUser& user, const httplib::Request& request) {
                    return m_lobbies->invitations(user.id, pathId(request, notFound));
                }));
    m_http->Post(R"(/api/lobbies/(\d+)/invitations)", authorized(
                                                          [this](const DevUser& user, const httplib::Request& request) {
                                                              const auto id = pathId(request, notFound);
                                                              return m_lobbies->createInvitation(user.id, id,
                                                                                                 objectBody(request));
                                                          },
                                                          201));
    m_http->Delete(R"(/api/lobbies/(\d+)/invitations/(\d+))",
                   authorized([this, secondId](const DevUser& user, const httplib::Request& request) {
                       const auto id = pathId(request, notFound);
                       const auto invitation = secondId(request, "Приглашение не найдено.");
                       return m_lobbies->revokeInvitation(user.id, id, invitation, objectBody(request));
                   }));
    // Any code reaches the service (a typed one may hold a slash), which answers an unknown one
    // with the code the client words as "not found".
    m_http->Post(R"(/api/lobby-invitations/(.+)/accept)",
                 authorized([this](const DevUser& user, const httplib::Request& request) {
                     // The group takes as much as it can while the path still ends in "/accept":
                     // "/api/lobby-invitations/a/b/accept" gives the code "a/b".
                     return m_lobbies->acceptInvitation(user.id, request.matches[1].str(), objectBody(request));
                 }));
}
