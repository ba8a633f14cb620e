/*
 * Builds the header row of a main screen and turns its buttons into route changes. Clicks and
 * section keys take the same path: a shortcut clicks its button, and the button's action asks the
 * Navigator found from this widget for a route. The section is fixed at construction, so switching
 * replaces the whole route instead of updating this widget. The bell is redrawn from the inbox's
 * unread count once at the end of construction and again on each change signal.
 */
#include "shared/ui/eh_main_navigation.h"

#include "app/app_routes.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/auth/application/auth_controller.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"

#include <QHBoxLayout>
#include <QShortcut>

namespace {

// Section keys work from any screen that shows the navigation, but not through an open dialog or
// sheet: those hold the keyboard until they are answered or closed.
void addSectionKey(EHMainNavigation* navigation, const QKeySequence& keys, QAbstractButton* target)
{
    // Parented to the navigation, the shortcut goes away with it, so the captured pointer stays
    // valid while the key can fire.
    auto* shortcut = new QShortcut(keys, navigation);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, target, [navigation, target] {
        const Navigator* navigator = Navigator::of(navigation);
        if (navigator != nullptr && !navigator->openModals().isEmpty()) {
            return;
        }
        if (target->isEnabled()) {
            target->click();
        }
    });
    // The keys are appended to the tooltip already there: "Лобби" with Ctrl+2 becomes "Лобби
    // (Ctrl+2)" where the platform writes keys that way. A second call for the same button would
    // append again.
    target->setToolTip(target->toolTip().isEmpty() ? keys.toString(QKeySequence::NativeText)
                                                   : target->toolTip() + QStringLiteral(" (") +
                                                         keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
}

} // namespace

EHMainNavigation::EHMainNavigation(EHMainSection section, AuthController& auth,
                                   std::shared_ptr<NotificationInboxController> inbox, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_auth(auth)
    , m_inbox(std::move(inbox))
{
    setObjectName(QStringLiteral("mainNavigation"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Compares each target with m_section, so exactly one of the two segments starts out filled
    // and checked.
    const auto segment = [this](const QString& label, const QString& icon, EHMainSection target) {
        auto* button = new EHButton(label, target == m_section ? EHButtonVariant::primary : EHButtonVariant::ghost);
        button->setIconName(icon);
        button->setExpanded(true);
        button->setCheckable(true);
        button->setChecked(target == m_section);
        button->setAction(this, [this, target] { choose(target); });
        return button;
    };
    // The two segments share the width; the selected one is filled.
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    m_charactersSegment = segment(QStringLiteral("Персонажи"), QStringLiteral("person"), EHMainSection::characters);
    m_charactersSegment->setObjectName(QStringLiteral("sectionCharacters"));
    m_lobbiesSegment = segment(QStringLiteral("Лобби"), QStringLiteral("group"), EHMainSection::lobbies);
    m_lobbiesSegment->setObjectName(QStringLiteral("sectionLobbies"));
    segments->addWidget(m_charactersSegment, 1);
    segments->addWidget(m_lobbiesSegment, 1);
    // Equal stretch halves the width between the segments; stretch 1 here gives them all the room
    // the two icon buttons leave.
    row->addLayout(segments, 1);

    m_bell = new EHIconButton(QStringLiteral("notifications_none"), QStringLiteral("Уведомления"));
    m_bell->setObjectName(QStringLiteral("notificationsButton"));
    m_bell->setAction(this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            runDetached(navigator->pushNamed(AppRoutes::notifications));
        }
    });
    row->addWidget(m_bell);

    m_logout = new EHIconButton(QStringLiteral("logout"), QStringLiteral("Выйти"));
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setAction(this, [this] { runDetached(logout()); });
    row->addWidget(m_logout);

    // Ctrl+1, Ctrl+2 and Ctrl+3 reach the sections and the inbox; the tooltips show the keys.
    m_charactersSegment->setToolTip(QStringLiteral("Персонажи"));
    m_lobbiesSegment->setToolTip(QStringLiteral("Лобби"));
    // The section tooltips have to be set before these calls, since a later setToolTip would wipe
    // out the appended keys.
    addSectionKey(this, QKeySequence(Qt::CTRL | Qt::Key_1), m_charactersSegment);
    addSectionKey(this, QKeySequence(Qt::CTRL | Qt::Key_2), m_lobbiesSegment);
    addSectionKey(this, QKeySequence(Qt::CTRL | Qt::Key_3), m_bell);

    if (m_inbox) {
        // The inbox is shared and may outlive this widget; with `this` as context Qt drops the
        // connection when the widget is destroyed.
        connect(m_inbox.get(), &StateNotifier::changed, this, &EHMainNavigation::refreshBell);
    }
    // Needs m_bell to exist, and gives it its quiet look even when there is no inbox.
    refreshBell();
}

void EHMainNavigation::choose(EHMainSection section)
{
    // The segment stays as it was: the screen of the other section replaces this one.
    m_charactersSegment->setChecked(m_section == EHMainSection::characters);
    // A click toggles a checkable button before its action runs, so both are set back from
    // m_section, also when the current section is clicked.
    m_lobbiesSegment->setChecked(m_section == EHMainSection::lobbies);
    if (section == m_section) {
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    // Anything other than characters opens the lobbies route, so a new section needs its own case
    // here.
    const QString route =
        section == EHMainSection::characters ? QString(AppRoutes::characters) : QString(AppRoutes::lobbies);
    runDetached(navigator->pushReplacementNamed(route));
}

QCoro::Task<> EHMainNavigation::logout()
{
    // The widget can be deleted while the sign-out is awaited; members may be touched afterwards
    // only if this pointer is still set.
    QPointer<EHMainNavigation> self(this);
    AuthController& auth = m_auth;
    co_await auth.logout();
    if (!self) {
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        runDetached(navigator->clearAndPushNamed(AppRoutes::login));
    }
}

void EHMainNavigation::refreshBell()
{
    // Only data counts: while the inbox loads for the first time or has failed, the bell is quiet.
    const qint64 unread = m_inbox ? m_inbox->unreadCount() : 0;
    const AppTheme& theme = AppTheme::dark();
    m_bell->setIconName(unread > 0 ? QStringLiteral("notifications_active") : QStringLiteral("notifications_none"));
    m_bell->setColor(unread > 0 ? theme.palette.primary : theme.palette.lightText);
    // With 3 unread the badge reads "3"; at 0 an empty string takes the place of the earlier
    // count, here and in the accessible value.
    m_bell->setBadge(unread > 0 ? QString::number(unread) : QString());
    EHAccessible::setValue(m_bell, unread > 0 ? QStringLiteral("непрочитанных: %1").arg(unread) : QString());
}
