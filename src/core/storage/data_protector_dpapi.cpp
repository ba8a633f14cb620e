/*
 * Seals UTF-8 text through the system calls and carries the resulting blob as prefixed base64.
 * Opening reverses those steps: malformed text ends in a FormatFailure before the system is asked,
 * while a refusal by the system becomes a StateFailure with its error number.
 */
#include "core/storage/data_protector_dpapi.h"

#ifdef Q_OS_WIN

#include "core/errors/app_exception.h"
#include "core/storage/win32/win32_dpapi.h"

#include <QByteArray>

#include <string_view>

namespace {

std::string_view view(const QByteArray& bytes)
{
    // The view owns nothing, so callers pass a named array that outlives the system call. The
    // explicit size keeps zero bytes inside a blob.
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

QString DataProtectorDpapi::prefix()
{
    return QStringLiteral("enc:dp1:");
}

QString DataProtectorDpapi::protect(const QString& plain)
{
    const QByteArray bytes = plain.toUtf8();
    const win32::DpapiResult sealed = win32::dpapiProtect(view(bytes), L"Emberhall");
    if (!sealed.ok()) {
        throw StateFailure(QStringLiteral("The system could not protect the data (error %1).").arg(sealed.error));
    }
    const QByteArray sealedBytes(sealed.bytes.data(), qsizetype(sealed.bytes.size()));
    return prefix() + QString::fromLatin1(sealedBytes.toBase64());
}

QString DataProtectorDpapi::unprotect(const QString& protectedText)
{
    if (!protectedText.startsWith(prefix())) {
        throw FormatFailure(QStringLiteral("The text is not protected for this user."));
    }
    const auto decoded = QByteArray::fromBase64Encoding(protectedText.mid(prefix().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The bare prefix decodes without an error to zero bytes, so emptiness needs its own test.
    if (!decoded || decoded.decoded.isEmpty()) {
        throw FormatFailure(QStringLiteral("The protected text is damaged."));
    }
    const win32::DpapiResult opened = win32::dpapiUnprotect(view(decoded.decoded));
    if (!opened.ok()) {
        throw StateFailure(
            QStringLiteral("The protected data cannot be opened for this user (error %1).").arg(opened.error));
    }
    return QString::fromUtf8(opened.bytes.data(), qsizetype(opened.bytes.size()));
}

#endif
