#pragma once

#include "core/result/result.h"
#include "features/auth/domain/auth_session.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthController;

// What the two sign-in screens share: the busy flag taken from the session controller, the error
// line of the last failed submit, the submit flow (clear the error, await the controller, show its
// message on failure) and the link to the other screen. Where a successful sign-in leads is decided
// by the root screen alone, which follows the session. Each screen builds its own form and says
// which controller operation it runs.
class AuthFormScreen : public QWidget {
public:
    // The last failure shown under the fields; nothing at start and while a new submit runs.
    [[nodiscard]] const std::optional<QString>& errorMessage() const noexcept { return m_errorMessage; }
    // While the session controller is loading: fields, button and link are disabled.
    [[nodiscard]] bool isBusy() const;

protected:
    explicit AuthFormScreen(AuthController& controller, QWidget* parent = nullptr);

    // The controller operation of this screen, given the texts exactly as typed.
    virtual QCoro::Task<Result<AuthSession>> request(AuthController& controller) = 0;
    // Redraws the parts that follow the busy flag and the error message.
    virtual void applyState() = 0;

    void startSubmit();
    // Opens `routeName` in place of this screen's route (above it when this screen is the home
    // page), unless a request runs.
    void switchTo(const QString& routeName);

private:
    QCoro::Task<> submit();

    QPointer<AuthController> m_controller;
    std::optional<QString> m_errorMessage;
};
