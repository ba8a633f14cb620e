#include "services/dev_access_tokens.h"

#include "dev_json.h"

#include <sodium.h>

using namespace devjson;

std::string DevAccessTokens::generate()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string DevAccessTokens::hash(const std::string& token)
{
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::optional<std::string> DevAccessTokens::fromAuthorization(const std::string& header)
{
    const std::string value = trimmed(header);
    constexpr std::string_view scheme = "bearer ";
    if (value.size() <= scheme.size() || asciiLower(value.substr(0, scheme.size())) != scheme) {
        return std::nullopt;
    }
    std::string token = trimmed(value.substr(scheme.size()));
    if (token.empty()) {
        return std::nullopt;
    }
    // Issued tokens are hexadecimal. A control byte (a zero byte above all) or a space inside the
    // value means a forged or mangled header, never a token of ours.
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
    }
    return token;
}
