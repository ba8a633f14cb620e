#pragma once

#include "features/auth/domain/auth_session.h"

#include <QString>

// What checking a stored session with the server proved.
//
// Only a refused token ends a session. Every other outcome of the check (no connection, a server
// that is down, busy or limiting its callers, an answer that cannot be read, a connection that cannot
// be secured) proves nothing about the token, so the stored session is kept as it is and the check is
// tried again later.
struct SessionCheck {
    enum class Verdict {
        // The server knows the token; `session` carries the user fields it answered with.
        Confirmed,
        // The server could not say; `session` is the stored session unchanged.
        Unverified,
        // The server refused the token (401); the session must end.
        Rejected,
    };

    Verdict verdict = Verdict::Unverified;
    AuthSession session;
    // Why the check was not a confirmation: for Rejected the user-facing text of the refusal, for
    // Unverified the detail for the log. Empty for Confirmed.
    QString reason;

    [[nodiscard]] bool confirmed() const noexcept { return verdict == Verdict::Confirmed; }
    [[nodiscard]] bool unverified() const noexcept { return verdict == Verdict::Unverified; }
    [[nodiscard]] bool rejected() const noexcept { return verdict == Verdict::Rejected; }
};
