#pragma once

// Shared set-up of the end-to-end tests: the real local backend in-process with the demo accounts,
// and the program's composition root pointed at it with its files in a temporary folder.

#include "app/app_config.h"
#include "devserver/devserver_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace e2e {

inline const QString demoEmail = QStringLiteral("demo@emberhall.local");
inline const QString demoPassword = QStringLiteral("demo12345");

// The backend with the standard demo accounts (seeded with the fixture's minimal password cost).
inline std::unique_ptr<DevServerFixture> startBackend()
{
    return std::make_unique<DevServerFixture>(
        [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
}

// Starts the backend again on its data folder and, when it is free, on the port it had before, so
// that a program already pointed at it finds it again.
inline void restartOnSamePort(DevServerFixture& backend, int port)
{
    backend.start([port](DevServerOptions& options) {
        options.demoAccounts = DevServerOptions::defaultDemoAccounts();
        options.port = port;
    });
}

// The program's configuration: the backend's API and every file of the program in `files`.
inline AppConfig appConfig(const DevServerFixture& backend, const QTemporaryDir& files)
{
    return AppConfig::inFolder(QStringLiteral("http://127.0.0.1:%1/api").arg(backend.port()), files.path());
}

// Ids of the characters of the account `token` belongs to, as the server lists them.
inline std::vector<std::int64_t> characterIds(const DevServerFixture& backend, const std::string& token)
{
    std::vector<std::int64_t> ids;
    const DevReply reply = backend.get("/api/characters", token);
    if (reply.status == 200 && reply.body.contains("characters")) {
        for (const auto& character : reply.body["characters"]) {
            ids.push_back(character["id"].get<std::int64_t>());
        }
    }
    return ids;
}

} // namespace e2e
