#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Authenticity of update archives: Ed25519 detached signatures (libsodium). The publisher signs each
// archive with a private key kept outside the repository; the program carries only the public key
// (a build setting) and installs nothing whose signature does not verify.
namespace updatesignature {

// The public key built into the program (EMBERHALL_UPDATE_PUBLIC_KEY, 64 hex digits).
[[nodiscard]] QByteArray builtInPublicKey();

// A key from its hex text; nothing unless it is exactly 32 bytes.
[[nodiscard]] std::optional<QByteArray> publicKeyFromHex(const QString& hex);

// Whether `signature` (64 bytes, crypto_sign_detached) is the publisher's signature of the whole file at
// `path`. Any read failure counts as not verified.
[[nodiscard]] bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

} // namespace updatesignature
