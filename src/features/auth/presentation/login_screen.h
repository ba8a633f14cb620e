#pragma once

#include "features/auth/presentation/auth_form_screen.h"

class AppScope;
class EHButton;
class EHText;
class EHTextField;
class EHTextLink;

// Sign-in with e-mail and password. Hands the texts as typed to AuthController and, on success,
// replaces its own route by the characters list. It validates nothing itself: every rule is the
// server's, whose message comes back as the error line.
class LoginScreen : public AuthFormScreen {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 460;

    explicit LoginScreen(AppScope& scope, QWidget* parent = nullptr);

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
