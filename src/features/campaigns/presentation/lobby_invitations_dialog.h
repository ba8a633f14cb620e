#pragma once

#include "features/campaigns/presentation/lobby_dialog_frame.h"
#include "features/campaigns/presentation/lobby_services.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

class EHScrollArea;
class EHText;
class QStackedLayout;

// The master's invitations of one lobby, past and present: how often each was used, its code to
// copy while it is active, revocation, and new invitations for a chosen role. It shows the lobby's
// invitations read, which lives as long as the dialog and reloads after each change.
class LobbyInvitationsDialog : public LobbyDialogFrame {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 520;

    LobbyInvitationsDialog(qint64 lobbyId, LobbyServices services, std::shared_ptr<LobbyInvitationsRead> invitations,
                           QWidget* parent = nullptr);

    // "Использовано: 2/5", or "Использовано: 2/∞" without a limit.
    [[nodiscard]] static QString usageText(const LobbyInvitation& invitation);

    // Asks for the role, creates the invitation and shows its code.
    QCoro::Task<> create();
    QCoro::Task<> revoke(LobbyInvitation invitation);
    void copyToken(const QString& token);

private:
    void applyState();
    void showInvitations(const QList<LobbyInvitation>& invitations);
    QWidget* buildRow(const LobbyInvitation& invitation);
    void showFailure(const QString& prefix, const std::exception_ptr& error);

    qint64 m_lobbyId;
    LobbyServices m_services;
    std::shared_ptr<LobbyInvitationsRead> m_invitations;

    QStackedLayout* m_area = nullptr;
    QWidget* m_loadingPage = nullptr;
    EHText* m_errorText = nullptr;
    EHText* m_emptyText = nullptr;
    EHScrollArea* m_list = nullptr;
};

QCoro::Task<> showLobbyInvitationsDialog(QPointer<QWidget> context, qint64 lobbyId, LobbyServices services);
