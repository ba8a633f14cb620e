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

// Sign-in with e-mail and password. Hands the texts as typed to AuthController and, on success,
// replaces its own route by the characters list. It validates nothing itself: every rule is the
// server's, whose message comes back as the error line.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 460;

    explicit LoginScreen(AppScope& scope, QWidget* parent = nullptr);

    // The last failure shown under the fields; nothing at start and while a new submit runs.
    [[nodiscard]] const std::optional<QString>& errorMessage() const noexcept { return m_errorMessage; }
    // While the session controller is loading: fields, button and link are disabled.
    [[nodiscard]] bool isBusy() const;

private:
    QCoro::Task<> submit();
    void startSubmit();
    void openRegister();
    // Redraws the parts that follow the busy flag and the error message.
    void applyState();

    QPointer<AuthController> m_controller;
    QString m_hostText;
    std::optional<QString> m_errorMessage;

    EHTextField* m_email = nullptr;
    EHTextField* m_password = nullptr;
    EHText* m_statusLine = nullptr;
    EHButton* m_submit = nullptr;
    EHTextLink* m_registerLink = nullptr;
};
