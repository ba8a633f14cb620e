#pragma once

#include "store/dev_user.h"

#include <optional>
#include <string>

class DevDatabase;

// Accounts and their access tokens. Tokens are kept only as hashes. Every method expects the
// database lock to be held by the caller.
class DevUserStore {
public:
    explicit DevUserStore(DevDatabase& database);

    [[nodiscard]] std::int64_t create(const std::string& name, const std::string& email,
                                      const std::string& passwordHash, const std::string& tgNickname);
    [[nodiscard]] std::optional<DevUser> findByEmail(const std::string& email);
    [[nodiscard]] std::optional<DevUser> findById(std::int64_t id);

    void addToken(std::int64_t userId, const std::string& tokenHash, const std::string& deviceName);
    [[nodiscard]] std::optional<DevUser> findByTokenHash(const std::string& tokenHash);
    // True when a token was removed.
    bool revokeToken(const std::string& tokenHash);

private:
    [[nodiscard]] std::optional<DevUser> findOne(const char* sql, const std::string& key);

    DevDatabase& m_database;
};
