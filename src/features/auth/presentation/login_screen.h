#pragma once

#include "features/auth/presentation/auth_form_screen.h"

class AppLogController;
class EHButton;
class EHText;
class EHTextField;
class EHTextLink;

// Sign-in with e-mail and password. Hands the texts as typed to AuthController; where a sign-in
// leads is the root screen's choice, which follows the session. It validates nothing itself: every
// rule is the server's, whose message comes back as the error line.
class LoginScreen : public AuthFormScreen {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 460;

    // `log` feeds the background; `hostText` is the backend's host name for the status line.
    LoginScreen(AuthController& controller, AppLogController& log, QString hostText, QWidget* parent = nullptr);

protected:
    QCoro::Task<Result<AuthSession>> request(AuthController& controller) override;
    void applyState() override;

private:
    QString m_hostText;

    EHTextField* m_email = nullptr;
    EHTextField* m_password = nullptr;
    EHText* m_statusLine = nullptr;
    EHButton* m_submit = nullptr;
    EHTextLink* m_registerLink = nullptr;
};
