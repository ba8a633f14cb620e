/*
 * Shows one lobby's invitations in a stacked area of four pages: loading, error, empty and list.
 * The shared invitations read drives it: its changed signal runs applyState, which picks the page
 * and has the rows rebuilt from a loaded list. Creating and revoking are coroutines started
 * detached from the buttons; they call the repository, report a failure as a navigator message and
 * on success invalidate the read, so the list changes only through the read. After a request they
 * check a QPointer to the dialog before touching members, since the dialog may be gone by then.
 */
#include "features/campaigns/presentation/lobby_invitations_dialog.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/campaigns/data/lobby_repository.h"
#include "features/campaigns/presentation/lobby_dialogs.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_link.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <chrono>

namespace {

// One height for all four pages, so the dialog keeps its size when applyState switches between
// them.
constexpr int listHeight = 320;

// Auto-fill paints a widget with its palette's Window colour, so the divider colour is set there.
// The line has no parent until showInvitations adds it to a layout.
QWidget* separator()
{
    auto* line = new QWidget();
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::dark().palette.divider);
    line->setPalette(palette);
    return line;
}

} // namespace

// Builds the four pages once; later updates only switch between them, set the error text or
// replace the rows inside the list.
LobbyInvitationsDialog::LobbyInvitationsDialog(qint64 lobbyId, LobbyServices services,
                                               std::shared_ptr<LobbyInvitationsRead> invitations, QWidget* parent)
    : LobbyDialogFrame(QStringLiteral("Приглашения"), parent)
    , m_lobbyId(lobbyId)
    , m_services(std::move(services))
    , m_invitations(std::move(invitations))
{
    setObjectName(QStringLiteral("lobbyInvitationsDialog"));
    setFixedWidth(dialogWidth);
    const AppTheme& theme = AppTheme::dark();

    auto* areaHost = new QWidget();
    areaHost->setFixedHeight(listHeight);
    m_area = new QStackedLayout(areaHost);
    m_loadingPage = new QWidget();
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new EHProgressIndicator(), 0, Qt::AlignCenter);
    m_area->addWidget(m_loadingPage);
    m_errorText = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    m_errorText->setObjectName(QStringLiteral("invitationsError"));
    m_area->addWidget(m_errorText);
    m_emptyText = new EHText(QStringLiteral("Активных и прошлых приглашений пока нет."),
                             theme.text.bodyMedium.withColor(theme.palette.mutedText));
    m_emptyText->setObjectName(QStringLiteral("invitationsEmpty"));
    m_area->addWidget(m_emptyText);
    m_list = new EHScrollArea();
    m_list->setObjectName(QStringLiteral("invitationsList"));
    m_area->addWidget(m_list);
    contentLayout()->addWidget(areaHost);

    auto* close = new EHTextLink(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("invitationsClose"));
    // The dialog has no result to give, so it finishes with an empty value;
    // showLobbyInvitationsDialog drops the answer it awaits.
    close->setAction(this, [this] { finishWith(QVariant()); });
    auto* create = new EHButton(QStringLiteral("Создать"), EHButtonVariant::primary);
    create->setObjectName(QStringLiteral("invitationsCreate"));
    create->setIconName(QStringLiteral("add_link"));
    // The explicit this-> is needed: the local button `create` hides the method of the same name.
    create->setAction(this, [this] { runDetached(this->create()); });
    actionsLayout()->addWidget(close);
    actionsLayout()->addWidget(create);

    connect(m_invitations.get(), &StateNotifier::changed, this, &LobbyInvitationsDialog::applyState);
    // A signal reports only changes made after connecting, so the state the read already holds is
    // applied by hand.
    applyState();
}

QString LobbyInvitationsDialog::usageText(const LobbyInvitation& invitation)
{
    // The test is whether a limit is present, not what it is: a limit of 0 would read "0/0" for an
    // unused invitation, and only a missing one gives ∞.
    return QStringLiteral("Использовано: ") + QString::number(invitation.usedCount) + QLatin1Char('/') +
           (invitation.maxUses ? QString::number(*invitation.maxUses) : QStringLiteral("∞"));
}

// The order of the tests matters: the value is dereferenced only once loading, refreshing and
// error are all ruled out.
void LobbyInvitationsDialog::applyState()
{
    const AsyncValue<QList<LobbyInvitation>>& state = m_invitations->state();
    if (state.isLoading() && !state.isRefreshing()) {
        m_area->setCurrentWidget(m_loadingPage);
        return;
    }
    // While a refresh runs, the page on view stays, so the list isn't swapped for the spinner; the
    // outcome is shown at a later change of the read.
    if (state.isRefreshing()) {
        return;
    }
    if (state.hasError()) {
        m_errorText->setText(state.errorText());
        m_area->setCurrentWidget(m_errorText);
        return;
    }
    showInvitations(*state.value());
}

// Replaces all rows at once instead of comparing old with new. For an empty list only the page
// switches, and any earlier rows stay in the hidden scroll area until the next non-empty list
// replaces them.
void LobbyInvitationsDialog::showInvitations(const QList<LobbyInvitation>& invitations)
{
    if (invitations.isEmpty()) {
        m_area->setCurrentWidget(m_emptyText);
        return;
    }
    auto* rows = new QWidget();
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(8);
    for (qsizetype index = 0; index < invitations.size(); ++index) {
        // Lines go between rows only: three invitations get two separators, a single one none.
        if (index > 0) {
            layout->addWidget(separator());
        }
        layout->addWidget(buildRow(invitations.at(index)));
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    layout->addStretch(1);
    // The previous rows go later: this may run inside one of their buttons' handlers.
    if (QWidget* previous = m_list->takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    m_list->setContent(rows);
    m_area->setCurrentWidget(m_list);
}

// An active invitation gets its buttons, any other the "Закрыто" label. The handlers outlive this
// call and `invitation` refers to an element of the read's list, so they capture copies.
QWidget* LobbyInvitationsDialog::buildRow(const LobbyInvitation& invitation)
{
    const AppTheme& theme = AppTheme::dark();
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("invitation_%1").arg(invitation.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // Only "observer" is told apart; every other role value is labelled as a player.
    auto* title = new EHText(invitation.role == QLatin1String("observer") ? QStringLiteral("Наблюдатель")
                                                                          : QStringLiteral("Игрок"),
                             theme.text.bodyLarge.withColor(theme.palette.lightText));
    title->setObjectName(QStringLiteral("invitationRole"));
    texts->addWidget(title);
    auto* usage = new EHText(usageText(invitation), theme.text.bodyMedium.withColor(theme.palette.mutedText));
    usage->setObjectName(QStringLiteral("invitationUsage"));
    texts->addWidget(usage);
    layout->addLayout(texts, 1);

    if (invitation.isActive()) {
        // The token is optional: an active invitation without one offers no copy button but can
        // still be revoked.
        if (invitation.token) {
            auto* copy = new EHIconButton(QStringLiteral("content_copy"), QStringLiteral("Скопировать код"));
            copy->setObjectName(QStringLiteral("invitationCopy"));
            const QString token = *invitation.token;
            copy->setAction(this, [this, token] { copyToken(token); });
            layout->addWidget(copy, 0, Qt::AlignVCenter);
        }
        auto* revoke = new EHIconButton(QStringLiteral("link_off"), QStringLiteral("Отозвать"));
        revoke->setObjectName(QStringLiteral("invitationRevoke"));
        // Captures the whole invitation by value, as revoke passes it on to the repository. As
        // with `create`, this-> reaches the method behind the local button's name.
        revoke->setAction(this, [this, invitation] { runDetached(this->revoke(invitation)); });
        layout->addWidget(revoke, 0, Qt::AlignVCenter);
    } else {
        auto* closed = new EHText(QStringLiteral("Закрыто"), theme.text.labelLarge.withColor(theme.palette.mutedText));
        closed->setObjectName(QStringLiteral("invitationClosed"));
        closed->setWordWrap(false);
        layout->addWidget(closed, 0, Qt::AlignVCenter);
    }
    return row;
}

void LobbyInvitationsDialog::showFailure(const QString& prefix, const std::exception_ptr& error)
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showMessage(prefix + errorText(error));
    }
}

// The copy doesn't depend on a navigator; only the confirmation message does.
void LobbyInvitationsDialog::copyToken(const QString& token)
{
    QGuiApplication::clipboard()->setText(token);
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showMessage(QStringLiteral("Код скопирован"), std::chrono::seconds(4));
    }
}

QCoro::Task<> LobbyInvitationsDialog::create()
{
    // Kept in the coroutine's frame, not in the dialog, so it can still be tested after the dialog
    // is destroyed, when it reads as null.
    QPointer<LobbyInvitationsDialog> self(this);
    // Matched by position with the labels offered below: choosing index 1, "Наблюдатель", sends
    // "observer". Reordering one list means reordering the other.
    const QStringList roles{QStringLiteral("player"), QStringLiteral("observer")};
    QCoro::Task<std::optional<int>> choosing =
        showLobbyChoiceDialog(QPointer<QWidget>(this), QStringLiteral("Роль приглашённого"),
                              QStringList{QStringLiteral("Игрок"), QStringLiteral("Наблюдатель")});
    const std::optional<int> chosen = co_await std::move(choosing);
    if (!chosen || !self) {
        co_return;
    }
    LobbyRepository& repository = *m_services.repository;
    std::optional<LobbyInvitation> created;
    std::exception_ptr failure;
    try {
        QCoro::Task<LobbyInvitation> creating = repository.createInvitation(m_lobbyId, roles.at(*chosen));
        created = co_await std::move(creating);
    } catch (...) {
        // The exception is kept rather than reported here, so that the check for a living dialog
        // comes first on both outcomes.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showFailure(QStringLiteral("Не удалось создать приглашение: "), failure);
        co_return;
    }
    // Invalidated before the code is shown, so the list behind needn't wait for that dialog to be
    // closed. Nothing below the last wait uses this dialog.
    m_invitations->invalidate();
    QCoro::Task<> shown = showInvitationCode(QPointer<QWidget>(this), created->token.value_or(QString()));
    co_await std::move(shown);
}

// Takes the invitation by value, because the row and the handler that supplied it may be replaced
// while the request runs.
QCoro::Task<> LobbyInvitationsDialog::revoke(LobbyInvitation invitation)
{
    QPointer<LobbyInvitationsDialog> self(this);
    LobbyRepository& repository = *m_services.repository;
    std::exception_ptr failure;
    try {
        QCoro::Task<> revoking = repository.revokeInvitation(invitation, m_lobbyId);
        co_await std::move(revoking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showFailure(QStringLiteral("Не удалось отозвать приглашение: "), failure);
        co_return;
    }
    // The row isn't edited here; it turns into the closed form once the reloaded list reports the
    // invitation as inactive.
    m_invitations->invalidate();
}

// Ends without showing anything when the context is gone, has no navigator, or the services can't
// supply an invitations read.
QCoro::Task<> showLobbyInvitationsDialog(QPointer<QWidget> context, qint64 lobbyId, LobbyServices services)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (navigator == nullptr || !services.invitations) {
        co_return;
    }
    // Must come before `services` is moved into the dialog, since it calls through it. The dialog
    // then holds the read and keeps it alive.
    std::shared_ptr<LobbyInvitationsRead> read = services.invitations(lobbyId);
    auto* dialog = new LobbyInvitationsDialog(lobbyId, std::move(services), std::move(read));
    QCoro::Task<QVariant> answered = navigator->showDialog(dialog);
    co_await std::move(answered);
}
