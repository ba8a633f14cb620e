#pragma once

#include "dev_json.h"
#include "services/dev_password_hasher.h"
#include "store/dev_user.h"

#include <string>

class DevDatabase;

// Accounts: registration, sign-in, the current user and sign-out. Answers are the JSON objects of
// the account endpoints; refusals are thrown as DevApiError (422 with Russian field texts, 401
// without a valid token).
class DevAuthService {
public:
    DevAuthService(DevDatabase& database, const DevPasswordHasher& hasher);

    [[nodiscard]] Json registerUser(const Json& body);
    [[nodiscard]] Json login(const Json& body);
    // The user of a valid bearer token; throws 401 otherwise.
    [[nodiscard]] DevUser authenticate(const std::string& authorizationHeader);
    [[nodiscard]] static Json me(const DevUser& user);
    // Revokes the token of the header; throws 401 when it is not a valid token.
    [[nodiscard]] Json logout(const std::string& authorizationHeader);

    // Creates an account directly (demo accounts). Expects the database lock to be held.
    std::int64_t createAccount(const std::string& name, const std::string& email, const std::string& passwordHash);

    [[nodiscard]] static bool isValidEmail(const std::string& email);
    [[nodiscard]] static std::string normalizedEmail(const std::string& email);

private:
    [[nodiscard]] Json issueSession(const DevUser& user, const std::string& deviceName);

    DevDatabase& m_database;
    const DevPasswordHasher& m_hasher;
};
