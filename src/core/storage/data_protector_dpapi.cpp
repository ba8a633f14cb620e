#include "core/storage/data_protector_dpapi.h"

#ifdef Q_OS_WIN

#include "core/errors/app_exception.h"

#include <QByteArray>

// windows.h first: the DPAPI header depends on its types.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

namespace {

// Owns a buffer the system allocated for a DPAPI answer.
class LocalBlob {
public:
    LocalBlob() = default;
    ~LocalBlob()
    {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;

    [[nodiscard]] QByteArray bytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(blob.pbData), qsizetype(blob.cbData));
    }

    DATA_BLOB blob{0, nullptr};
};

DATA_BLOB input(QByteArray& bytes)
{
    return DATA_BLOB{DWORD(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

} // namespace

QString DataProtectorDpapi::prefix()
{
    return QStringLiteral("enc:dp1:");
}

QString DataProtectorDpapi::protect(const QString& plain)
{
    QByteArray bytes = plain.toUtf8();
    DATA_BLOB in = input(bytes);
    LocalBlob out;
    // No prompt and no machine-wide scope: only this user, without interaction, can open it.
    if (!CryptProtectData(&in, L"Emberhall", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        throw StateFailure(QStringLiteral("The system could not protect the data (error %1).").arg(GetLastError()));
    }
    return prefix() + QString::fromLatin1(out.bytes().toBase64());
}

QString DataProtectorDpapi::unprotect(const QString& protectedText)
{
    if (!protectedText.startsWith(prefix())) {
        throw FormatFailure(QStringLiteral("The text is not protected for this user."));
    }
    const auto decoded = QByteArray::fromBase64Encoding(protectedText.mid(prefix().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        throw FormatFailure(QStringLiteral("The protected text is damaged."));
    }
    QByteArray sealed = decoded.decoded;
    DATA_BLOB in = input(sealed);
    LocalBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        throw StateFailure(
            QStringLiteral("The protected data cannot be opened for this user (error %1).").arg(GetLastError()));
    }
    return QString::fromUtf8(out.bytes());
}

#endif
