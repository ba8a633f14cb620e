#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppScope;
class AuthController;
class EHButton;
class EHText;
class EHTextField;
class EHTextLink;

// Creates an account from a name, an e-mail address, an optional Telegram nickname and a password.
// Hands the texts as typed to AuthController and, on success, replaces its own route by the
// characters list. Validation is the server's; its message comes back as the error line.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 520;

    explicit RegisterScreen(AppScope& scope, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& errorMessage() const noexcept { return m_errorMessage; }
    [[nodiscard]] bool isBusy() const;

private:
    QCoro::Task<> submit();
    void startSubmit();
    void openLogin();
    void applyState();

    QPointer<AuthController> m_controller;
    std::optional<QString> m_errorMessage;

    EHTextField* m_name = nullptr;
    EHTextField* m_email = nullptr;
    EHTextField* m_tgNickname = nullptr;
    EHTextField* m_password = nullptr;
    EHText* m_errorLine = nullptr;
    EHButton* m_submit = nullptr;
    EHTextLink* m_loginLink = nullptr;
};
