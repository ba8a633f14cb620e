#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AuthController;
class EHButton;
class EHIconButton;
class NotificationInboxController;

// The main sections, in the order the navigation shows them.
enum class EHMainSection { characters, lobbies };

// The header of the main screens: the section switch, the notifications bell with the unread count,
// and sign-out. Holding the inbox keeps it alive (and loading) while a main screen is shown.
class EHMainNavigation : public QWidget {
    Q_OBJECT
public:
    // `auth` must outlive the navigation.
    EHMainNavigation(EHMainSection section, AuthController& auth, std::shared_ptr<NotificationInboxController> inbox,
                     QWidget* parent = nullptr);

    [[nodiscard]] EHMainSection section() const { return m_section; }
    [[nodiscard]] EHIconButton* bell() const { return m_bell; }

    // Chooses a section as its segment does: another section replaces the current route.
    void choose(EHMainSection section);
    // Signs out, then clears the route stack and opens the sign-in screen.
    QCoro::Task<> logout();

private:
    void refreshBell();

    EHMainSection m_section;
    AuthController& m_auth;
    std::shared_ptr<NotificationInboxController> m_inbox;
    EHButton* m_charactersSegment = nullptr;
    EHButton* m_lobbiesSegment = nullptr;
    EHIconButton* m_bell = nullptr;
    EHIconButton* m_logout = nullptr;
};
