// emberhall-sign: the publisher's tool for update archives. It makes an Ed25519 key pair and signs
// archives with the private key; the program verifies them with the public key it is built with
// (the EMBERHALL_UPDATE_PUBLIC_KEY build setting). Keep private keys out of the repository.
//
//   emberhall-sign keygen PRIVATE_KEY_FILE        writes a new private key (mode 0600), prints the public key
//   emberhall-sign public-key PRIVATE_KEY_FILE    prints the public key of a private key
//   emberhall-sign sign PRIVATE_KEY_FILE ARCHIVE  writes ARCHIVE.sig beside the archive
//   emberhall-sign verify PUBLIC_KEY_HEX ARCHIVE  exits 0 when ARCHIVE.sig verifies

#include <sodium.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Nothing means that the file could not be opened. An empty file gives an empty vector instead, so
// the two cases stay apart.
std::optional<Bytes> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Stream buffer iterators take every byte as it is, whitespace included, which binary archives
    // and signatures need.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::string toHex(const unsigned char* data, std::size_t size)
{
    // sodium_bin2hex also writes a terminating zero and needs room for it: 32 bytes take a buffer
    // of 65, and dropping the last character leaves 64 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// Decodes text that must hold exactly size bytes in hex. Spaces, tabs and line breaks are skipped,
// so the newline that keygen appends does no harm.
std::optional<Bytes> fromHex(const std::string& hex, std::size_t size)
{
    Bytes bytes(size);
    std::size_t length = 0;
    // Without an end pointer, sodium_hex2bin fails on any text it cannot consume whole, which
    // covers stray characters and too many digits. Too few digits pass it and are caught by the
    // length: 62 digits for a 32-byte key give 31.
    if (sodium_hex2bin(bytes.data(), size, hex.data(), hex.size(), " \n\r\t", &length, nullptr) != 0 ||
        length != size) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<Bytes> readSecretKey(const std::string& path)
{
    const auto text = readFile(path);
    if (!text) {
        return std::nullopt;
    }
    return fromHex(std::string(text->begin(), text->end()), crypto_sign_SECRETKEYBYTES);
}

// Returns 2, so that a script can tell a wrong call from an operation that failed, which returns
// 1.
int usage()
{
    std::cerr << "usage: emberhall-sign keygen KEY | public-key KEY | sign KEY ARCHIVE | verify PUBLIC_HEX ARCHIVE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // libsodium has to be initialised before its other functions are used. It returns 1 when that
    // was done already, so only a negative result counts as failure.
    if (sodium_init() < 0 || argc < 3) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        const std::string hex = toHex(secretKey, sizeof secretKey) + "\n";
        // The mask must be set before the file is created: the usual 0666 less 077 gives 0600. It
        // applies to the whole process, so the previous one is put back right after the write.
        const mode_t previous = umask(077);
        const bool written = writeFile(argv[2], reinterpret_cast<const unsigned char*>(hex.data()), hex.size());
        umask(previous);
        sodium_memzero(secretKey, sizeof secretKey);
        if (!written) {
            std::cerr << "cannot write " << argv[2] << "\n";
            return 1;
        }
        std::cout << toHex(publicKey, sizeof publicKey) << "\n";
        return 0;
    }
    if (command == "public-key" && argc == 3) {
        const auto secretKey = readSecretKey(argv[2]);
        if (!secretKey) {
            std::cerr << "not a private key: " << argv[2] << "\n";
            return 1;
        }
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        // An Ed25519 secret key in libsodium's form carries its public key, so the private key
        // file alone is enough.
        crypto_sign_ed25519_sk_to_pk(publicKey, secretKey->data());
        std::cout << toHex(publicKey, sizeof publicKey) << "\n";
        return 0;
    }
    if (command == "sign" && argc == 4) {
        const auto secretKey = readSecretKey(argv[2]);
        const auto archive = readFile(argv[3]);
        if (!secretKey || !archive) {
            std::cerr << "cannot read the key or the archive\n";
            return 1;
        }
        // The signature has a fixed size, so no length is asked for below, and the file holds its
        // raw bytes rather than hex.
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, archive->data(), archive->size(), secretKey->data());
        const std::string target = std::string(argv[3]) + ".sig";
        if (!writeFile(target, signature, sizeof signature)) {
            std::cerr << "cannot write " << target << "\n";
            return 1;
        }
        std::cout << "wrote " << target << "\n";
        return 0;
    }
    if (command == "verify" && argc == 4) {
        const auto publicKey = fromHex(argv[2], crypto_sign_PUBLICKEYBYTES);
        const auto archive = readFile(argv[3]);
        const auto signature = readFile(std::string(argv[3]) + ".sig");
        // The verify call takes no signature length and reads crypto_sign_BYTES bytes regardless,
        // so a file of another size must be turned away first.
        if (!publicKey || !archive || !signature || signature->size() != crypto_sign_BYTES) {
            std::cerr << "not verified\n";
            return 1;
        }
        const bool ok =
            crypto_sign_verify_detached(signature->data(), archive->data(), archive->size(), publicKey->data()) == 0;
        // A signature that does not match is a regular result and goes to standard output, while
        // unusable input is reported on standard error. Both exit with 1.
        std::cout << (ok ? "verified" : "not verified") << "\n";
        return ok ? 0 : 1;
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return usage();
}
