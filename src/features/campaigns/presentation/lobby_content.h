#pragma once

#include "features/campaigns/domain/lobby_models.h"

#include <QWidget>

#include <functional>
#include <optional>

class EHButton;
class EHIconButton;
class QMenu;

// What the loaded lobby view may do. An absent action disables the control that runs it.
struct LobbyContentActions {
    std::function<void()> selectCharacter;
    std::function<void()> invitations;
    std::function<void()> editSettings;
    std::function<void()> scheduleGame;
    std::function<void(const LobbyMember&, LobbyMemberAction)> memberAction;
    std::function<void()> leave;
    // Closes the lobby's route; always present.
    std::function<void()> back;
};

// One loaded lobby: its name and the user's role (and whether it came from the offline cache), the
// master's menu or the way out, the description, the next game, the player's own character, and the
// members with the master's menu on each of the others.
class LobbyContent : public QWidget {
    Q_OBJECT
public:
    LobbyContent(const LobbyDetail& lobby, bool fromCache, const std::optional<LobbyMember>& currentMember,
                 LobbyContentActions actions, QWidget* parent = nullptr);

    // "05.03.2026 19:30" for an instant, in local time.
    [[nodiscard]] static QString formatDate(const QDateTime& instant);
    // The member menu's items for a member of `role`, in the menu's order.
    [[nodiscard]] static QList<LobbyMemberAction> memberActionsFor(const QString& role);
    [[nodiscard]] static QString memberActionLabel(LobbyMemberAction action);

    // The master's menu; null for anyone else.
    [[nodiscard]] QMenu* masterMenu() const { return m_masterMenu; }
    // The menu on a member's card; null when the card has none.
    [[nodiscard]] QMenu* memberMenu(qint64 memberId) const;

private:
    QWidget* buildToolbar(const LobbyDetail& lobby, bool fromCache);
    QWidget* buildOwnCharacter(const LobbyMember& member);
    QWidget* buildMember(const LobbyDetail& lobby, const LobbyMember& member);

    LobbyContentActions m_actions;
    QMenu* m_masterMenu = nullptr;
};
