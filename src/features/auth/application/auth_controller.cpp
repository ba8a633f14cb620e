/*
 * Moves the session state between signed out, loading, signed in and failed, and keeps the stored
 * session in step with it. Restoring and rechecking ask the repository for a verdict and hand it
 * to settle; login and registration share completeSignIn; a refused token and a sign-out both go
 * through clearLocalData. State changes pass through setState, which emits the signals. The
 * coroutines may outlive the controller, so they copy the collaborators they need before the first
 * suspension and test a QPointer to the controller after waiting.
 */
#include "features/auth/application/auth_controller.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/domain/auth_repository.h"

namespace {

// Turns both an empty loader and a loader that yields null into the same StateFailure, so callers
// can use the result without testing it.
QCoro::Task<std::shared_ptr<AuthSessionStore>> obtainStore(AuthSessionStoreLoader loader)
{
    if (!loader) {
        throw StateFailure(QStringLiteral("The session store is not available."));
    }
    std::shared_ptr<AuthSessionStore> store = co_await loader();
    if (!store) {
        throw StateFailure(QStringLiteral("The session store is not available."));
    }
    co_return store;
}

} // namespace

AuthController::AuthController(AppLogController& log, AuthRepository& repository, AuthSessionStoreLoader sessionStore,
                               PrivateDataWipe wipePrivateData, PushRevocation revokePush, QObject* parent)
    : StateNotifier(parent)
    , m_log(&log)
    , m_repository(&repository)
    , m_sessionStore(std::move(sessionStore))
    , m_wipePrivateData(std::move(wipePrivateData))
    , m_revokePush(std::move(revokePush))
{
    m_recheckTimer.setSingleShot(true);
    // A check started by the timer has no caller to receive its exception, so the failure goes to
    // the log. The log is held by its own QPointer because the handler may run after the
    // controller is gone.
    connect(&m_recheckTimer, &QTimer::timeout, this, [this] {
        QPointer<AppLogController> logFeed = m_log;
        runDetached(recheckSession(), [logFeed](const QString& text) {
            if (logFeed) {
                logFeed->add(QStringLiteral("auth.recheck failed ") + text, AppLogKind::error);
            }
        });
    });
}

std::optional<AuthSession> AuthController::sessionOf(const AuthState& state)
{
    // An error hides any value the state still carries. A loading state that kept its value
    // passes, so the session stays readable during a new sign-in. The value is itself optional:
    // data holding nothing means signed out.
    if (state.hasError() || !state.hasValue()) {
        return std::nullopt;
    }
    return *state.value();
}

QCoro::Task<> AuthController::restoreSession()
{
    // Copied now because members cannot be read once the controller is destroyed during one of the
    // waits below.
    QPointer<AuthController> self(this);
    AuthRepository* repository = m_repository;
    const AuthSessionStoreLoader sessionStore = m_sessionStore;
    const PrivateDataWipe wipePrivateData = m_wipePrivateData;

    log(QStringLiteral("auth.restore begin"));
    const std::shared_ptr<AuthSessionStore> store = co_await obtainStore(sessionStore);
    const std::optional<AuthSession> stored = co_await store->load();
    if (!self) {
        co_return;
    }
    if (!stored) {
        log(QStringLiteral("auth.restore no persisted session"));
        setState(AuthState::data(std::nullopt));
        co_return;
    }

    QCoro::Task<SessionCheck> checking = repository->fetchCurrentSession(*stored);
    const SessionCheck check = co_await std::move(checking);
    if (!self) {
        co_return;
    }
    QCoro::Task<> settling = settle(self, check, QStringLiteral("auth.restore"), sessionStore, wipePrivateData);
    co_await std::move(settling);
}

QCoro::Task<> AuthController::recheckSession()
{
    QPointer<AuthController> self(this);
    const std::optional<AuthSession> current = session();
    // A loading state means a sign-in is under way, and its outcome replaces the session this
    // check would be about.
    if (!m_unverified || m_rechecking || !current || m_state.isLoading()) {
        co_return;
    }
    AuthRepository* repository = m_repository;
    const AuthSessionStoreLoader sessionStore = m_sessionStore;
    const PrivateDataWipe wipePrivateData = m_wipePrivateData;
    // Set before the first wait, so a second call returns at once. Stopping the timer keeps a
    // check started by hand from being followed by the one already scheduled.
    m_rechecking = true;
    m_recheckTimer.stop();

    log(QStringLiteral("auth.recheck begin"));
    std::optional<SessionCheck> check;
    std::exception_ptr failure;
    try {
        QCoro::Task<SessionCheck> checking = repository->fetchCurrentSession(*current);
        check = co_await std::move(checking);
    } catch (...) {
        // Kept for later: the running flag must be reset on failure as well, or no further check
        // would ever start, and the session may have changed during the wait.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    self->m_rechecking = false;
    // Signed out or signed in as someone else meanwhile: the verdict is about a session gone by.
    const std::optional<AuthSession> now = self->session();
    if (!self->m_unverified || !now || now->token != current->token || self->m_state.isLoading()) {
        co_return;
    }
    if (failure) {
        // The next check is scheduled before the exception leaves, otherwise one unexpected error
        // would end the automatic checks.
        self->scheduleRecheck();
        std::rethrow_exception(failure);
    }
    QCoro::Task<> settling = settle(self, *check, QStringLiteral("auth.recheck"), sessionStore, wipePrivateData);
    co_await std::move(settling);
}

void AuthController::setRecheckDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    // The longest wait is never below the first: 50 ms and 10 ms give 50 ms for both. A timer
    // already running keeps its old interval; the new values count from the next scheduling.
    m_firstRecheckDelay = first;
    m_longestRecheckDelay = std::max(first, longest);
    m_nextRecheckDelay = first;
}

// The controller must be alive on entry, since the first two verdicts use it untested. Only the
// rejected branch waits, and it tests the pointer again afterwards.
QCoro::Task<> AuthController::settle(QPointer<AuthController> self, SessionCheck check, QString area,
                                     AuthSessionStoreLoader sessionStore, PrivateDataWipe wipePrivateData)
{
    switch (check.verdict) {
    case SessionCheck::Verdict::Unverified:
        // Kept as when offline: the stored session stays, and so does every queued command and cached
        // answer, until the server says something about the token.
        self->log(area + QStringLiteral(" unverified ") + check.reason, AppLogKind::error);
        // Also arms the timer for the next check, so repeated unverified verdicts lengthen the
        // wait step by step.
        self->setUnverified(true);
        if (self->session() == check.session) {
            co_return; // a check again: the session in use is already this one
        }
        self->log(area + QStringLiteral(" success ") + check.session.email);
        self->setState(AuthState::data(check.session));
        co_return;
    case SessionCheck::Verdict::Confirmed:
        // Not written back: the stored session keeps what the sign-in gave until the next sign-in.
        self->log(area + QStringLiteral(" success ") + check.session.email);
        // Goes before setState, so that a slot reacting to the new state already reads the right
        // sessionUnverified().
        self->setUnverified(false);
        self->setState(AuthState::data(check.session));
        co_return;
    case SessionCheck::Verdict::Rejected:
        break;
    }

    self->log(area + QStringLiteral(" invalid persisted token"), AppLogKind::error);
    self->setUnverified(false);
    // A failed wipe is held back until the state is signed out; thrown at once, it would leave the
    // refused session in use.
    std::exception_ptr failure;
    try {
        QCoro::Task<> clearing = clearLocalData(sessionStore, wipePrivateData);
        co_await std::move(clearing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->setState(AuthState::data(std::nullopt));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Settling stops the pending check and puts the wait back to its first value, so a later
// unverified session starts with short waits again.
void AuthController::setUnverified(bool unverified)
{
    m_unverified = unverified;
    if (!unverified) {
        m_recheckTimer.stop();
        m_nextRecheckDelay = m_firstRecheckDelay;
        return;
    }
    scheduleRecheck();
}

void AuthController::scheduleRecheck()
{
    // Starting a running timer restarts it, so at most one check is pending. With the default
    // delays the waits are 30, 60, 120, 240 and 480 seconds, then 600, because 960 is cut to the
    // longest.
    m_recheckTimer.start(m_nextRecheckDelay);
    m_nextRecheckDelay = std::min(m_nextRecheckDelay * 2, m_longestRecheckDelay);
}

QCoro::Task<Result<AuthSession>> AuthController::login(QString email, QString password)
{
    const QString trimmedEmail = email.trimmed();
    log(QStringLiteral("auth.login submit ") + trimmedEmail);
    // This is a plain function, so the loading state is set before the request is even created. It
    // is completeSignIn that must lead out of loading again.
    setState(m_state.toLoading());
    return completeSignIn(QStringLiteral("login"), m_repository->login(trimmedEmail, password));
}

QCoro::Task<Result<AuthSession>> AuthController::registerAccount(QString email, QString name, QString password,
                                                                 QString tgNickname)
{
    const QString trimmedEmail = email.trimmed();
    log(QStringLiteral("auth.register submit ") + trimmedEmail);
    setState(m_state.toLoading());
    return completeSignIn(QStringLiteral("register"),
                          m_repository->registerAccount(trimmedEmail, name.trimmed(), password, tgNickname.trimmed()));
}

QCoro::Task<Result<AuthSession>> AuthController::completeSignIn(QString operation,
                                                                QCoro::Task<Result<AuthSession>> request)
{
    QPointer<AuthController> self(this);
    const AuthSessionStoreLoader sessionStore = m_sessionStore;
    const QString area = QStringLiteral("auth.") + operation;

    std::exception_ptr failure;
    try {
        Result<AuthSession> result = co_await std::move(request);
        // With the controller gone before the answer, nothing is stored. Once past this test, the
        // session is saved even if the controller goes during the save.
        if (!self) {
            co_return result;
        }
        // A refusal the repository reports as a Result is returned to the caller and shown as an
        // error state; it is not thrown.
        if (result.isFailure()) {
            log(area + QStringLiteral(" failed ") + result.message(), AppLogKind::error);
            setState(AuthState::error(std::make_exception_ptr(MessageException(result.message()))));
            co_return result;
        }
        const std::shared_ptr<AuthSessionStore> store = co_await obtainStore(sessionStore);
        // Saved before the state shows it: the repositories read the token from the store, so a
        // screen reacting to the new state can send requests at once. A failed save ends in the
        // error state, not signed in.
        co_await store->save(result.value());
        if (!self) {
            co_return result;
        }
        log(area + QStringLiteral(" success ") + result.value().email);
        setUnverified(false);
        setState(AuthState::data(result.value()));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    // A malformed answer or a session that could not be stored: the caller gets the error, and the
    // screens get an error state rather than a loading state that never ends.
    if (self) {
        log(area + QStringLiteral(" failed ") + errorDetail(failure), AppLogKind::error);
        setState(AuthState::error(failure));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> AuthController::logout()
{
    QPointer<AuthController> self(this);
    QPointer<AppLogController> logFeed = m_log;
    AuthRepository* repository = m_repository;
    const AuthSessionStoreLoader sessionStore = m_sessionStore;
    const PrivateDataWipe wipePrivateData = m_wipePrivateData;
    const PushRevocation revokePush = m_revokePush;

    const std::optional<AuthSession> current = session();
    log(QStringLiteral("auth.logout begin ") + (current ? current->email : QStringLiteral("[anonymous]")));

    // The push registration is revoked first, while the token has not yet been revoked by the
    // logout request and is still in the store.
    if (current && !current->token.isEmpty()) {
        try {
            if (revokePush) {
                co_await revokePush();
            }
        } catch (...) {
            // Only logged: a failed push revocation must not stop the sign-out.
            if (logFeed) {
                logFeed->add(QStringLiteral("push.revoke failed ") + errorDetail(std::current_exception()),
                             AppLogKind::error);
            }
        }
        // The repository is the composition root's and goes only after the controller.
        if (self) {
            co_await repository->logout(current->token);
        }
    }

    // From here on the local data goes even if the controller is released meanwhile.
    std::exception_ptr failure;
    try {
        co_await clearLocalData(sessionStore, wipePrivateData);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && logFeed) {
        logFeed->add(QStringLiteral("auth.logout cleared local session"), AppLogKind::auth);
    }
    if (self) {
        // Runs after a failed clearing too, so the user is signed out in either case and the
        // pending recheck is cancelled.
        setUnverified(false);
        setState(AuthState::data(std::nullopt));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AuthController::clearSession(AuthSessionStoreLoader sessionStore)
{
    const std::shared_ptr<AuthSessionStore> store = co_await obtainStore(sessionStore);
    co_await store->clear();
}

QCoro::Task<> AuthController::clearLocalData(AuthSessionStoreLoader sessionStore, PrivateDataWipe wipePrivateData)
{
    std::exception_ptr failure;
    try {
        co_await clearSession(sessionStore);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (!wipePrivateData) {
            // Thrown inside the try, so a missing wipe function is reported like a failed wipe,
            // and only after the stored session was dealt with.
            throw StateFailure(QStringLiteral("The local database is not available."));
        }
        co_await wipePrivateData();
    } catch (...) {
        // When both steps fail, the caller gets the store's error and the wipe's is dropped.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void AuthController::setState(AuthState next)
{
    // Both members are replaced before the signals, so slots reading state() and previousState()
    // see a matching pair. The arguments are references to these members: a slot that needs a
    // state later must copy it.
    m_previousState = std::exchange(m_state, std::move(next));
    Q_EMIT stateChanged(m_previousState, m_state);
    Q_EMIT changed();
}

void AuthController::log(const QString& message, AppLogKind kind)
{
    if (m_log) {
        m_log->add(message, kind);
    }
}
