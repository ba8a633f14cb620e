#pragma once

#include "core/logging/app_log_entry.h"
#include "core/result/result.h"
#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/auth/domain/auth_session.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLogController;
class AuthRepository;

// The session state: loading (possibly with the previous value), data with a session or nothing
// (signed out), or an error with the message of the last failed sign-in or registration.
using AuthState = AsyncValue<std::optional<AuthSession>>;

// Deletes the signed-in user's private local data (AppDatabase::clearPrivateData).
using PrivateDataWipe = std::function<QCoro::Task<>()>;
// Revokes this machine's push registration (PushNotificationService::revokeRegistration).
using PushRevocation = std::function<QCoro::Task<>()>;

// The one observable holder of the signed-in state (authControllerProvider). It restores the stored
// session at start-up and checks it with the server, signs users in and registers them and stores
// their session, and signs out, which also wipes the user's private local data.
//
// Every change of state emits `stateChanged(previous, next)` and then `changed()`; the previous state
// also stays readable through `previousState()`.
class AuthController : public StateNotifier {
    Q_OBJECT
public:
    // The collaborators must outlive the controller; the composition root builds it after them.
    AuthController(AppLogController& log, AuthRepository& repository, AuthSessionStoreLoader sessionStore,
                   PrivateDataWipe wipePrivateData, PushRevocation revokePush, QObject* parent = nullptr);

    [[nodiscard]] const AuthState& state() const noexcept { return m_state; }
    [[nodiscard]] const AuthState& previousState() const noexcept { return m_previousState; }
    // The session of the state (the previous one while loading); nothing when signed out or failed.
    [[nodiscard]] std::optional<AuthSession> session() const { return sessionOf(m_state); }
    [[nodiscard]] static std::optional<AuthSession> sessionOf(const AuthState& state);

    // Reads the stored session and checks it with the server: a session the server refuses ends here,
    // with the private data wiped; an unreachable server keeps it. Run once by the session bootstrap.
    // Fails when the stored session cannot be read.
    QCoro::Task<> restoreSession();
    // Signs in with the e-mail address trimmed and the password as typed; stores the session.
    QCoro::Task<Result<AuthSession>> login(QString email, QString password);
    // Registers ("register"); e-mail, name and nickname are trimmed, the password is sent as typed.
    QCoro::Task<Result<AuthSession>> registerAccount(QString email, QString name, QString password, QString tgNickname);
    // Revokes the push registration and the token (when there is a token), then removes the stored
    // session and wipes the private data. The state ends signed out even when a local step fails; that
    // failure is then rethrown.
    QCoro::Task<> logout();

Q_SIGNALS:
    void stateChanged(const AuthState& previous, const AuthState& next);

private:
    // The common end of login and register: `operation` is "login" or "register".
    QCoro::Task<Result<AuthSession>> completeSignIn(QString operation, QCoro::Task<Result<AuthSession>> request);
    // Removes the stored session and wipes the private data, both attempted; the first failure is
    // rethrown after both ran. Needs nothing of the controller, so it finishes even if the controller
    // goes meanwhile.
    static QCoro::Task<> clearLocalData(AuthSessionStoreLoader sessionStore, PrivateDataWipe wipePrivateData);
    // Removes the stored session.
    static QCoro::Task<> clearSession(AuthSessionStoreLoader sessionStore);

    void setState(AuthState next);
    void log(const QString& message, AppLogKind kind = AppLogKind::auth);

    QPointer<AppLogController> m_log;
    AuthRepository* m_repository;
    AuthSessionStoreLoader m_sessionStore;
    PrivateDataWipe m_wipePrivateData;
    PushRevocation m_revokePush;

    AuthState m_state = AuthState::data(std::nullopt);
    AuthState m_previousState = AuthState::data(std::nullopt);
};
