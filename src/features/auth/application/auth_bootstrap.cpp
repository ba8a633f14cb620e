/*
 * Wraps AuthController::restoreSession in a task that yields true, so its end or its exception
 * becomes the state of the read.
 */
#include "features/auth/application/auth_bootstrap.h"

#include "core/errors/app_exception.h"
#include "features/auth/application/auth_controller.h"

namespace {

QCoro::Task<bool> restore(QPointer<AuthController> controller)
{
    // A controller destroyed before the start gives an error, not a dangling call.
    if (!controller) {
        throw StateFailure(QStringLiteral("The session controller was released."));
    }
    co_await controller->restoreSession();
    co_return true;
}

} // namespace

AuthBootstrap::AuthBootstrap(AuthController& controller, QObject* parent)
    : AsyncRead<bool>([controller = QPointer<AuthController>(&controller)] { return restore(controller); }, parent)
{
}
