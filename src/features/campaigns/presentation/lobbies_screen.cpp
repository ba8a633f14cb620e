/*
 * Shows the user's lobbies grouped by role and lets the user create or join one. The shared
 * LobbiesRead holds the data; each change signal leads to applyState(), which picks one of four
 * stacked pages: loading, error, empty or list. The two buttons start detached coroutines that ask
 * for input, call the repository, then invalidate the read and open the lobby. The fresh list
 * comes back through the same signal, so these coroutines do not touch the list widgets
 * themselves.
 */
#include "features/campaigns/presentation/lobbies_screen.h"

#include "app/app_routes.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/auth/application/auth_controller.h"
#include "features/campaigns/data/lobby_repository.h"
#include "features/campaigns/presentation/lobby_dialogs.h"
#include "features/campaigns/presentation/lobby_pages.h"
#include "features/campaigns/presentation/lobby_settings_dialog.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_main_navigation.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_tab_order.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int cardSpacing = 12;
constexpr int sectionSpacing = 24;

// Keeps the incoming order and compares the role exactly. A lobby whose role is none of the three
// used by showLobbies() appears in no section.
QList<LobbySummary> withRole(const QList<LobbySummary>& lobbies, const QString& role)
{
    QList<LobbySummary> kept;
    for (const LobbySummary& lobby : lobbies) {
        if (lobby.currentUserRole == role) {
            kept.append(lobby);
        }
    }
    return kept;
}

} // namespace

LobbiesScreen::LobbiesScreen(LobbyServices services, std::shared_ptr<LobbiesRead> lobbies, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_lobbies(std::move(lobbies))
{
    setObjectName(QStringLiteral("lobbiesScreen"));
    const AppTheme& theme = AppTheme::dark();
    // The inbox provider is optional; without one the navigation gets a null inbox.
    m_inbox = m_services.inbox ? m_services.inbox() : nullptr;

    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new EHMainNavigation(EHMainSection::lobbies, *m_services.auth, m_inbox));

    m_offline = new EHStatusBadge(QStringLiteral("Сеть"), QStringLiteral("Offline cache"));
    m_offline->setObjectName(QStringLiteral("lobbiesOfflineBadge"));
    m_offline->hide();
    column->addWidget(m_offline, 0, Qt::AlignLeft);

    auto* areaHost = new QWidget();
    m_area = new QStackedLayout(areaHost);
    auto* progress = new EHProgressIndicator();
    progress->setObjectName(QStringLiteral("lobbiesLoading"));
    m_loadingPage = lobbypages::centred(progress);
    m_area->addWidget(m_loadingPage);

    // Retrying only invalidates the read. The page changes when the read reports its new state to
    // applyState().
    const lobbypages::ErrorPage errorPage =
        lobbypages::errorPage(QStringLiteral("lobbies"), this, [this] { m_lobbies->invalidate(); });
    m_errorText = errorPage.text;
    m_errorPage = errorPage.page;
    m_area->addWidget(m_errorPage);

    auto* empty = new EHText(QStringLiteral("Вы пока не состоите ни в одном лобби."),
                             theme.text.bodyLarge.withColor(theme.palette.mutedText));
    empty->setObjectName(QStringLiteral("lobbiesEmpty"));
    empty->setAlignment(Qt::AlignHCenter);
    m_emptyPage = lobbypages::centred(empty);
    m_area->addWidget(m_emptyPage);

    m_list = new EHScrollArea();
    m_list->setObjectName(QStringLiteral("lobbiesList"));
    m_area->addWidget(m_list);
    column->addWidget(areaHost, 1);

    // Both stay available in every state: creating or joining offline fails with its own message.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto* create = new EHButton(QStringLiteral("Создать"), EHButtonVariant::primary);
    create->setObjectName(QStringLiteral("createLobbyButton"));
    create->setIconName(QStringLiteral("add"));
    create->setExpanded(true);
    // A click handler cannot wait for a coroutine, so the task is started detached and has to
    // handle its own failures.
    create->setAction(this, [this] { runDetached(createLobby()); });
    auto* join = new EHButton(QStringLiteral("Вступить"), EHButtonVariant::ghost);
    join->setObjectName(QStringLiteral("joinLobbyButton"));
    join->setIconName(QStringLiteral("login"));
    join->setExpanded(true);
    join->setAction(this, [this] { runDetached(acceptInvitation()); });
    buttons->addWidget(create, 1);
    buttons->addWidget(join, 1);
    column->addLayout(buttons);

    lobbypages::placeInPanel(this, m_services.log, panel, QStringLiteral("lobbiesPanel"));

    // The read is shared and can outlive this screen; naming `this` as the receiver ends the
    // connection when the screen is destroyed. The direct call afterwards is needed because the
    // read may have finished loading before the connection existed, and then no signal would come.
    connect(m_lobbies.get(), &StateNotifier::changed, this, &LobbiesScreen::applyState);
    applyState();
}

// Maps the read's state to a page. The order of the checks matters: a refresh may still carry an
// earlier value or error, so it has to be sorted out before hasError() is asked.
void LobbiesScreen::applyState()
{
    const AsyncValue<LobbyLoadResult<QList<LobbySummary>>>& state = m_lobbies->state();
    // A reload keeps whatever was shown until its own result arrives.
    if (state.isLoading() && !state.isRefreshing()) {
        m_offline->hide();
        m_area->setCurrentWidget(m_loadingPage);
        return;
    }
    // Leaves the page and the offline badge as they are. If the reload then ends in an error, the
    // error page replaces the list.
    if (state.isRefreshing()) {
        return;
    }
    if (state.hasError()) {
        m_offline->hide();
        m_errorText->setText(state.errorText());
        m_area->setCurrentWidget(m_errorPage);
        return;
    }
    // Loading and errors have returned above, so a value is expected here and is dereferenced
    // without a check.
    const LobbyLoadResult<QList<LobbySummary>>& loaded = *state.value();
    m_offline->setVisible(loaded.fromCache);
    showLobbies(loaded.data);
}

// Rebuilds the whole list on each result. With two lobbies as player and none in other roles, it
// shows a player section with two cards, a master section with the "none yet" text and no observer
// section.
void LobbiesScreen::showLobbies(const QList<LobbySummary>& lobbies)
{
    if (lobbies.isEmpty()) {
        m_area->setCurrentWidget(m_emptyPage);
        return;
    }
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(sectionSpacing);
    layout->addWidget(buildSection(QStringLiteral("Где я игрок"), QStringLiteral("player"),
                                   withRole(lobbies, QStringLiteral("player"))));
    layout->addWidget(buildSection(QStringLiteral("Где я мастер"), QStringLiteral("master"),
                                   withRole(lobbies, QStringLiteral("master"))));
    // Unlike the other two sections, this one is left out entirely when it has no lobbies.
    const QList<LobbySummary> observed = withRole(lobbies, QStringLiteral("observer"));
    if (!observed.isEmpty()) {
        layout->addWidget(buildSection(QStringLiteral("Где я наблюдатель"), QStringLiteral("observer"), observed));
    }
    layout->addStretch(1);
    // The previous list goes later: this may run while one of its cards is handling a click.
    if (QWidget* previous = m_list->takeWidget()) {
        // Hidden at once, because deleteLater() frees it only when control is back in the event
        // loop.
        previous->hide();
        previous->deleteLater();
    }
    m_list->setContent(content);
    m_area->setCurrentWidget(m_list);
    // The lobby cards stand above the buttons that were there before them.
    EHTabOrder::followLayout(this);
}

// `title` is what the user sees, while `key` only goes into the object name, for example
// "lobbySection_player".
QWidget* LobbiesScreen::buildSection(const QString& title, const QString& key, const QList<LobbySummary>& lobbies)
{
    const AppTheme& theme = AppTheme::dark();
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("lobbySection_") + key);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(cardSpacing);
    // A copy of the theme's style, so the heavier weight set next does not reach other texts.
    AppTextStyle titleStyle = theme.text.titleLarge.withColor(theme.palette.primary);
    titleStyle.weight = 700;
    auto* heading = new EHText(title, titleStyle);
    heading->setObjectName(QStringLiteral("lobbySectionTitle"));
    layout->addWidget(heading);
    if (lobbies.isEmpty()) {
        auto* none =
            new EHText(QStringLiteral("Пока нет лобби."), theme.text.bodyMedium.withColor(theme.palette.mutedText));
        none->setObjectName(QStringLiteral("lobbySectionEmpty"));
        layout->addWidget(none);
    }
    for (const LobbySummary& lobby : lobbies) {
        layout->addWidget(buildCard(lobby));
    }
    return section;
}

QWidget* LobbiesScreen::buildCard(const LobbySummary& lobby)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new EHCard(lobby.name, QStringLiteral("Мастер: ") + lobby.master.name);
    // The id makes the name unique within the list, for example "lobbyCard_42"; the parts inside
    // the card share their names with those of other cards.
    card->setObjectName(QStringLiteral("lobbyCard_%1").arg(lobby.id));
    card->setAccessibleName(lobby.name);
    card->setCursor(Qt::PointingHandCursor);
    auto* role = new EHStatusBadge(QStringLiteral("Роль"), lobbyRoleLabel(lobby.currentUserRole));
    role->setObjectName(QStringLiteral("lobbyCardRole"));
    role->setCompact(true);
    card->setTrailing(role);
    auto* status =
        new EHText(QStringLiteral("Статус: ") + lobby.status, theme.text.bodyMedium.withColor(theme.palette.mutedText));
    status->setObjectName(QStringLiteral("lobbyCardStatus"));
    card->setBody(status);
    auto* click = new EHClickable(card, EHClickable::Enabling::independent);
    // The id is copied for the handler because `lobby` refers to an entry of the read's data,
    // which a reload can replace while the card still exists.
    const qint64 id = lobby.id;
    click->setAction(this, [this, id] { openLobby(id); });
    return card;
}

// Does nothing when the screen has no navigator. The push is detached because nothing here needs
// to wait for the opened page.
void LobbiesScreen::openLobby(qint64 lobbyId)
{
    if (Navigator* navigator = Navigator::of(this)) {
        runDetached(navigator->pushNamed(AppRoutes::lobbyDetail, QVariant::fromValue(int(lobbyId))));
    }
}

// Without a navigator there is nowhere to show the message, and it is dropped.
void LobbiesScreen::showFailure(const QString& prefix, const std::exception_ptr& error)
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showMessage(prefix + errorText(error));
    }
}

QCoro::Task<> LobbiesScreen::createLobby()
{
    // The screen can be destroyed during either wait below. This pointer then becomes null, so it
    // is checked after each co_await before any member is used.
    QPointer<LobbiesScreen> self(this);
    QCoro::Task<std::optional<LobbySettingsInput>> asked = showLobbySettingsDialog(QPointer<QWidget>(this));
    std::optional<LobbySettingsInput> input = co_await std::move(asked);
    // A cancelled dialog and a closed screen both end here without a message.
    if (!input || !self) {
        co_return;
    }
    LobbyRepository& repository = *m_services.repository;
    std::optional<LobbyDetail> created;
    std::exception_ptr failure;
    try {
        QCoro::Task<LobbyDetail> creating = repository.createLobby(std::move(*input));
        created = co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure check, since showing a message needs the screen too. If it was
    // closed meanwhile, the request has still run, but its result is not reported here.
    if (!self) {
        co_return;
    }
    if (failure) {
        showFailure(QStringLiteral("Не удалось создать лобби: "), failure);
        co_return;
    }
    // The repository has already dropped the stored list, so this reload cannot fall back to a
    // copy without the new lobby. It is started before the lobby opens, so the list can refresh
    // behind that page.
    m_lobbies->invalidate();
    openLobby(created->summary.id);
}

QCoro::Task<> LobbiesScreen::acceptInvitation()
{
    QPointer<LobbiesScreen> self(this);
    QCoro::Task<std::optional<QString>> asked = showInvitationCodeEntry(QPointer<QWidget>(this));
    const std::optional<QString> code = co_await std::move(asked);
    // An empty code is treated like a cancelled entry. A code made only of spaces passes this
    // check, is refused by the repository before any request, and is reported as a failure below.
    if (!code || code->isEmpty() || !self) {
        co_return;
    }
    LobbyRepository& repository = *m_services.repository;
    std::optional<qint64> lobbyId;
    std::exception_ptr failure;
    try {
        QCoro::Task<qint64> accepting = repository.acceptInvitation(*code);
        lobbyId = co_await std::move(accepting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // The text after the prefix comes from the exception: for a refused invitation it is the
    // message chosen by lobbyInvitationErrorMessage().
    if (failure) {
        showFailure(QStringLiteral("Не удалось принять приглашение: "), failure);
        co_return;
    }
    m_lobbies->invalidate();
    // With no failure the assignment in the try block has completed, so the optional holds the id,
    // which the repository has checked to be at least 1.
    openLobby(*lobbyId);
}
