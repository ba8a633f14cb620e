/*
 * Draws one notification as a card and works out how tall such a card will be without building it.
 * Both halves take the body text from NotificationInboxScreen::bodyFor and reserve room for the
 * arrow through leadsSomewhere, so a change to the card's layout must keep them in step. A probe
 * card gives the fixed height for each kind and width, and the text's one-line advance then
 * decides whether the text must be laid out at all.
 */
#include "features/notifications/presentation/notification_card.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "features/notifications/presentation/notification_inbox_screen.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_text.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>
#include <limits>

namespace {

constexpr qreal readOpacity = 0.72;

constexpr int arrowSize = 18;
constexpr int arrowGap = 8;

bool leadsSomewhere(const NotificationItem& item)
{
    return item.isLevelUpAvailable() || item.isLobbyGameScheduled();
}

// Cards of one kind share their fixed parts: the title (by type) and whether the body has an arrow.
int kindOf(const NotificationItem& item)
{
    return item.isLevelUpAvailable() ? 0 : item.isLobbyGameScheduled() ? 1 : 2;
}

NotificationItem probeOfKind(int kind)
{
    NotificationItem probe;
    probe.id = 1;
    probe.type = kind == 0   ? QStringLiteral("level_up_available")
                 : kind == 1 ? QStringLiteral("lobby_game_scheduled")
                             : QStringLiteral("notice");
    return probe;
}

} // namespace

NotificationCard::NotificationCard(const NotificationItem& item, QWidget* parent)
    : EHCard(NotificationInboxScreen::titleFor(item), NotificationInboxScreen::formatDate(item.occurredAt), parent)
    , m_item(item)
    , m_click(new EHClickable(this, EHClickable::Enabling::independent))
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("notificationCard_%1").arg(item.id));
    setAccessibleName(titleLabel()->text());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setHighlighted(!item.isRead());

    auto* envelope = new QLabel();
    envelope->setObjectName(QStringLiteral("notificationEnvelope"));
    envelope->setPixmap(item.isRead() ? AppIcons::pixmap(QStringLiteral("drafts"), 22, theme.palette.mutedText)
                                      : AppIcons::pixmap(QStringLiteral("mail"), 22, theme.palette.primary));
    setTrailing(envelope);

    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(arrowGap);
    auto* text = new EHText(NotificationInboxScreen::bodyFor(item), theme.text.bodyMedium);
    // NotificationCardHeights::heightFor finds the text on its probe card by this name, so the two
    // places must change together.
    text->setObjectName(QStringLiteral("notificationBody"));
    row->addWidget(text, 1);
    if (leadsSomewhere(item)) {
        auto* arrow = new QLabel();
        arrow->setFixedSize(arrowSize, arrowSize);
        arrow->setPixmap(AppIcons::pixmap(QStringLiteral("arrow_forward"), arrowSize, theme.palette.primary));
        row->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    setBody(body);

    if (item.isRead()) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(readOpacity);
        setGraphicsEffect(fade);
    }
}

void NotificationCard::setOnOpen(const QObject* receiver, std::function<void()> action)
{
    m_click->setAction(receiver, std::move(action));
}

void NotificationCard::tap()
{
    m_click->trigger();
}

// Mirrors the row built in the constructor. If the insets were 16 on each side, a width of 400
// would leave 368, or 342 beside the arrow (18 + 8).
int NotificationCard::bodyTextWidth(int width) const
{
    const QMargins margins = inset();
    return width - margins.left() - margins.right() - (leadsSomewhere(m_item) ? arrowSize + arrowGap : 0);
}

NotificationCardHeights::NotificationCardHeights()
    : m_text(std::make_unique<EHText>(QStringLiteral("·"), AppTheme::dark().text.bodyMedium))
{
    m_lineHeight = m_text->heightForWidth(1000);
}

// Defined here because unique_ptr needs the complete EHText to delete it, and the header only
// declares the class.
NotificationCardHeights::~NotificationCardHeights() = default;

int NotificationCardHeights::heightFor(const NotificationItem& item, int width, qreal* bodyAdvance)
{
    const int kind = kindOf(item);
    // The kind (0 to 2) fills the two low bits and the width sits above them, so keys never
    // collide: width 400 with kind 1 gives 1601.
    const quint64 key = (quint64(quint32(width)) << 2) | quint64(kind);
    auto fixed = m_fixed.find(key);
    if (fixed == m_fixed.end()) {
        NotificationCard probe(probeOfKind(kind));
        probe.findChild<EHText*>(QStringLiteral("notificationBody"))->setText(QStringLiteral("·"));
        fixed = m_fixed.insert(key, Fixed{probe.heightForWidth(width), probe.bodyTextWidth(width)});
    }
    // Most bodies fit on one line, which the font's advance tells without laying the text out.
    qreal advance = bodyAdvance != nullptr ? *bodyAdvance : -1;
    QString body;
    if (advance < 0) {
        body = NotificationInboxScreen::bodyFor(item);
        // A line break rules out the one-line shortcut, so the largest qreal forces the layout
        // below.
        advance = body.contains(QLatin1Char('\n')) ? std::numeric_limits<qreal>::max()
                                                   : QFontMetricsF(m_text->textStyle().font()).horizontalAdvance(body);
        if (bodyAdvance != nullptr) {
            *bodyAdvance = advance;
        }
    }
    // The 2 units of slack send near misses to the full layout: with room for 342, an advance of
    // 339.2 needs 342 and passes, while 340.1 needs 343 and is laid out.
    if (std::ceil(advance) + 2 <= fixed->textWidth) {
        return fixed->heightWithOneLine;
    }
    // The body is still null when the advance came from the caller's stored value, so the text is
    // made only now.
    m_text->setText(body.isNull() ? NotificationInboxScreen::bodyFor(item) : body);
    // The fixed height already holds one line, so that line is taken off again: 100 + 60 - 20
    // gives 140.
    return fixed->heightWithOneLine + m_text->heightForWidth(fixed->textWidth) - m_lineHeight;
}
