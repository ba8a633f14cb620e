#pragma once

#include "core/storage/data_protector.h"

#include <QByteArray>
#include <QString>

// DataProtector with libsodium's secretbox (XSalsa20-Poly1305) and a random 32-byte key of this user.
//
// The key lives in its own file, readable and writable by the user alone (mode 0600, in folders made
// with mode 0700). It is made at the first `protect`: written whole to a private temporary file and
// then published under its name without replacing anything, so a second instance of the program that
// races for it either publishes its own key or reads the one that won, and nobody ever reads half a key.
// `unprotect` never makes a key: without the key file nothing protected can be read anyway.
//
// Protected text: "enc:sb1:" followed by base64 of the 24-byte nonce and the sealed bytes. Every
// `protect` draws a fresh nonce, so one text protected twice gives two different results.
class DataProtectorSecretBox : public DataProtector {
public:
    static constexpr int keyBytes = 32;

    // `keyFilePath` is where the key is kept (DataProtectorFactory names the user's; tests pass a
    // temporary file).
    explicit DataProtectorSecretBox(QString keyFilePath);
    ~DataProtectorSecretBox() override;

    DataProtectorSecretBox(const DataProtectorSecretBox&) = delete;
    DataProtectorSecretBox& operator=(const DataProtectorSecretBox&) = delete;

    // "enc:sb1:"
    [[nodiscard]] static QString prefix();

    [[nodiscard]] const QString& keyFilePath() const noexcept { return m_keyFilePath; }

    [[nodiscard]] QString protect(const QString& plain) override;
    [[nodiscard]] QString unprotect(const QString& protectedText) override;

private:
    // The key, read from its file once; made first when `create` and the file does not exist.
    const QByteArray& key(bool create);
    [[nodiscard]] QByteArray readKeyFile() const;
    void createKeyFile() const;

    QString m_keyFilePath;
    QByteArray m_key;
};
