#pragma once

#include "core/logging/app_log_entry.h"
#include "core/result/result.h"
#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/session_check.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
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

    // Reads the stored session and checks it with the server. Only a refused token (401) ends the
    // session here, with the private data wiped. Whatever else keeps the server from confirming it
    // (offline, a server error or limit, an unreadable answer, a connection that cannot be secured)
    // signs the user in with the stored session, keeps every local row, and leaves the session
    // unverified: the check is then tried again (see recheckSession). Run once by the session
    // bootstrap. Fails when the stored session cannot be read.
    QCoro::Task<> restoreSession();
    // Checks an unverified session again; does nothing when the session is verified or gone, or when
    // a check is already running. It runs by itself after 30 seconds, then after twice as long each
    // time the server still cannot confirm the session, up to every 10 minutes, until the check
    // settles or the session changes. Callers may run it sooner (the program's return to the
    // foreground is a good moment); the next start checks anew in any case.
    QCoro::Task<> recheckSession();
    // True while the session in use could not be confirmed by the server.
    [[nodiscard]] bool sessionUnverified() const noexcept { return m_unverified; }
    // The waits between automatic checks; tests shorten them.
    void setRecheckDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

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

    // Acts on the server's verdict on `checked` for the check named `area` ("auth.restore",
    // "auth.recheck"). Needs nothing of the controller to finish wiping a rejected session.
    static QCoro::Task<> settle(QPointer<AuthController> self, SessionCheck check, QString area,
                                AuthSessionStoreLoader sessionStore, PrivateDataWipe wipePrivateData);
    // Marks the session in use as unverified (scheduling the next check) or settled.
    void setUnverified(bool unverified);
    void scheduleRecheck();

    void setState(AuthState next);
    void log(const QString& message, AppLogKind kind = AppLogKind::auth);

    QPointer<AppLogController> m_log;
    AuthRepository* m_repository;
    AuthSessionStoreLoader m_sessionStore;
    PrivateDataWipe m_wipePrivateData;
    PushRevocation m_revokePush;

    AuthState m_state = AuthState::data(std::nullopt);
    AuthState m_previousState = AuthState::data(std::nullopt);

    bool m_unverified = false;
    bool m_rechecking = false;
    std::chrono::milliseconds m_firstRecheckDelay{std::chrono::seconds(30)};
    std::chrono::milliseconds m_longestRecheckDelay{std::chrono::minutes(10)};
    std::chrono::milliseconds m_nextRecheckDelay = m_firstRecheckDelay;
    QTimer m_recheckTimer;
};
