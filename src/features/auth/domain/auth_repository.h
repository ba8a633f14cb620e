#pragma once

#include "core/result/result.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/session_check.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The account endpoints of the backend as the session controller uses them. Expected failures come
// back as a Failure with a user-facing text; the implementation never stores a session itself.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    // Sign-in with an e-mail address (already trimmed) and the password as typed.
    virtual QCoro::Task<Result<AuthSession>> login(QString email, QString password) = 0;
    // Registration ("register" in the account API; a reserved word in C++). E-mail, name and nickname
    // arrive trimmed, the password as typed; the nickname is sent even when empty.
    virtual QCoro::Task<Result<AuthSession>> registerAccount(QString email, QString name, QString password,
                                                             QString tgNickname) = 0;
    // Checks a stored session with the server ("/auth/me"). Never fails: only a refused token is
    // Rejected; whatever else keeps the server from confirming it leaves the session Unverified.
    virtual QCoro::Task<SessionCheck> fetchCurrentSession(AuthSession session) = 0;
    // Revokes the token on the server; never fails.
    virtual QCoro::Task<> logout(QString token) = 0;
};
