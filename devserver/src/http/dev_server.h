#pragma once

#include "dev_json.h"
#include "dev_server_options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class DevAuthService;
class DevCharacterService;
class DevDatabase;
class DevHistoryService;
class DevLevelUpService;
class DevLobbyService;
class DevNotificationService;
class DevPasswordHasher;
class DevRequestLog;
class DevSyncService;
class DevUpdateService;
class DevWizardService;
struct DevUser;

// The local backend: opens (and on the first start seeds) the database of the data folder and
// answers the API under "/api" on 127.0.0.1. `run` serves on the calling thread until `stop`;
// `start` serves on a thread of its own (tests, benchmarks) and returns once requests are taken.
class DevServer {
public:
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds and serves until stop(). Throws when the port cannot be bound.
    void run();
    // Binds, serves in the background and returns the port.
    int start();
    // Safe from any thread, and more than once.
    void stop();

    [[nodiscard]] int port() const noexcept { return m_port; }
    [[nodiscard]] std::string baseUrl() const;
    [[nodiscard]] DevDatabase& database() noexcept { return *m_database; }

    // Test and benchmark set-up through the library (there is no endpoint that creates characters).
    std::int64_t addSampleCharacter(std::int64_t userId, int sample);
    std::int64_t addNotification(std::int64_t userId, const std::string& type, const Json& data);

private:
    using Handler = std::function<Json(const httplib::Request&)>;
    using UserHandler = std::function<Json(const DevUser&, const httplib::Request&)>;

    void bind();
    void registerRoutes();
    void registerAuthRoutes();
    void registerCharacterRoutes();
    void registerSyncAndNotificationRoutes();
    void registerWizardRoutes();
    void registerAppRoutes();
    void registerLobbyRoutes();
    void installHandlers();

    // Wraps a handler: JSON answer with `status`, refusals as error bodies.
    [[nodiscard]] std::function<void(const httplib::Request&, httplib::Response&)> json(Handler handler,
                                                                                        int status = 200);
    [[nodiscard]] std::function<void(const httplib::Request&, httplib::Response&)> authorized(UserHandler handler,
                                                                                              int status = 200);
    [[nodiscard]] static Json objectBody(const httplib::Request& request);
    [[nodiscard]] static std::int64_t pathId(const httplib::Request& request, const char* notFoundText);
    [[nodiscard]] std::string apiBaseUrl(const httplib::Request& request) const;

    DevServerOptions m_options;
    std::unique_ptr<DevRequestLog> m_log;
    std::unique_ptr<DevDatabase> m_database;
    std::unique_ptr<DevPasswordHasher> m_hasher;
    std::unique_ptr<DevAuthService> m_auth;
    std::unique_ptr<DevCharacterService> m_characters;
    std::unique_ptr<DevLevelUpService> m_levelUps;
    std::unique_ptr<DevSyncService> m_sync;
    std::unique_ptr<DevHistoryService> m_history;
    std::unique_ptr<DevNotificationService> m_notifications;
    std::unique_ptr<DevUpdateService> m_update;
    std::unique_ptr<DevWizardService> m_wizard;
    std::unique_ptr<DevLobbyService> m_lobbies;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = 0;
    // The listening socket, as the library's socket-options hook handed it over; -1 before.
    int m_listenSocket = -1;
};
