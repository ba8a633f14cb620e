#pragma once

#include "dev_server_options.h"

#include <vector>

class DevDatabase;

// The demo accounts' two campaign lobbies, "Тени над Элморой" (id 1) and "Курганы Северной марки"
// (id 2), the ones their seeded notifications name. The second demo account is the master of both
// and every other demo account a player; the first player has chosen a character in the first
// lobby, which has its next game scheduled; the second lobby has an open invitation. Seeded once
// per database, also into a database seeded by a server that had no lobbies yet.
class DevDemoLobbies {
public:
    explicit DevDemoLobbies(DevDatabase& database);

    // Expects the database lock to be held.
    void seedOnce(const std::vector<DevDemoAccount>& accounts);

private:
    DevDatabase& m_database;
};
