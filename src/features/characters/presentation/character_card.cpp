/*
 * Builds one roster card and moves its parts between a wide and a narrow arrangement. The
 * constructor creates the child widgets once; a resize across the width limit only gives them a
 * new layout. The row height is measured on hidden probe cards that run through the same
 * constructor and layout code, so a change to either is reflected in the measured height. Whether
 * a deletion is running is held by the delete button, and the card's own methods pass through to
 * it.
 */
#include "features/characters/presentation/character_card.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "shared/ui/eh_character_avatar.h"
#include "shared/ui/eh_class_icon.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const QColor deleteColor(0xE3, 0x7D, 0x74);
constexpr int avatarWidth = 60;
constexpr int avatarHeight = 80; // the portrait's 3:4 frame
constexpr int classIconSize = 54;
constexpr int classIconOverhang = 18;
constexpr int busyIndicatorSize = 14;

// The portrait with the class badge over its lower-left corner, overhanging it to the left and below.
class AvatarWithClassIcon : public QWidget {
public:
    AvatarWithClassIcon(const CharacterListItem& item, const QColor& accent)
    {
        setObjectName(QStringLiteral("characterAvatar"));
        // The frame is 60 + 18 = 78 wide and 80 + 18 = 98 high. The portrait takes x 18 to 78 and
        // y 0 to 80; the 54 px badge starts at y 98 - 54 = 44, so it reaches 18 px past the
        // portrait on the left and below.
        setFixedSize(avatarWidth + classIconOverhang, avatarHeight + classIconOverhang);
        auto* avatar = new EHCharacterAvatar(this);
        avatar->setFrameWidth(avatarWidth);
        avatar->setAvatarText(item.avatar);
        avatar->setAvatarIndex(CharactersListScreen::avatarNumber(item.avatar));
        avatar->setFallbackColor(accent);
        avatar->setGeometry(classIconOverhang, 0, avatarWidth, avatarHeight);
        QColor ring = accent;
        ring.setAlphaF(0.5);
        auto* icon = new EHClassIcon(item.className, classIconSize, ring, this);
        icon->move(0, height() - classIconSize);
        // The two overlap, so the badge has to be above the portrait in the stacking order.
        icon->raise();
    }
};

// "Удалить" in the warning colour; while the deletion runs, a small spinner and "Удаление...".
class DeleteButton : public QAbstractButton {
public:
    DeleteButton()
        : m_click(new EHClickable(this, EHClickable::Enabling::independent))
        , m_spinner(new EHProgressIndicator(this))
    {
        setObjectName(QStringLiteral("characterDeleteButton"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        setFont(f);
        m_spinner->hide();
        // Runs after the font is set, because placing the spinner asks for the size hint, which
        // measures the text in the current font.
        setBusy(false);
        connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    }

    void setAction(std::function<void()> action) { m_click->setAction(std::move(action)); }

    void setBusy(bool busy)
    {
        m_busy = busy;
        setText(busy ? QStringLiteral("Удаление...") : QStringLiteral("Удалить"));
        setAccessibleName(text());
        // Disabled, the click never reaches the action until the deletion has ended.
        setEnabled(!busy);
        // The spinner takes the place of the icon: with the hint's height of 36 its top is at (36
        // - 14) / 2 = 11.
        m_spinner->setGeometry(8, (sizeHint().height() - busyIndicatorSize) / 2, busyIndicatorSize, busyIndicatorSize);
        m_spinner->setVisible(busy);
        // The two captions differ in width, so the surrounding layout has to ask for the size hint
        // again.
        updateGeometry();
        update();
    }
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // From left to right: margin 8, icon 18, gap 6, the text, margin 8. The height is 36 for
    // either caption, so starting a deletion does not change the height the button asks for.
    QSize sizeHint() const override
    {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        return {8 + 18 + 6 + textWidth + 8, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = deleteColor;
        if (!isEnabled()) {
            color.setAlphaF(0.5);
        }
        if (m_click->isHovered() && isEnabled()) {
            QColor overlay = deleteColor;
            overlay.setAlphaF(0.1);
            p.fillRect(rect(), overlay);
        }
        if (m_click->showsFocusRing()) {
            // The half-pixel inset centres the 1 px line on the outermost pixels, so it is neither
            // cut off at the edge nor spread over two.
            p.setPen(QPen(AppTheme::dark().palette.primary, 1));
            p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // While busy the icon's place stays empty for the spinner, a child widget that paints
        // itself.
        if (!m_busy) {
            AppIcons::paint(p, QRectF(8, 0, 18, height()), QStringLiteral("delete"), 18, color);
        }
        p.setPen(color);
        p.setFont(font());
        // The text starts at 8 + 18 + 6 = 32, the same offsets the size hint adds up; change both
        // together.
        p.drawText(QRect(8 + 18 + 6, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    EHClickable* m_click;
    EHProgressIndicator* m_spinner;
    bool m_busy = false;
};

} // namespace

CharacterCard::CharacterCard(const CharacterListItem& item, const QColor& accent, bool deleting, QWidget* parent)
    : EHChoiceCard(parent)
    , m_item(item)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("characterCard_%1").arg(item.id));
    setAccessibleName(item.name);
    setAccentColor(accent);
    setInset(16);

    // The parts are created without a parent; the layout built in arrange() makes them children of
    // the body.
    m_body = new QWidget();
    m_avatar = new AvatarWithClassIcon(item, accent);
    setToolTip(item.name);
    m_name = new EHText(item.name, theme.text.titleLarge);
    m_name->setObjectName(QStringLiteral("characterName"));
    m_level =
        new EHText(CharactersListScreen::levelLine(item), theme.text.bodyMedium.withColor(theme.palette.mutedText));
    m_level->setObjectName(QStringLiteral("characterLevelLine"));
    for (EHText* line : {m_name, m_level}) {
        line->setWordWrap(false);
        line->setElide(true);
    }
    m_status = new EHStatusBadge(QStringLiteral("Статус"), item.status);
    m_status->setObjectName(QStringLiteral("characterStatus"));
    m_status->setCompact(true);
    auto* button = new DeleteButton();
    button->setBusy(deleting);
    m_delete = button;
    setContent(m_body);
    // Starts wide before the real width is known; the first resize event to a narrower width
    // corrects it.
    arrange(true);
}

void CharacterCard::setOnDelete(std::function<void()> action)
{
    // The cast holds because the constructor is the only place that sets `m_delete`, and it stores
    // a DeleteButton. The header can't name that type, as it is local to this file.
    static_cast<DeleteButton*>(m_delete)->setAction(std::move(action));
}

void CharacterCard::setDeleting(bool deleting)
{
    static_cast<DeleteButton*>(m_delete)->setBusy(deleting);
}

bool CharacterCard::isDeleting() const
{
    return static_cast<const DeleteButton*>(m_delete)->isBusy();
}

// The row height for a given width. Both heights are measured on the first call and kept for the
// rest of the run, so nothing that differs between characters may influence a card's height. A
// width of 520 picks the wide height, 519 the narrow one; the comparison must match the one in
// resizeEvent, or rows would be sized for the other layout.
int CharacterCard::heightForCardWidth(int width)
{
    // The texts keep to one line, so a card's height depends only on its layout: measured once on
    // a card that is never shown.
    static const int heights[2] = {[] {
                                       CharacterCard probe(CharacterListItem{}, QColor(), false);
                                       probe.arrange(false);
                                       return probe.sizeHint().height();
                                   }(),
                                   [] {
                                       CharacterCard probe(CharacterListItem{}, QColor(), false);
                                       probe.arrange(true);
                                       return probe.sizeHint().height();
                                   }()};
    return heights[width >= CharactersListScreen::wideCardWidth ? 1 : 0];
}

void CharacterCard::resizeEvent(QResizeEvent* event)
{
    EHChoiceCard::resizeEvent(event);
    const bool wide = event->size().width() >= CharactersListScreen::wideCardWidth;
    // Only crossing the limit rebuilds the layout: going from 600 to 560 changes nothing, from 600
    // to 500 switches to the narrow one.
    if (wide != m_wide) {
        arrange(wide);
    }
}

void CharacterCard::arrange(bool wide)
{
    // `m_wide` is already true before the first call, so it alone would make the constructor's
    // arrange(true) return without building a layout; `m_arranged` tells the two cases apart.
    if (m_arranged && wide == m_wide) {
        return;
    }
    m_wide = wide;
    m_arranged = true;
    // The widgets stay; only their layout is built anew for the other arrangement.
    delete m_body->layout();
    // A widget accepts a new layout only when it has none, so the old one is deleted first. On the
    // first call there is none, and deleting null does nothing.
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    if (wide) {
        auto* nameLine = new QHBoxLayout();
        nameLine->setSpacing(12);
        nameLine->addWidget(m_name, 0, Qt::AlignVCenter);
        nameLine->addWidget(m_status, 0, Qt::AlignVCenter);
        // The stretch takes the spare width, which keeps the badge right after the name instead of
        // at the far edge.
        nameLine->addStretch(1);
        text->addStretch(1);
        text->addLayout(nameLine);
        text->addWidget(m_level);
        text->addStretch(1);
        row->addLayout(text, 1);
        row->addWidget(m_delete, 0, Qt::AlignVCenter);
        outer->addLayout(row);
    } else {
        // Equal stretches above and below centre the two lines against the taller portrait.
        text->addStretch(1);
        text->addWidget(m_name);
        text->addWidget(m_level);
        text->addStretch(1);
        row->addLayout(text, 1);
        outer->addLayout(row);
        auto* under = new QHBoxLayout();
        under->setSpacing(12);
        under->addWidget(m_status, 0, Qt::AlignVCenter);
        under->addWidget(m_delete, 0, Qt::AlignVCenter);
        under->addStretch(1);
        outer->addLayout(under);
    }
}
