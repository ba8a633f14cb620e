/*
 * Builds the sign-in page and redraws it as the session state changes. A press of the button goes
 * to startSubmit in the base class, which calls back into request for the controller operation;
 * the busy flag and any failure then return through applyState. The link to registration takes the
 * separate path of switchTo. One status line serves both the host text and the error.
 */
#include "features/auth/presentation/login_screen.h"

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

// The console block of the panel: two fixed lines that set the mood of a terminal waiting for the
// operator. They are decoration, not log entries.
QWidget* consoleBlock()
{
    AppTextStyle style;
    style.size = 12;
    style.family = AppFontFamily::mono;
    // White at 58 percent opacity: 255 * 0.58 is 147.9, rounded to an alpha of 148.
    style.color = QColor(255, 255, 255, qRound(255 * 0.58));
    auto* block = new QWidget();
    block->setObjectName(QStringLiteral("loginConsole"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The lambda holds `style` by reference, so it must not outlive this function. With wrapping
    // off, each entry stays on one line and the block keeps its height in a narrow panel.
    const auto line = [&style](const QString& time, const QString& message) {
        auto* text = new EHText(QLatin1Char('[') + time + QStringLiteral("] ") + message, style);
        text->setWordWrap(false);
        text->setElide(true);
        return text;
    };
    layout->addWidget(line(QStringLiteral("12:45:06"), QStringLiteral("auth.channel awaiting operator credentials")));
    layout->addWidget(line(QStringLiteral("12:45:08"), QStringLiteral("sync.queue idle / no pending commands")));
    return block;
}

} // namespace

LoginScreen::LoginScreen(AuthController& controller, AppLogController& log, QString hostText, QWidget* parent)
    : AuthFormScreen(controller, parent)
    , m_hostText(std::move(hostText))
{
    setObjectName(QStringLiteral("loginScreen"));
    QVBoxLayout* column = authscreen::buildFrame(this, &log, maxColumnWidth);
    authscreen::addPageTitle(column, QStringLiteral("Emberhall"), QStringLiteral("Вход в систему"));

    auto* panel = new QWidget();
    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    authscreen::addPanelHeading(form, QStringLiteral("Вход"), QStringLiteral("Авторизация"));

    m_email = new EHTextField(QStringLiteral("Email"));
    m_email->setObjectName(QStringLiteral("loginEmailField"));
    m_password = new EHTextField(QStringLiteral("Password"));
    m_password->setObjectName(QStringLiteral("loginPasswordField"));
    m_password->setPasswordMode(true);
    form->addWidget(m_email);
    form->addSpacing(14);
    form->addWidget(m_password);
    form->addSpacing(18);
    form->addWidget(consoleBlock());
    form->addSpacing(16);

    m_statusLine = authscreen::statusLine(QStringLiteral("loginStatusLine"));
    form->addWidget(m_statusLine);
    form->addSpacing(18);

    m_submit = new EHButton(QStringLiteral("Войти"), EHButtonVariant::primary);
    m_submit->setObjectName(QStringLiteral("loginSubmitButton"));
    m_submit->setIconName(QStringLiteral("login"));
    m_submit->setExpanded(true);
    // The action carries no texts; request reads the fields once the submit has started.
    m_submit->setAction([this] { startSubmit(); });
    form->addWidget(m_submit);
    form->addSpacing(10);

    m_registerLink = new EHTextLink(QStringLiteral("Создать аккаунт"));
    m_registerLink->setObjectName(QStringLiteral("loginRegisterLink"));
    m_registerLink->setAction([this] { switchTo(AppRoutes::registration); });
    form->addWidget(m_registerLink, 0, Qt::AlignHCenter);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("loginPanel"));
    card->setHighlighted(true);
    card->setInset(panelInset);
    card->setContent(panel);
    column->addWidget(card);

    // This must stay last. The base constructor cannot draw the first state, as the widgets do not
    // exist yet and a virtual call from there would not reach this class; applyState uses every
    // widget pointer without a null check.
    applyState();
}

// Not a coroutine itself: it reads both fields at once and returns the controller's task, so a
// later change to the fields does not alter the running request.
QCoro::Task<Result<AuthSession>> LoginScreen::request(AuthController& controller)
{
    return controller.login(m_email->text(), m_password->text());
}

// Runs at construction, on each controller change and from the submit flow. It derives everything
// from isBusy and errorMessage, so repeated calls do no harm.
void LoginScreen::applyState()
{
    const AppPalette& palette = AppTheme::dark().palette;
    const bool busy = isBusy();
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_submit->setLabel(busy ? QStringLiteral("Авторизация...") : QStringLiteral("Войти"));
    m_registerLink->setEnabled(!busy);
    // The optional decides, not the text: an empty message still counts as an error. Each branch
    // sets the colour too, because the line is reused and would otherwise show the host text in
    // the error colour after a retry. The submit flow clears the error first, so the host line is
    // back while the request runs.
    if (errorMessage()) {
        m_statusLine->setText(*errorMessage());
        m_statusLine->setColor(palette.error);
    } else {
        m_statusLine->setText(QStringLiteral("Подключено к ") + m_hostText + QLatin1Char('.'));
        m_statusLine->setColor(palette.mutedText);
    }
}
