/*
 * Builds the registration page and redraws it as the session state changes. The constructor stacks
 * the fields, a note, the error line, the button and the link back in one panel, then draws the
 * first state. Pressing the button starts the submit flow of the base class, which obtains the
 * controller's task from request and reports progress and failure through applyState.
 */
#include "features/auth/presentation/register_screen.h"

#include "app/app_routes.h"
#include "app/theme/app_theme.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/auth_screen_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QVBoxLayout>

namespace {
constexpr int panelInset = 28;
constexpr int fieldGap = 14;
} // namespace

RegisterScreen::RegisterScreen(AuthController& controller, AppLogController& log, QWidget* parent)
    : AuthFormScreen(controller, parent)
{
    setObjectName(QStringLiteral("registerScreen"));
    const AppTheme& theme = AppTheme::dark();
    QVBoxLayout* column = authscreen::buildFrame(this, &log, maxColumnWidth);
    authscreen::addPageTitle(column, QStringLiteral("Создание аккаунта"),
                             QStringLiteral("Регистрация нового пользователя"));

    auto* panel = new QWidget();
    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    authscreen::addPanelHeading(form, QStringLiteral("Регистрация"), QStringLiteral("Создание аккаунта через API"));

    // Adds a field at the end of the form together with the gap below it, so the order of the
    // calls is the order on the screen.
    const auto field = [form](const QString& label, const QString& name) {
        auto* f = new EHTextField(label);
        f->setObjectName(name);
        form->addWidget(f);
        form->addSpacing(fieldGap);
        return f;
    };
    m_name = field(QStringLiteral("Имя"), QStringLiteral("registerNameField"));
    m_email = field(QStringLiteral("Email"), QStringLiteral("registerEmailField"));
    m_tgNickname = field(QStringLiteral("Ник в Telegram (необязательно)"), QStringLiteral("registerTelegramField"));
    m_password = field(QStringLiteral("Password"), QStringLiteral("registerPasswordField"));
    m_password->setPasswordMode(true);

    auto* note =
        new EHText(QStringLiteral("После регистрации приложение сразу получает токен доступа."), theme.text.bodyMedium);
    note->setObjectName(QStringLiteral("registerNote"));
    // Adds to the gap that already follows the last field: 14 + 4 leaves 18 between the password
    // and the note.
    form->addSpacing(4);
    form->addWidget(note);
    form->addSpacing(14);

    m_errorLine = authscreen::statusLine(QStringLiteral("registerErrorLine"));
    // Set once, since this line shows nothing but errors and applyState never recolours it.
    m_errorLine->setColor(theme.palette.error);
    form->addWidget(m_errorLine);
    // The gaps on both sides of the error line stay when it is hidden, so the note and the button
    // are then 14 + 14 = 28 apart.
    form->addSpacing(14);

    m_submit = new EHButton(QStringLiteral("Создать аккаунт"), EHButtonVariant::primary);
    m_submit->setObjectName(QStringLiteral("registerSubmitButton"));
    m_submit->setIconName(QStringLiteral("person_add"));
    m_submit->setExpanded(true);
    m_submit->setAction([this] { startSubmit(); });
    form->addWidget(m_submit);
    form->addSpacing(10);

    m_loginLink = new EHTextLink(QStringLiteral("Назад ко входу"));
    m_loginLink->setObjectName(QStringLiteral("registerLoginLink"));
    m_loginLink->setAction([this] { switchTo(AppRoutes::login); });
    form->addWidget(m_loginLink, 0, Qt::AlignHCenter);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("registerPanel"));
    card->setHighlighted(true);
    card->setInset(panelInset);
    card->setContent(panel);
    column->addWidget(card);

    // Needs all the widgets above, so it comes last. It also hides the error line, which is empty
    // at the start, and picks up a controller that is already loading.
    applyState();
}

// The argument order is e-mail, name, password, nickname, which is not the order of the fields on
// the screen. All four are QString, so a swapped pair would still compile.
QCoro::Task<Result<AuthSession>> RegisterScreen::request(AuthController& controller)
{
    // The nickname goes out as typed, an empty text included; trimming is the controller's.
    return controller.registerAccount(m_email->text(), m_name->text(), m_password->text(), m_tgNickname->text());
}

void RegisterScreen::applyState()
{
    // Also false once the controller is gone, which leaves the form enabled.
    const bool busy = isBusy();
    // A field added to the form must join this list, or it stays editable while a request runs.
    for (EHTextField* f : {m_name, m_email, m_tgNickname, m_password}) {
        f->setEnabled(!busy);
    }
    m_submit->setEnabled(!busy);
    m_submit->setLabel(busy ? QStringLiteral("Создание...") : QStringLiteral("Создать аккаунт"));
    m_loginLink->setEnabled(!busy);
    // Without an error there is no status line at all (unlike the sign-in screen's host line).
    m_errorLine->setText(errorMessage().value_or(QString()));
    // Visibility follows the presence of an error, not its text, so a failure with an empty
    // message still shows a blank line. A hidden widget takes no height in the layout, so the
    // button moves down when an error appears.
    m_errorLine->setVisible(errorMessage().has_value());
}
