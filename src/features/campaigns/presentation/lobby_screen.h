#pragma once

#include "features/campaigns/presentation/lobby_content.h"
#include "features/campaigns/presentation/lobby_services.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class EHText;
class QStackedLayout;

// One lobby as the signed-in user sees it. What it offers depends on the user's role there: the
// master edits the lobby, schedules the next game, hands out invitations and manages the others; a
// player chooses a character and may leave; an observer may leave. Every change is a request of its
// own; after it the lobby, the lobby list and the roster reload. Shown from the offline cache,
// nothing can be changed.
class LobbyScreen : public QWidget {
    Q_OBJECT
public:
    // Holding `detail` keeps the lobby's read alive while the screen is shown.
    LobbyScreen(qint64 lobbyId, LobbyServices services, std::shared_ptr<LobbyDetailRead> detail,
                QWidget* parent = nullptr);

    [[nodiscard]] qint64 lobbyId() const { return m_lobbyId; }
    // The loaded view; null while the first load runs or after an error.
    [[nodiscard]] LobbyContent* content() const { return m_content; }
    // The signed-in user's membership in `lobby`, if any.
    [[nodiscard]] std::optional<LobbyMember> currentMember(const LobbyDetail& lobby) const;

    QCoro::Task<> leaveLobby(LobbyDetail lobby);
    QCoro::Task<> memberAction(LobbyDetail lobby, LobbyMember member, LobbyMemberAction action);
    QCoro::Task<> scheduleGame(LobbyDetail lobby);
    QCoro::Task<> editSettings(LobbyDetail lobby);
    QCoro::Task<> selectCharacter(LobbyDetail lobby);
    QCoro::Task<> openInvitations();
    // Reloads this lobby, the lobby list and the roster.
    void refresh();

    [[nodiscard]] static QString memberActionTitle(LobbyMemberAction action);

private:
    void applyState();
    void showLobby(const LobbyDetail& lobby, bool fromCache);
    void showFailure(const QString& prefix, const std::exception_ptr& error);
    // Waits for one write of the lobby: true once it succeeded; a failure is shown after
    // `failurePrefix`. False too when the screen went away meanwhile.
    template <typename T> QCoro::Task<bool> succeeded(QCoro::Task<T> write, QString failurePrefix);
    // The repository's write for a member action.
    [[nodiscard]] QCoro::Task<> memberWrite(LobbyDetail lobby, LobbyMember member, LobbyMemberAction action) const;
    void close();

    qint64 m_lobbyId;
    LobbyServices m_services;
    std::shared_ptr<LobbyDetailRead> m_detail;

    QStackedLayout* m_area = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    EHText* m_errorText = nullptr;
    QPointer<LobbyContent> m_content;
};
