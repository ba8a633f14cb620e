#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// Per-user protection of the small secrets kept in the preferences file (the stored session with its
// access token), so that the file never holds them readable.
//
// A protected text is "enc:" followed by the mechanism and its version, a colon and the protected
// bytes in base64 ("enc:sb1:..."). No JSON text starts with "enc:", so a plain JSON text written by
// an earlier installation is never mistaken for a protected one, and a text protected by a mechanism
// this build does not know is recognised as protected and refused rather than read as plain text.
//
// Mechanisms: on Windows DataProtectorDpapi uses the system's per-user protection (DPAPI);
// elsewhere DataProtectorSecretBox encrypts with a random per-user key kept in a file only the user
// can read. DataProtectorFactory picks the one of the platform; this interface knows neither.
class DataProtector {
public:
    virtual ~DataProtector() = default;

    // The protected form of `plain`; fails with a StateFailure when the key is unavailable.
    [[nodiscard]] virtual QString protect(const QString& plain) = 0;
    // The plain text of a text made by `protect` for this user. Fails with a FormatFailure for a text
    // that is not a well-formed protected text of this mechanism, and with a StateFailure when it cannot
    // be opened with this user's key (another user's or a lost key, or altered bytes).
    [[nodiscard]] virtual QString unprotect(const QString& protectedText) = 0;

    // Whether `text` is in the protected form of any mechanism (it starts with "enc:").
    [[nodiscard]] static bool isProtected(const QString& text);
};
