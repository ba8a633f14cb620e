/*
 * Wraps libsodium's password hashing; the constructor prepares the library and one dummy hash that
 * verifyDummy later checks against.
 */
#include "services/dev_password_hasher.h"

#include <sodium.h>

#include <stdexcept>

DevPasswordHasher::DevPasswordHasher(Strength strength)
    : m_strength(strength)
{
    // sodium_init returns 1 when the library is already initialised, so a second hasher passes; a
    // negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    // Must follow sodium_init and the setting of m_strength: the dummy then carries the same costs
    // as hashes this object makes.
    m_dummyHash = hash("emberhall-dummy-password");
}

std::string DevPasswordHasher::hash(const std::string& password) const
{
    const bool minimal = m_strength == Strength::Minimal;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(),
                          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

bool DevPasswordHasher::verify(const std::string& hash, const std::string& password) const
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void DevPasswordHasher::verifyDummy(const std::string& password) const
{
    [[maybe_unused]] const bool ignored = verify(m_dummyHash, password);
}
