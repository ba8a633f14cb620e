/*
 * Decodes Ed25519 public keys from hex and checks a file's detached signature with libsodium. A
 * built-in key that does not decode becomes an empty array, which verifyFile then refuses by its
 * length.
 */
#include "core/update/update_signature.h"

#include <QFile>

#include <sodium.h>

namespace updatesignature {

QByteArray builtInPublicKey()
{
    return publicKeyFromHex(QStringLiteral(EMBERHALL_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
}

std::optional<QByteArray> publicKeyFromHex(const QString& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.trimmed().toLatin1());
    // fromHex skips characters that are not hex digits, so the text length is checked too: 64
    // digits with a space among them still give 32 bytes, but 65 characters, and are refused.
    if (bytes.size() != crypto_sign_PUBLICKEYBYTES || hex.trimmed().size() != 2 * crypto_sign_PUBLICKEYBYTES) {
        return std::nullopt;
    }
    return bytes;
}

bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    // libsodium reads fixed lengths from raw pointers, so both sizes are checked first.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    const auto* signatureBytes = reinterpret_cast<const unsigned char*>(signature.constData());
    const auto* key = reinterpret_cast<const unsigned char*>(publicKey.constData());
    // An empty file cannot be mapped, yet an empty message can carry a valid signature.
    if (size == 0) {
        return crypto_sign_verify_detached(signatureBytes, nullptr, 0, key) == 0;
    }
    // Mapped rather than read: an archive is verified in place, whatever its size.
    const uchar* bytes = file.map(0, size);
    if (!bytes) {
        return false;
    }
    const bool verified =
        crypto_sign_verify_detached(signatureBytes, bytes, static_cast<unsigned long long>(size), key) == 0;
    file.unmap(const_cast<uchar*>(bytes));
    return verified;
}

} // namespace updatesignature
