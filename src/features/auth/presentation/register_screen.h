#pragma once

#include "features/auth/presentation/auth_form_screen.h"

class AppLogController;
class EHButton;
class EHText;
class EHTextField;
class EHTextLink;

// Creates an account from a name, an e-mail address, an optional Telegram nickname and a password.
// Hands the texts as typed to AuthController; where a registration leads is the root screen's
// choice, which follows the session. Validation is the server's; its message comes back as the
// error line.
class RegisterScreen : public AuthFormScreen {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 520;

    // `log` feeds the background.
    RegisterScreen(AuthController& controller, AppLogController& log, QWidget* parent = nullptr);

protected:
    QCoro::Task<Result<AuthSession>> request(AuthController& controller) override;
    void applyState() override;

private:
    EHTextField* m_name = nullptr;
    EHTextField* m_email = nullptr;
    EHTextField* m_tgNickname = nullptr;
    EHTextField* m_password = nullptr;
    EHText* m_errorLine = nullptr;
    EHButton* m_submit = nullptr;
    EHTextLink* m_loginLink = nullptr;
};
