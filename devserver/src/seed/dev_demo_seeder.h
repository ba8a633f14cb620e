#pragma once

#include "dev_json.h"
#include "dev_server_options.h"

#include <cstdint>
#include <string>
#include <vector>

class DevDatabase;
class DevPasswordHasher;

// Demo data of a fresh database: the demo accounts, each with sample characters of different races
// and classes (spells, equipped weapons and armour, money, languages, background texts, pending
// level-ups) and an inbox with read and unread notifications of both kinds. Seeding happens once
// per database; later starts leave the data as it is.
class DevDemoSeeder {
public:
    static constexpr int sampleCount = 8;

    DevDemoSeeder(DevDatabase& database, const DevPasswordHasher& hasher);

    // Seeds on the first start and returns the lines that describe the demo accounts.
    [[nodiscard]] std::vector<std::string> seedIfFirstStart(const std::vector<DevDemoAccount>& accounts);

    // Adds sample character `sample` (0 to sampleCount - 1) to a user, with its level-up
    // notification when it has a pending level-up. Expects the database lock to be held.
    std::int64_t addSampleCharacter(std::int64_t userId, int sample);
    // The stored state of a sample character.
    [[nodiscard]] static Json sampleState(int sample);

private:
    DevDatabase& m_database;
    const DevPasswordHasher& m_hasher;
};
