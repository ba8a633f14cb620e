#pragma once

#include <string>

// Password hashes in libsodium's crypto_pwhash_str format (Argon2id with its own salt and costs).
// The standard strength is the interactive one; tests use the minimal costs to stay fast, which
// the verifier accepts because the costs travel inside each hash.
class DevPasswordHasher {
public:
    enum class Strength { Interactive, Minimal };

    explicit DevPasswordHasher(Strength strength = Strength::Interactive);

    [[nodiscard]] std::string hash(const std::string& password) const;
    [[nodiscard]] bool verify(const std::string& hash, const std::string& password) const;
    // Spends the time of a verification without a real hash, so that an unknown e-mail address
    // takes as long to refuse as a wrong password.
    void verifyDummy(const std::string& password) const;

private:
    Strength m_strength;
    std::string m_dummyHash;
};
