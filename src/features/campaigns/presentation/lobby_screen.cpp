/*
 * Shows one lobby and runs the changes a user can make to it. The lobby's read drives the view:
 * applyState picks the loading or error page, or showLobby builds a new content widget whose
 * callbacks carry a copy of the lobby as loaded. The writing callbacks start detached coroutines
 * that ask the user, hand the repository's task to succeeded, and then call refresh or, after
 * leaving, close the screen. They check a QPointer to the screen after each wait, since it may
 * have been destroyed meanwhile.
 */
#include "features/campaigns/presentation/lobby_screen.h"

#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/auth/application/auth_controller.h"
#include "features/campaigns/data/lobby_repository.h"
#include "features/campaigns/presentation/lobby_content.h"
#include "features/campaigns/presentation/lobby_dialogs.h"
#include "features/campaigns/presentation/lobby_invitations_dialog.h"
#include "features/campaigns/presentation/lobby_pages.h"
#include "features/campaigns/presentation/lobby_settings_dialog.h"
#include "features/campaigns/presentation/next_game_picker.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_text.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include <chrono>

// Only the loading and error pages are made here; the content view joins the stack when showLobby
// first has a lobby.
LobbyScreen::LobbyScreen(qint64 lobbyId, LobbyServices services, std::shared_ptr<LobbyDetailRead> detail,
                         QWidget* parent)
    : QWidget(parent)
    , m_lobbyId(lobbyId)
    , m_services(std::move(services))
    , m_detail(std::move(detail))
{
    setObjectName(QStringLiteral("lobbyScreen"));

    auto* areaHost = new QWidget();
    m_area = new QStackedLayout(areaHost);
    auto* progress = new EHProgressIndicator();
    progress->setObjectName(QStringLiteral("lobbyLoading"));
    m_loadingPage = lobbypages::centred(progress);
    m_area->addWidget(m_loadingPage);

    // Retrying only invalidates the read; the page changes when the read reports its new state to
    // applyState.
    const lobbypages::ErrorPage errorPage =
        lobbypages::errorPage(QStringLiteral("lobby"), this, [this] { m_detail->invalidate(); });
    m_errorText = errorPage.text;
    m_errorPage = errorPage.page;
    m_area->addWidget(m_errorPage);

    lobbypages::placeInPanel(this, m_services.log, areaHost, QStringLiteral("lobbyPanel"));

    connect(m_detail.get(), &StateNotifier::changed, this, &LobbyScreen::applyState);
    if (m_services.auth != nullptr) {
        // The current member follows the signed-in user.
        connect(m_services.auth, &StateNotifier::changed, this, &LobbyScreen::applyState);
    }
    // The read may have settled before this screen connected to it, so its present state is
    // applied at once.
    applyState();
}

std::optional<LobbyMember> LobbyScreen::currentMember(const LobbyDetail& lobby) const
{
    const std::optional<AuthSession> session =
        m_services.auth != nullptr ? m_services.auth->session() : std::optional<AuthSession>();
    if (!session) {
        return std::nullopt;
    }
    bool ok = false;
    // The session holds the id as text: "42" becomes 42. Text that isn't a number would convert to
    // 0, so `ok` is checked to keep that from being looked up as a member.
    const qint64 userId = session->userId.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return lobby.currentMember(userId);
}

// Runs on changes of the read and of the sign-in alike. The value is dereferenced only after
// loading, refreshing and error are ruled out.
void LobbyScreen::applyState()
{
    const AsyncValue<LobbyLoadResult<LobbyDetail>>& state = m_detail->state();
    if (state.isLoading() && !state.isRefreshing()) {
        m_area->setCurrentWidget(m_loadingPage);
        return;
    }
    // The lobby on view stays in place while a refresh runs, so it isn't rebuilt or covered by the
    // spinner.
    if (state.isRefreshing()) {
        return;
    }
    if (state.hasError()) {
        m_errorText->setText(state.errorText());
        m_area->setCurrentWidget(m_errorPage);
        return;
    }
    showLobby(state.value()->data, state.value()->fromCache);
}

// Builds a fresh content widget for each loaded state. The callbacks set here decide what it can
// trigger: a cached lobby gets only `back`, and a master gets more than the others.
void LobbyScreen::showLobby(const LobbyDetail& lobby, bool fromCache)
{
    const bool master = lobby.summary.currentUserRole == QLatin1String("master");
    LobbyContentActions actions;
    actions.back = [this] { close(); };
    if (!fromCache) {
        // `lobby` refers into the read's state, which a reload can replace, so each handler that
        // needs it captures a copy and acts on the lobby the user was looking at.
        actions.selectCharacter = [this, lobby] { runDetached(selectCharacter(lobby)); };
        actions.memberAction = [this, lobby](const LobbyMember& member, LobbyMemberAction action) {
            runDetached(memberAction(lobby, member, action));
        };
        actions.leave = [this, lobby] { runDetached(leaveLobby(lobby)); };
        if (master) {
            actions.invitations = [this] { runDetached(openInvitations()); };
            actions.editSettings = [this, lobby] { runDetached(editSettings(lobby)); };
        }
        if (lobby.summary.isMaster()) {
            actions.scheduleGame = [this, lobby] { runDetached(scheduleGame(lobby)); };
        }
    }
    auto* content = new LobbyContent(lobby, fromCache, currentMember(lobby), std::move(actions));
    // The new view becomes current before the old one is removed; removing the current widget
    // first would make the stack fall back to another page.
    m_area->addWidget(content);
    m_area->setCurrentWidget(content);
    // The previous view goes later: this may run inside one of its own handlers.
    if (m_content) {
        m_area->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
}

// Pops only while this screen's route is on top. If another route covers it, for instance when a
// request to leave finishes late, that route isn't closed by mistake.
void LobbyScreen::close()
{
    Navigator* navigator = Navigator::of(this);
    Route* route = Route::of(this);
    if (navigator != nullptr && route != nullptr && navigator->currentRoute() == route) {
        navigator->pop();
    }
}

void LobbyScreen::refresh()
{
    m_detail->invalidate();
    // Calling an empty std::function throws, so the optional callback is tested first; the roster
    // pointer may be null as well.
    if (m_services.invalidateLobbies) {
        m_services.invalidateLobbies();
    }
    if (m_services.characters != nullptr) {
        m_services.characters->invalidate();
    }
}

void LobbyScreen::showFailure(const QString& prefix, const std::exception_ptr& error)
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showMessage(prefix + errorText(error));
    }
}

// Catches the write's exception so callers need only test a bool. The task and the prefix are
// taken by value and live in this coroutine's frame for the whole wait.
template <typename T> QCoro::Task<bool> LobbyScreen::succeeded(QCoro::Task<T> write, QString failurePrefix)
{
    QPointer<LobbyScreen> self(this);
    std::exception_ptr failure;
    try {
        // Any result is dropped: scheduleGame and editSettings receive a LobbyDetail here, but the
        // view is updated by the reload in refresh.
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure is shown, because showFailure needs a living screen to find its
    // navigator.
    if (!self) {
        co_return false;
    }
    if (failure) {
        showFailure(failurePrefix, failure);
        co_return false;
    }
    co_return true;
}

// Handles no errors itself: a repository exception passes through this task to succeeded, which
// reports it. The lobby and member are copies, so they stay valid across the wait.
QCoro::Task<> LobbyScreen::memberWrite(LobbyDetail lobby, LobbyMember member, LobbyMemberAction action) const
{
    LobbyRepository& repository = *m_services.repository;
    switch (action) {
    case LobbyMemberAction::makePlayer:
    case LobbyMemberAction::makeObserver: {
        // Both role changes share one request and differ only in the string: makePlayer sends
        // "player", makeObserver "observer".
        const QString role =
            action == LobbyMemberAction::makePlayer ? QStringLiteral("player") : QStringLiteral("observer");
        QCoro::Task<> changing = repository.changeMemberRole(lobby, member, role);
        co_await std::move(changing);
        break;
    }
    case LobbyMemberAction::remove: {
        QCoro::Task<> removing = repository.removeMember(lobby, member);
        co_await std::move(removing);
        break;
    }
    case LobbyMemberAction::transferMaster: {
        QCoro::Task<> transferring = repository.transferMaster(lobby, member);
        co_await std::move(transferring);
        break;
    }
    }
}

// Used twice by memberAction: as the title of the confirmation and, with ": " added, as the prefix
// of a failure message.
QString LobbyScreen::memberActionTitle(LobbyMemberAction action)
{
    switch (action) {
    case LobbyMemberAction::makePlayer:
        return QStringLiteral("Сделать игроком");
    case LobbyMemberAction::makeObserver:
        return QStringLiteral("Сделать наблюдателем");
    case LobbyMemberAction::remove:
        return QStringLiteral("Исключить участника");
    case LobbyMemberAction::transferMaster:
        return QStringLiteral("Передать роль мастера");
    }
    return QString();
}

QCoro::Task<> LobbyScreen::leaveLobby(LobbyDetail lobby)
{
    QPointer<LobbyScreen> self(this);
    const std::optional<LobbyMember> own = currentMember(lobby);
    Navigator* navigator = Navigator::of(this);
    // showLobby offers leaving to a master too, so this test is what keeps a master from leaving;
    // it ends before any question is asked.
    if (!own || lobby.summary.currentUserRole == QLatin1String("master") || navigator == nullptr) {
        co_return;
    }
    QCoro::Task<bool> asked =
        navigator->confirm(QStringLiteral("Покинуть лобби"), QStringLiteral("Персонажи будут отвязаны от лобби."));
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self) {
        co_return;
    }
    QCoro::Task<> leaving = m_services.repository->leaveLobby(lobby, *own);
    QCoro::Task<bool> left = succeeded(std::move(leaving), QStringLiteral("Не удалось покинуть лобби: "));
    if (!co_await std::move(left) || !self) {
        co_return;
    }
    // The lobby itself isn't reloaded, as the user has just left it and the screen closes next;
    // only the list needs the change.
    if (m_services.invalidateLobbies) {
        m_services.invalidateLobbies();
    }
    close();
}

// The same path serves all member actions: confirm by name, write, reload. The lobby and member
// come by value because a reload may replace the view that passed them.
QCoro::Task<> LobbyScreen::memberAction(LobbyDetail lobby, LobbyMember member, LobbyMemberAction action)
{
    QPointer<LobbyScreen> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    const QString title = memberActionTitle(action);
    QCoro::Task<bool> asked = navigator->confirm(title, member.user.name + QStringLiteral(": подтвердить действие?"));
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self) {
        co_return;
    }
    // A QCoro task starts running when it is called, not when awaited, so the write begins here;
    // the confirmation and the check of the screen must come first.
    QCoro::Task<> writing = memberWrite(lobby, member, action);
    QCoro::Task<bool> written = succeeded(std::move(writing), title + QStringLiteral(": "));
    if (!co_await std::move(written) || !self) {
        co_return;
    }
    refresh();
}

// The lobby's present game date goes to the picker. An empty answer ends the coroutine with
// nothing written.
QCoro::Task<> LobbyScreen::scheduleGame(LobbyDetail lobby)
{
    QPointer<LobbyScreen> self(this);
    QCoro::Task<std::optional<QDateTime>> picking = showNextGamePicker(QPointer<QWidget>(this), lobby.nextGame);
    const std::optional<QDateTime> picked = co_await std::move(picking);
    if (!picked || !self) {
        co_return;
    }
    QCoro::Task<LobbyDetail> scheduling = m_services.repository->scheduleGame(lobby, *picked);
    QCoro::Task<bool> scheduled = succeeded(std::move(scheduling), QStringLiteral("Не удалось назначить игру: "));
    if (!co_await std::move(scheduled) || !self) {
        co_return;
    }
    refresh();
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showMessage(QStringLiteral("Дата игры сохранена. Уведомления поставлены в очередь."),
                               std::chrono::seconds(4));
    }
}

QCoro::Task<> LobbyScreen::editSettings(LobbyDetail lobby)
{
    QPointer<LobbyScreen> self(this);
    QCoro::Task<std::optional<LobbySettingsInput>> asking = showLobbySettingsDialog(QPointer<QWidget>(this), lobby);
    // Not const, unlike the other answers, so that the settings can be moved into the request.
    std::optional<LobbySettingsInput> input = co_await std::move(asking);
    if (!input || !self) {
        co_return;
    }
    QCoro::Task<LobbyDetail> updating = m_services.repository->updateLobby(lobby, std::move(*input));
    QCoro::Task<bool> updated = succeeded(std::move(updating), QStringLiteral("Не удалось сохранить настройки: "));
    if (!co_await std::move(updated) || !self) {
        co_return;
    }
    refresh();
}

QCoro::Task<> LobbyScreen::selectCharacter(LobbyDetail lobby)
{
    QPointer<LobbyScreen> self(this);
    const std::optional<LobbyMember> own = currentMember(lobby);
    // Only a member with the role "player" goes on; anyone else, or a missing roster, ends here
    // without a message.
    if (!own || own->role != QLatin1String("player") || m_services.characters == nullptr) {
        co_return;
    }
    // Filled inside the try but needed after it: the index the user chooses refers to this
    // filtered list, not to the roster.
    QList<CharacterListItem> completed;
    try {
        QCoro::Task<QList<CharacterListItem>> loading = m_services.characters->future();
        const QList<CharacterListItem> characters = co_await std::move(loading);
        for (const CharacterListItem& character : characters) {
            if (character.isCompleted()) {
                completed.append(character);
            }
        }
    } catch (...) {
        // Without the roster there is nothing to choose from; the roster's own screen reports why.
        co_return;
    }
    if (!self) {
        co_return;
    }
    QStringList options;
    // One option per completed character, in the same order. With an unfinished A and completed B
    // and C, the options are B and C, and index 1 means C; in the full roster it would be B.
    for (const CharacterListItem& character : completed) {
        options.append(character.name + QStringLiteral(" — уровень ") + QString::number(character.level));
    }
    // The dialog opens even when no character is completed; the last argument is the text for that
    // case.
    QCoro::Task<std::optional<int>> choosing =
        showLobbyChoiceDialog(QPointer<QWidget>(this), QStringLiteral("Выберите персонажа"), options,
                              QStringLiteral("Нет завершённых персонажей."));
    const std::optional<int> chosen = co_await std::move(choosing);
    // The index is checked against the list before at(), which requires a valid position.
    if (!chosen || *chosen < 0 || *chosen >= completed.size() || !self) {
        co_return;
    }
    // The version sent is that of the membership in the lobby as it was loaded, taken before the
    // waits and not read again.
    QCoro::Task<> selecting =
        m_services.repository->selectCharacter(lobby.summary.id, completed.at(*chosen).id, own->version);
    QCoro::Task<bool> selected = succeeded(std::move(selecting), QStringLiteral("Не удалось выбрать персонажа: "));
    if (!co_await std::move(selected) || !self) {
        co_return;
    }
    refresh();
}

QCoro::Task<> LobbyScreen::openInvitations()
{
    // A copy, because the call below consumes its argument while the screen goes on using
    // m_services. Nothing of the screen is touched after the wait, so no QPointer is needed.
    LobbyServices services = m_services;
    QCoro::Task<> shown = showLobbyInvitationsDialog(QPointer<QWidget>(this), m_lobbyId, std::move(services));
    co_await std::move(shown);
}
