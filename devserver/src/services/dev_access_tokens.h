#pragma once

#include <optional>
#include <string>

// Bearer tokens: 32 random bytes in hexadecimal, handed to the client once and stored only as
// their BLAKE2b hash, so that a copy of the database does not contain usable tokens.
class DevAccessTokens {
public:
    [[nodiscard]] static std::string generate();
    [[nodiscard]] static std::string hash(const std::string& token);
    // The token of an "Authorization: Bearer ..." header value; nothing for any other value.
    [[nodiscard]] static std::optional<std::string> fromAuthorization(const std::string& header);
};
