#include "features/auth/application/auth_controller.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/domain/auth_repository.h"

namespace {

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
}

std::optional<AuthSession> AuthController::sessionOf(const AuthState& state)
{
    if (state.hasError() || !state.hasValue()) {
        return std::nullopt;
    }
    return *state.value();
}

QCoro::Task<> AuthController::restoreSession()
{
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

    const Result<AuthSession> checked = co_await repository->fetchCurrentSession(*stored);
    if (!self) {
        co_return;
    }
    if (checked.isSuccess()) {
        // Not written back: the stored session keeps what the sign-in gave until the next sign-in.
        log(QStringLiteral("auth.restore success ") + checked.value().email);
        setState(AuthState::data(checked.value()));
        co_return;
    }

    log(QStringLiteral("auth.restore invalid persisted token"), AppLogKind::error);
    std::exception_ptr failure;
    try {
        co_await clearLocalData(sessionStore, wipePrivateData);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        setState(AuthState::data(std::nullopt));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<Result<AuthSession>> AuthController::login(QString email, QString password)
{
    const QString trimmedEmail = email.trimmed();
    log(QStringLiteral("auth.login submit ") + trimmedEmail);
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
        if (!self) {
            co_return result;
        }
        if (result.isFailure()) {
            log(area + QStringLiteral(" failed ") + result.message(), AppLogKind::error);
            setState(AuthState::error(std::make_exception_ptr(MessageException(result.message()))));
            co_return result;
        }
        const std::shared_ptr<AuthSessionStore> store = co_await obtainStore(sessionStore);
        co_await store->save(result.value());
        if (!self) {
            co_return result;
        }
        log(area + QStringLiteral(" success ") + result.value().email);
        setState(AuthState::data(result.value()));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    // A malformed answer or a session that could not be stored: the caller gets the error, and the
    // screens get an error state rather than a loading state that never ends.
    if (self) {
        log(area + QStringLiteral(" failed ") + errorText(failure), AppLogKind::error);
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

    if (current && !current->token.isEmpty()) {
        try {
            if (revokePush) {
                co_await revokePush();
            }
        } catch (...) {
            if (logFeed) {
                logFeed->add(QStringLiteral("push.revoke failed ") + errorText(std::current_exception()),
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
            throw StateFailure(QStringLiteral("The local database is not available."));
        }
        co_await wipePrivateData();
    } catch (...) {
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
