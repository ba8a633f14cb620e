#pragma once

#include "features/campaigns/presentation/lobby_services.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class EHScrollArea;
class EHStatusBadge;
class EHText;
class QStackedLayout;

// The user's lobbies, grouped by the user's role in each, with the two ways into a new one:
// creating it, or joining it with an invitation code. Choosing a lobby opens it.
class LobbiesScreen : public QWidget {
    Q_OBJECT
public:
    // Holding `lobbies` keeps the list read alive while the screen is shown.
    LobbiesScreen(LobbyServices services, std::shared_ptr<LobbiesRead> lobbies, QWidget* parent = nullptr);

    // Asks for the settings of a new lobby, creates it and opens it.
    QCoro::Task<> createLobby();
    // Asks for an invitation code, joins its lobby and opens it.
    QCoro::Task<> acceptInvitation();
    void openLobby(qint64 lobbyId);

private:
    void applyState();
    void showLobbies(const QList<LobbySummary>& lobbies);
    QWidget* buildSection(const QString& title, const QString& key, const QList<LobbySummary>& lobbies);
    QWidget* buildCard(const LobbySummary& lobby);
    void showFailure(const QString& prefix, const std::exception_ptr& error);

    LobbyServices m_services;
    std::shared_ptr<LobbiesRead> m_lobbies;
    std::shared_ptr<NotificationInboxController> m_inbox;

    EHStatusBadge* m_offline = nullptr;
    QStackedLayout* m_area = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    EHText* m_errorText = nullptr;
    QWidget* m_emptyPage = nullptr;
    EHScrollArea* m_list = nullptr;
};
