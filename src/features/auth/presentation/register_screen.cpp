#include "features/auth/presentation/register_screen.h"

#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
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

RegisterScreen::RegisterScreen(AppScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_controller(&scope.authControllerProvider())
{
    setObjectName(QStringLiteral("registerScreen"));
    const AppTheme& theme = AppTheme::dark();
    QVBoxLayout* column = authscreen::buildFrame(this, &scope.appLogControllerProvider(), maxColumnWidth);
    authscreen::addPageTitle(column, QStringLiteral("Создание аккаунта"),
                             QStringLiteral("Регистрация нового пользователя"));

    auto* panel = new QWidget();
    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    authscreen::addPanelHeading(form, QStringLiteral("Регистрация"), QStringLiteral("Создание аккаунта через API"));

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

    auto* note = new EHText(QStringLiteral("После регистрации приложение сразу получает токен доступа."),
                            theme.text.bodyMedium);
    note->setObjectName(QStringLiteral("registerNote"));
    form->addSpacing(4);
    form->addWidget(note);
    form->addSpacing(14);

    m_errorLine = authscreen::statusLine(QStringLiteral("registerErrorLine"));
    m_errorLine->setColor(theme.palette.error);
    form->addWidget(m_errorLine);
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
    m_loginLink->setAction([this] { openLogin(); });
    form->addWidget(m_loginLink, 0, Qt::AlignHCenter);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("registerPanel"));
    card->setHighlighted(true);
    card->setInset(panelInset);
    card->setContent(panel);
    column->addWidget(card);

    connect(m_controller.data(), &StateNotifier::changed, this, &RegisterScreen::applyState);
    applyState();
}

bool RegisterScreen::isBusy() const
{
    return m_controller && m_controller->state().isLoading();
}

void RegisterScreen::applyState()
{
    const bool busy = isBusy();
    for (EHTextField* f : {m_name, m_email, m_tgNickname, m_password}) {
        f->setEnabled(!busy);
    }
    m_submit->setEnabled(!busy);
    m_submit->setLabel(busy ? QStringLiteral("Создание...") : QStringLiteral("Создать аккаунт"));
    m_loginLink->setEnabled(!busy);
    // Without an error there is no status line at all (unlike the sign-in screen's host line).
    m_errorLine->setText(m_errorMessage.value_or(QString()));
    m_errorLine->setVisible(m_errorMessage.has_value());
}

void RegisterScreen::startSubmit()
{
    if (isBusy()) {
        return;
    }
    QPointer<RegisterScreen> self(this);
    runDetached(submit(), [self](const QString& text) {
        if (self) {
            self->m_errorMessage = text;
            self->applyState();
        }
    });
}

QCoro::Task<> RegisterScreen::submit()
{
    QPointer<RegisterScreen> self(this);
    m_errorMessage.reset();
    applyState();
    if (!m_controller) {
        co_return;
    }
    // The nickname goes out as typed, an empty text included; trimming is the controller's.
    const Result<AuthSession> result = co_await m_controller->registerAccount(
        m_email->text(), m_name->text(), m_password->text(), m_tgNickname->text());
    if (!self) {
        co_return;
    }
    if (result.isFailure()) {
        m_errorMessage = result.message();
        applyState();
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        // Replacing the route deletes this screen: nothing may touch it afterwards.
        runDetached(navigator->pushReplacementNamed(AppRoutes::characters));
    }
}

void RegisterScreen::openLogin()
{
    if (isBusy()) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        runDetached(navigator->pushReplacementNamed(AppRoutes::login));
    }
}
