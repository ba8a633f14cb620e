#pragma once

#include "services/dev_password_hasher.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// A demo account seeded on the first start, with sample characters.
struct DevDemoAccount {
    std::string email;
    std::string password;
    std::string name;
};

// The update the server offers through "/app/check-update", when it is started with one.
struct DevUpdateOffer {
    std::string version;
    std::string notes;
    std::filesystem::path archive;
    bool force = false;
    std::string platform = "windows";
};

struct DevServerOptions {
    // Folder of the database file (created when missing).
    std::filesystem::path dataDir = defaultDataDir();
    // 0 picks a free port (tests).
    int port = 8787;
    std::vector<DevDemoAccount> demoAccounts = defaultDemoAccounts();
    std::optional<DevUpdateOffer> update;
    // Rules catalogue file the server serves and builds characters from; the demo catalogue
    // compiled into the program when absent.
    std::optional<std::filesystem::path> catalogueFile;
    int threads = 16;
    std::size_t maxBodyBytes = 1024 * 1024;
    DevPasswordHasher::Strength passwordStrength = DevPasswordHasher::Strength::Interactive;
    // Start lines and the request log; nothing is written when null.
    std::ostream* output = nullptr;

    [[nodiscard]] static std::vector<DevDemoAccount> defaultDemoAccounts();
    // $XDG_DATA_HOME/emberhall-devserver, else ~/.local/share/emberhall-devserver.
    [[nodiscard]] static std::filesystem::path defaultDataDir();
};
