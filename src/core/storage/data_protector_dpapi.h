#pragma once

#include "core/storage/data_protector.h"

#ifdef Q_OS_WIN

// DataProtector with the Windows per-user data protection (DPAPI): the system seals the bytes with
// a key derived from the user's logon secret, so no key file exists and another user of the machine
// cannot open them.
//
// Protected text: "enc:dp1:" followed by base64 of the blob CryptProtectData returns.
class DataProtectorDpapi : public DataProtector {
public:
    // "enc:dp1:"
    [[nodiscard]] static QString prefix();

    [[nodiscard]] QString protect(const QString& plain) override;
    [[nodiscard]] QString unprotect(const QString& protectedText) override;
};

#endif
