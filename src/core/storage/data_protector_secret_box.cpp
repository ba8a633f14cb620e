/*
 * Encrypts text with a key that is loaded on first use and then held in memory until destruction.
 * Both directions get it through key(), but only protect() lets that create a missing file.
 * Creation writes a temporary file and publishes it under the final name, after which the key is
 * read back from that name, so racing instances end up with the same key. Opening checks prefix,
 * base64 and length before it touches the key.
 */
#include "core/storage/data_protector_secret_box.h"

#include "core/errors/app_exception.h"
#include "core/storage/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

DataProtectorSecretBox::DataProtectorSecretBox(QString keyFilePath)
    : m_keyFilePath(std::move(keyFilePath))
{
    static_assert(keyBytes == crypto_secretbox_KEYBYTES);
    // sodium_init() returns 1 when the library was already initialised, so a second protector in
    // the process is fine and only a negative result is a failure.
    if (sodium_init() < 0) {
        throw StateFailure(QStringLiteral("The cryptography library could not be initialised."));
    }
}

DataProtectorSecretBox::~DataProtectorSecretBox()
{
    // An empty array means no key was ever loaded. Otherwise the bytes are overwritten before the
    // array releases its memory.
    if (!m_key.isEmpty()) {
        sodium_memzero(m_key.data(), size_t(m_key.size()));
    }
}

QString DataProtectorSecretBox::prefix()
{
    return QStringLiteral("enc:sb1:");
}

QString DataProtectorSecretBox::protect(const QString& plain)
{
    const QByteArray& secret = key(true);
    const QByteArray message = plain.toUtf8();

    // One buffer holds nonce, authentication tag and ciphertext in that order. The three bytes of
    // "abc" give 24 + 16 + 3 = 43 bytes, which become 60 base64 characters after the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(secret.constData()));
    return prefix() + QString::fromLatin1(sealed.toBase64());
}

QString DataProtectorSecretBox::unprotect(const QString& protectedText)
{
    if (!protectedText.startsWith(prefix())) {
        throw FormatFailure(DataProtector::isProtected(protectedText)
                                ? QStringLiteral("The text was protected by a mechanism this program cannot read.")
                                : QStringLiteral("The text is not protected."));
    }
    const auto decoded = QByteArray::fromBase64Encoding(protectedText.mid(prefix().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Exactly 40 bytes is valid and opens to an empty text. Anything shorter would make the
    // message size computed below negative.
    if (!decoded || decoded.decoded.size() < overhead) {
        throw FormatFailure(QStringLiteral("The protected text is damaged."));
    }
    const QByteArray& sealed = decoded.decoded;
    // Asked for only after the format checks, so damaged text is reported as such even when the
    // key file is missing.
    const QByteArray& secret = key(false);

    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    // The tag is verified as part of opening. A wrong key and altered bytes fail alike, hence the
    // single message for both.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char*>(secret.constData())) != 0) {
        throw StateFailure(QStringLiteral("The protected text cannot be opened with this user's key."));
    }
    return QString::fromUtf8(message);
}

const QByteArray& DataProtectorSecretBox::key(bool create)
{
    // readKeyFile() returns exactly keyBytes bytes or throws, so a non-empty m_key is a complete
    // key, and after a failure it stays empty and the next call tries again.
    if (!m_key.isEmpty()) {
        return m_key;
    }
    if (!QFileInfo::exists(m_keyFilePath)) {
        if (!create) {
            throw StateFailure(
                QStringLiteral("The protection key %1 is missing; protected data cannot be read without it.")
                    .arg(nativePath(m_keyFilePath)));
        }
        createKeyFile();
    }
    // Read from the file even when it was just created here: another instance may have published
    // first, and its key is the one that counts.
    m_key = readKeyFile();
    return m_key;
}

QByteArray DataProtectorSecretBox::readKeyFile() const
{
    QFile file(m_keyFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateFailure(QStringLiteral("The protection key %1 cannot be read.").arg(nativePath(m_keyFilePath)));
    }
    // Asking for one byte more exposes a file that is too long: 33 bytes come back as 33 and are
    // refused, instead of passing as a truncated key.
    QByteArray bytes = file.read(keyBytes + 1);
    if (bytes.size() != keyBytes) {
        // Never replaced here: a new key would make everything protected so far unreadable for good.
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        throw StateFailure(QStringLiteral("The protection key %1 is damaged.").arg(nativePath(m_keyFilePath)));
    }
    return bytes;
}

void DataProtectorSecretBox::createKeyFile() const
{
    const QFileInfo target(m_keyFilePath);
    if (!PrivateFiles::makeFolder(target.absolutePath())) {
        throw StateFailure(
            QStringLiteral("The folder of the protection key %1 cannot be created.").arg(nativePath(m_keyFilePath)));
    }

    // Eight random bytes become 16 hex digits in the name, which keeps instances creating a key at
    // the same time off each other's temporary file. It sits beside the target because a hard link
    // cannot cross file systems.
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    const QString temporaryPath = m_keyFilePath + QStringLiteral(".tmp-") +
                                  QString::fromLatin1(QByteArray(reinterpret_cast<char*>(random), 8).toHex());

    QByteArray secret(keyBytes, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secret.size()));
    bool written = false;
    {
        // Created with owner-only permissions from the start: the key is never readable by others,
        // not even for a moment.
        QFile file(temporaryPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            written = file.write(secret) == secret.size() && file.flush();
#ifdef Q_OS_UNIX
            // flush() only hands the bytes to the system; fsync() waits until they are on the
            // storage device, before the key gets its final name.
            written = written && ::fsync(file.handle()) == 0;
#endif
            file.close();
        }
    }
    // This copy is no longer needed whether or not the write succeeded, as key() reads the
    // published file.
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (!written) {
        QFile::remove(temporaryPath);
        throw StateFailure(QStringLiteral("The protection key %1 cannot be written.").arg(nativePath(m_keyFilePath)));
    }

    // Publish without replacing: when another instance published its key meanwhile, that one wins and
    // ours is dropped.
#ifdef Q_OS_UNIX
    const bool published =
        ::link(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(m_keyFilePath).constData()) == 0;
    // EEXIST means the final name was already taken, which counts as success because a key is
    // there to read. Any other error means nothing was published.
    const bool lostRace = !published && errno == EEXIST;
#else
    // QFile::rename() refuses to overwrite an existing file, which gives the same first-one-wins
    // result as the link.
    const bool published = QFile::rename(temporaryPath, m_keyFilePath);
    const bool lostRace = !published && QFileInfo::exists(m_keyFilePath);
#endif
    // After a successful link this removes just the extra name and the key file stays. After a
    // lost race or an error it deletes the unused key.
    QFile::remove(temporaryPath);
    if (!published && !lostRace) {
        throw StateFailure(QStringLiteral("The protection key %1 cannot be written.").arg(nativePath(m_keyFilePath)));
    }
}
