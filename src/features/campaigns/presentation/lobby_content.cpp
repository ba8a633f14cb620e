/*
 * Builds the view of one lobby from a LobbyDetail in a single pass, in the constructor, and keeps
 * no copy of that data, so a changed lobby needs a new widget. The toolbar comes first, then the
 * optional rows, then a scrolling list with a card per member. Role strings decide which controls
 * exist: the viewer's role picks the toolbar's controls and, with the member's role, whether a
 * card gets a menu. The view changes nothing itself; clicks go out through the callbacks in
 * m_actions, which must therefore be set before the build methods run.
 */
#include "features/campaigns/presentation/lobby_content.h"

#include "app/navigation/back_button.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int memberSpacing = 12;

// A badge in the toolbar's row, centred on the height of the buttons beside it (the row lines its
// items up at the top).
QWidget* besideButtons(QWidget* badge)
{
    auto* slot = new QWidget();
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    slot->setFixedHeight(EHButton(QStringLiteral("·"), EHButtonVariant::ghost).sizeHint().height());
    return slot;
}

// Right-aligns the menu with its button, just below it. With a button 40 wide and a menu 200 wide,
// x is 40 - 200 = -160, so the menu spans -160 to 40 in the button's coordinates before mapping to
// the screen. The width comes from sizeHint because a menu that has not been shown yet has no
// final size. popup returns at once; the chosen entry reports through its own triggered signal.
void popUnder(QMenu* menu, QWidget* button)
{
    menu->popup(button->mapToGlobal(QPoint(button->width() - menu->sizeHint().width(), button->height())));
}

} // namespace

LobbyContent::LobbyContent(const LobbyDetail& lobby, bool fromCache, const std::optional<LobbyMember>& currentMember,
                           LobbyContentActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("lobbyContent"));
    const AppTheme& theme = AppTheme::dark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(buildToolbar(lobby, fromCache));

    // A missing description and an empty one are treated alike: no widget is added, so the
    // column's spacing leaves no gap for it.
    if (lobby.description && !lobby.description->isEmpty()) {
        auto* description = new EHText(*lobby.description, theme.text.bodyLarge.withColor(theme.palette.lightText));
        description->setObjectName(QStringLiteral("lobbyDescription"));
        column->addWidget(description);
    }

    if (lobby.nextGame) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* icon = new QLabel();
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("event"), 20, theme.palette.primary, devicePixelRatioF()));
        row->addWidget(icon);
        auto* when = new EHText(QStringLiteral("Следующая игра: ") + formatDate(*lobby.nextGame),
                                theme.text.bodyLarge.withColor(theme.palette.lightText));
        when->setObjectName(QStringLiteral("lobbyNextGame"));
        when->setWordWrap(false);
        row->addWidget(when, 1);
        column->addLayout(row);
    }

    // currentMember is empty when the viewer was not found among the members, and then there is no
    // character card. Masters and observers get none either, as the role must be exactly "player".
    if (currentMember && currentMember->role == QLatin1String("player")) {
        column->addWidget(buildOwnCharacter(*currentMember));
    }

    AppTextStyle headingStyle = theme.text.titleLarge.withColor(theme.palette.primary);
    headingStyle.weight = 700;
    auto* heading = new EHText(QStringLiteral("Участники"), headingStyle);
    heading->setObjectName(QStringLiteral("lobbyMembersHeading"));
    column->addWidget(heading);

    auto* members = new QWidget();
    auto* membersLayout = new QVBoxLayout(members);
    membersLayout->setContentsMargins(0, 0, 12, 0);
    membersLayout->setSpacing(memberSpacing);
    // Cards follow the order of lobby.members; nothing is sorted here.
    for (const LobbyMember& member : lobby.members) {
        membersLayout->addWidget(buildMember(lobby, member));
    }
    // Takes up the spare height of a short list, so the cards stay at the top instead of being
    // spread over the area.
    membersLayout->addStretch(1);
    auto* scroll = new EHScrollArea();
    scroll->setObjectName(QStringLiteral("lobbyMembers"));
    scroll->setContent(members);
    // Stretch 1 gives the list all the height the rows above leave over, so only the members
    // scroll while the toolbar stays in place.
    column->addWidget(scroll, 1);
}

// Returns a row without a parent; the constructor's column adopts it. A viewer whose role is
// "master" gets the management menu, and any other role string, known or not, gets the leave
// button. m_masterMenu is assigned only in the master branch, which is what keeps masterMenu()
// null for everyone else.
QWidget* LobbyContent::buildToolbar(const LobbyDetail& lobby, bool fromCache)
{
    const LobbySummary& summary = lobby.summary;
    const bool master = summary.currentUserRole == QLatin1String("master");
    auto* host = new QWidget();
    auto* row = new EHWrapLayout(host, 10, 10);

    auto* name = new EHStatusBadge(QStringLiteral("Лобби"), summary.name);
    name->setObjectName(QStringLiteral("lobbyNameBadge"));
    row->addWidget(besideButtons(name));
    auto* role = new EHStatusBadge(QStringLiteral("Роль"), lobbyRoleLabel(summary.currentUserRole));
    role->setObjectName(QStringLiteral("lobbyRoleBadge"));
    row->addWidget(besideButtons(role));
    if (fromCache) {
        auto* offline = new EHStatusBadge(QStringLiteral("Сеть"), QStringLiteral("Offline cache"));
        offline->setObjectName(QStringLiteral("lobbyOfflineBadge"));
        row->addWidget(besideButtons(offline));
    }

    if (master) {
        const AppTheme& theme = AppTheme::dark();
        // Owned by the view rather than by the button, and filled before the button that opens it
        // is created.
        m_masterMenu = new QMenu(this);
        m_masterMenu->setObjectName(QStringLiteral("lobbyMasterMenu"));
        // Adds one entry to the master's menu. Each entry keeps its own copy of the callback,
        // unlike the leave and back buttons, which read m_actions when clicked. The theme is
        // captured by reference, which is fine because this lambda is only called while the
        // toolbar is being built.
        const auto item = [this, &theme](const QString& icon, const QString& label, LobbyMasterAction value,
                                         const std::function<void()>& action) {
            QAction* entry = m_masterMenu->addAction(AppIcons::icon(icon, theme.palette.lightText, 18), label);
            // Stores the enum value, so an entry can be identified without comparing its displayed
            // label.
            entry->setData(int(value));
            // Offline the menu still opens; its items do nothing.
            connect(entry, &QAction::triggered, this, [action] {
                if (action) {
                    action();
                }
            });
        };
        item(QStringLiteral("tune"), QStringLiteral("Настройки"), LobbyMasterAction::settings, m_actions.editSettings);
        item(QStringLiteral("event"), QStringLiteral("Следующая игра"), LobbyMasterAction::scheduleGame,
             m_actions.scheduleGame);
        item(QStringLiteral("link"), QStringLiteral("Приглашения"), LobbyMasterAction::invitations,
             m_actions.invitations);
        auto* button = new EHIconButton(QStringLiteral("settings"), QStringLiteral("Управление лобби"));
        button->setObjectName(QStringLiteral("lobbyMasterMenuButton"));
        button->setAction(this, [this, button] { popUnder(m_masterMenu, button); });
        row->addWidget(besideButtons(button));
    } else {
        auto* leave = new EHButton(QStringLiteral("Покинуть"), EHButtonVariant::ghost);
        leave->setObjectName(QStringLiteral("lobbyLeaveButton"));
        leave->setIconName(QStringLiteral("exit_to_app"));
        // Decided once, at construction: a callback missing now leaves the button without an
        // action for the life of this view.
        if (m_actions.leave) {
            leave->setAction(this, [this] { m_actions.leave(); });
        }
        row->addWidget(leave);
    }

    EHButton* back = makeBackButton(QStringLiteral("lobbyBackButton"));
    back->setAction(this, [this] {
        if (m_actions.back) {
            m_actions.back();
        }
    });
    row->addWidget(back);
    return host;
}

// The subtitle and the button's label both follow `chosen`, so they cannot disagree: a name goes
// with "Сменить", "Не выбран" with "Выбрать".
QWidget* LobbyContent::buildOwnCharacter(const LobbyMember& member)
{
    const bool chosen = member.activeCharacter.has_value();
    auto* card =
        new EHCard(QStringLiteral("Ваш персонаж"), chosen ? member.activeCharacter->name : QStringLiteral("Не выбран"));
    card->setObjectName(QStringLiteral("lobbyOwnCharacter"));
    auto* select =
        new EHButton(chosen ? QStringLiteral("Сменить") : QStringLiteral("Выбрать"), EHButtonVariant::primary);
    select->setObjectName(QStringLiteral("lobbySelectCharacterButton"));
    select->setIconName(QStringLiteral("person_search"));
    if (m_actions.selectCharacter) {
        select->setAction(this, [this] { m_actions.selectCharacter(); });
    }
    auto* body = new QWidget();
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(select);
    // Keeps the button at its natural width on the left instead of letting it fill the card.
    layout->addStretch(1);
    card->setBody(body);
    return card;
}

// `lobby` is needed only for the viewer's role; everything displayed comes from `member`. The ids
// in the object names keep the cards apart, and memberMenu finds a menu by that name, so both
// places must use the same pattern.
QWidget* LobbyContent::buildMember(const LobbyDetail& lobby, const LobbyMember& member)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new EHCard(member.user.name, member.activeCharacter ? member.activeCharacter->name
                                                                     : QStringLiteral("Без активного персонажа"));
    card->setObjectName(QStringLiteral("lobbyMember_%1").arg(member.id));

    auto* trailing = new QWidget();
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    auto* role = new EHStatusBadge(QStringLiteral("Роль"), lobbyRoleLabel(member.role));
    role->setObjectName(QStringLiteral("lobbyMemberRole"));
    role->setCompact(true);
    trailingRow->addWidget(role, 0, Qt::AlignVCenter);
    // Both conditions matter: the viewer must be the master, and the card must not be a master's,
    // so the master has no menu on their own card and cannot remove themselves here.
    if (lobby.summary.currentUserRole == QLatin1String("master") && member.role != QLatin1String("master")) {
        // The card owns the menu, so both go away together.
        auto* menu = new QMenu(card);
        menu->setObjectName(QStringLiteral("lobbyMemberMenu_%1").arg(member.id));
        for (const LobbyMemberAction action : memberActionsFor(member.role)) {
            QAction* entry = menu->addAction(memberActionLabel(action));
            entry->setData(int(action));
            // The member is captured by value because the parameter refers into the caller's
            // LobbyDetail, which need not exist any more when the entry is triggered.
            connect(entry, &QAction::triggered, this, [this, member, action] {
                if (m_actions.memberAction) {
                    m_actions.memberAction(member, action);
                }
            });
        }
        auto* button = new EHIconButton(QStringLiteral("more_vert"), QStringLiteral("Управление участником"));
        button->setObjectName(QStringLiteral("lobbyMemberMenuButton"));
        if (m_actions.memberAction) {
            button->setAction(this, [menu, button] { popUnder(menu, button); });
        } else {
            // The button stays visible but disabled without a callback, so the master's cards keep
            // the same layout offline.
            button->setEnabled(false);
        }
        trailingRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    card->setTrailing(trailing);

    auto* status = new EHText(QStringLiteral("Статус: ") + member.status,
                              theme.text.bodyMedium.withColor(theme.palette.mutedText));
    status->setObjectName(QStringLiteral("lobbyMemberStatus"));
    card->setBody(status);
    return card;
}

// Works because findChild searches the whole tree below this view, through the scroll area and
// into the cards. It gives null for an unknown id as well as for a card without a menu.
QMenu* LobbyContent::memberMenu(qint64 memberId) const
{
    return findChild<QMenu*>(QStringLiteral("lobbyMemberMenu_%1").arg(memberId));
}

// An instant of 16:30 UTC reads 19:30 on a machine set to UTC+3, and the date can shift by a day
// near midnight.
QString LobbyContent::formatDate(const QDateTime& instant)
{
    return instant.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// An observer cannot be handed the master role directly: they get that entry only after becoming a
// player. A role not recognised here falls through to removal alone.
QList<LobbyMemberAction> LobbyContent::memberActionsFor(const QString& role)
{
    if (role == QLatin1String("observer")) {
        return {LobbyMemberAction::makePlayer, LobbyMemberAction::remove};
    }
    if (role == QLatin1String("player")) {
        return {LobbyMemberAction::makeObserver, LobbyMemberAction::transferMaster, LobbyMemberAction::remove};
    }
    return {LobbyMemberAction::remove};
}

QString LobbyContent::memberActionLabel(LobbyMemberAction action)
{
    switch (action) {
    case LobbyMemberAction::makePlayer:
        return QStringLiteral("Сделать игроком");
    case LobbyMemberAction::makeObserver:
        return QStringLiteral("Сделать наблюдателем");
    case LobbyMemberAction::transferMaster:
        return QStringLiteral("Передать роль мастера");
    case LobbyMemberAction::remove:
        return QStringLiteral("Исключить");
    }
    // Reached only by a value outside the enumerators above. With no default case, a compiler that
    // checks switches can warn when a new action lacks a label.
    return QString();
}
