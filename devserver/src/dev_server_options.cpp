/*
 * Supplies the default demo accounts and data folder for the server options, using the environment
 * where it can.
 */
#include "dev_server_options.h"

#include <cstdlib>

std::vector<DevDemoAccount> DevServerOptions::defaultDemoAccounts()
{
    return {{"demo@emberhall.local", "demo12345", "Демо Игрок"},
            {"master@emberhall.local", "master12345", "Мастер Подземелий"}};
}

std::filesystem::path DevServerOptions::defaultDataDir()
{
    // An empty variable counts as unset. With neither variable usable, the folder goes under the
    // current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "emberhall-devserver";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "emberhall-devserver";
    }
    return std::filesystem::current_path() / "emberhall-devserver-data";
}
