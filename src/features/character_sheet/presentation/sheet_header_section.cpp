/*
 * Builds the sheet's header once, with empty texts, and fills it from a CharacterDetail on each
 * setCharacter call. The portrait, name and bars are updated in place, while the badge row is torn
 * down and rebuilt when the values it shows change. Clicks on the rest and level-up buttons go out
 * through the callbacks in m_actions, any of which may be empty.
 */
#include "features/character_sheet/presentation/sheet_header_section.h"

#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/labeled_progress_bar.h"
#include "features/character_sheet/presentation/rest_action_button.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_character_avatar.h"
#include "shared/ui/eh_class_icon.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_wrap_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The portrait in its primary-coloured frame, with the class badge overhanging its lower-left corner.
class PortraitWithClassIcon : public QWidget {
public:
    // Creates both children and hands them back through the two pointer references, so the section
    // can update them later. The references are used only during construction, and this widget is
    // the parent of both.
    PortraitWithClassIcon(EHCharacterAvatar*& avatar, EHClassIcon*& icon)
    {
        constexpr int w = SheetHeaderSection::portraitWidth;
        constexpr int h = SheetHeaderSection::portraitHeight;
        constexpr int over = SheetHeaderSection::classIconOverhang;
        setObjectName(QStringLiteral("sheetPortrait"));
        // Larger than the portrait by the overhang in both directions. The portrait sits at the
        // top right of that area, which leaves a strip at the left and bottom for the class icon
        // to stick out into.
        setFixedSize(w + over, h + over);
        avatar = new EHCharacterAvatar(this);
        avatar->setObjectName(QStringLiteral("sheetAvatar"));
        avatar->setFrameWidth(w);
        avatar->setGeometry(over, 0, w, h);
        QColor ring = CharacterSheetStyle::standard().primary;
        ring.setAlphaF(0.5);
        icon = new EHClassIcon(QString(), SheetHeaderSection::classIconSize, ring, this);
        icon->setObjectName(QStringLiteral("sheetClassIcon"));
        // Relies on the fixed size set above: height() already includes the overhang, so the icon
        // ends at the widget's bottom edge.
        icon->move(0, height() - SheetHeaderSection::classIconSize);
        // Keeps the icon above the avatar where the two overlap.
        icon->raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The rounded frame around the portrait.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = CharacterSheetStyle::standard().primary;
        border.setAlphaF(0.8);
        p.setPen(QPen(border, 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so insetting by 1 keeps the stroke
        // within the portrait's rectangle.
        const QRectF frame(SheetHeaderSection::classIconOverhang + 1, 1, SheetHeaderSection::portraitWidth - 2,
                           SheetHeaderSection::portraitHeight - 2);
        p.drawRoundedRect(frame, 12, 12);
    }
};

} // namespace

SheetHeaderSection::SheetHeaderSection(SheetHeaderActions actions, QWidget* parent)
    : EHGlassCard(parent)
    , m_actions(std::move(actions))
{
    const AppTheme& theme = AppTheme::dark();
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    setObjectName(QStringLiteral("sheetHeader"));
    setInset(style.cardInset);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* top = new QHBoxLayout();
    top->setSpacing(20);
    top->addWidget(new PortraitWithClassIcon(m_avatar, m_classIcon), 0, Qt::AlignTop);
    // m_avatar is set by the PortraitWithClassIcon constructor, so this must stay after its
    // creation.
    m_avatar->setFallbackColor(style.primary);

    auto* identity = new QVBoxLayout();
    identity->setSpacing(6);
    m_name = new EHText(QString(), theme.text.headlineMedium);
    m_name->setObjectName(QStringLiteral("sheetName"));
    identity->addWidget(m_name);
    m_subtitle = new EHText(QString(), theme.text.bodyMedium);
    m_subtitle->setObjectName(QStringLiteral("sheetRaceAndClasses"));
    identity->addWidget(m_subtitle);
    identity->addSpacing(6);
    m_badges = new QWidget();
    m_badges->setObjectName(QStringLiteral("sheetBadges"));
    // Wraps badges onto further lines when the header is narrow.
    m_badgeLayout = new EHWrapLayout(m_badges, 8, 8);
    identity->addWidget(m_badges);
    identity->addStretch(1);
    top->addLayout(identity, 1);

    auto* rests = new QVBoxLayout();
    rests->setSpacing(10);
    auto* shortRest = new RestActionButton(QStringLiteral("icons/half_rest.png"), QStringLiteral("Короткий отдых"));
    shortRest->setObjectName(QStringLiteral("shortRestButton"));
    shortRest->setAction([this] {
        // Calling an empty std::function throws, so a callback that was not supplied makes the
        // click do nothing.
        if (m_actions.shortRest) {
            m_actions.shortRest();
        }
    });
    rests->addWidget(shortRest);
    auto* longRest = new RestActionButton(QStringLiteral("icons/full_rest.png"), QStringLiteral("Долгий отдых"));
    longRest->setObjectName(QStringLiteral("longRestButton"));
    longRest->setAction([this] {
        if (m_actions.longRest) {
            m_actions.longRest();
        }
    });
    rests->addWidget(longRest);
    rests->addStretch(1);
    top->addLayout(rests);
    column->addLayout(top);

    auto* bars = new QHBoxLayout();
    bars->setSpacing(24);
    auto* healthColumn = new QVBoxLayout();
    healthColumn->setSpacing(4);
    m_health = new LabeledProgressBar(QStringLiteral("Здоровье"), style.danger);
    m_health->setObjectName(QStringLiteral("healthBar"));
    healthColumn->addWidget(m_health);
    m_tempHp = new EHText(QString(), theme.text.bodyMedium.withSize(12));
    m_tempHp->setObjectName(QStringLiteral("tempHpText"));
    healthColumn->addWidget(m_tempHp);
    // Takes the height left under the health bar and its text, so both stay at the top, level with
    // the experience bar.
    healthColumn->addStretch(1);
    bars->addLayout(healthColumn, 1);
    m_experience = new LabeledProgressBar(QStringLiteral("Опыт"), style.primary);
    m_experience->setObjectName(QStringLiteral("experienceBar"));
    // The same stretch as the health column, so the two share the width evenly.
    bars->addWidget(m_experience, 1, Qt::AlignTop);
    column->addLayout(bars);

    setContent(content);
}

void SheetHeaderSection::setCharacter(const CharacterDetail& character)
{
    // An empty avatar string is passed on as no value at all. The number is worked out from the
    // same string, so the two calls belong together.
    m_avatar->setAvatarText(character.avatar.isEmpty() ? std::nullopt : std::optional<QString>(character.avatar));
    m_avatar->setAvatarIndex(CharacterSheetFormat::avatarNumber(character.avatar));
    // The first class in the list decides the icon for a character with several; with none, the
    // name is empty.
    m_classIcon->setClassName(character.classes.isEmpty() ? QString() : character.classes.first().name);
    m_name->setText(character.name);
    m_subtitle->setText(CharacterSheetFormat::raceAndClasses(character));
    rebuildBadges(character);
    m_health->setValue(CharacterSheetFormat::healthText(character), CharacterSheetFormat::healthFraction(character));
    m_tempHp->setText(QStringLiteral("Врем. HP: ") + QString::number(character.tempHp));
    // The text is set even at 0 but hidden then; with 5 temporary points the line reads "Врем. HP:
    // 5".
    m_tempHp->setVisible(character.tempHp >= 1);
    m_experience->setValue(CharacterSheetFormat::experienceText(character),
                           CharacterSheetFormat::experienceFraction(character));
    m_experience->setNote(CharacterSheetFormat::experienceNote(character));
}

// Joins the shown values into a key and compares it with that of the last build. The separator
// keeps level 1 with armour 15 apart from level 11 with armour 5, which would both read "115"
// without it. The "\x01" tells a missing alignment from one whose name is empty. A badge that
// shows another field needs that field in the key, or it would go stale.
void SheetHeaderSection::rebuildBadges(const CharacterDetail& character)
{
    // Rebuilt only when what they show changes: an optimistic slot toggle leaves them alone.
    const QString key = QStringList{QString::number(character.totalLevel), QString::number(character.armor),
                                    character.alignment ? character.alignment->name : QStringLiteral("\x01"),
                                    QString::number(character.pendingLevelUps)}
                            .join(QLatin1Char('\x02'));
    // The key holds three separators whatever the values, so it differs from an empty string and a
    // first build is not skipped.
    if (key == m_badgeKey) {
        return;
    }
    m_badgeKey = key;
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here,
    // the widget first because it is reached through the item. The loop ends when takeAt returns
    // null on an empty layout.
    while (QLayoutItem* item = m_badgeLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Returns the badge so that the caller can adjust it, as the pending level-up does with its
    // colour. Adding it to the layout makes m_badges its parent.
    const auto addBadge = [this](const QString& name, const QString& label, const QString& value) {
        auto* badge = new EHStatusBadge(label, value);
        badge->setObjectName(name);
        m_badgeLayout->addWidget(badge);
        return badge;
    };
    addBadge(QStringLiteral("levelBadge"), QStringLiteral("Уровень"), QString::number(character.totalLevel));
    addBadge(QStringLiteral("armorBadge"), QStringLiteral("КЗ"), QString::number(character.armor));
    // No badge at all without an alignment, so the row closes up instead of showing an empty
    // value.
    if (character.alignment) {
        addBadge(QStringLiteral("alignmentBadge"), QStringLiteral("Мировоззрение"), character.alignment->name);
    }
    if (character.pendingLevelUps >= 1) {
        EHStatusBadge* pending = addBadge(QStringLiteral("pendingLevelUpBadge"), QStringLiteral("Повышение"),
                                          QStringLiteral("+") + QString::number(character.pendingLevelUps));
        pending->setValueColor(CharacterSheetStyle::standard().amber);
    }
    // One button however many level-ups wait: at 2 the badge reads "+2" and there is still a
    // single button. It lives in the badge row, so a rebuild after the count drops to 0 removes
    // it.
    if (character.pendingLevelUps > 0) {
        auto* levelUp = new EHButton(QStringLiteral("Повысить уровень"), EHButtonVariant::primary);
        levelUp->setObjectName(QStringLiteral("levelUpButton"));
        levelUp->setIconName(QStringLiteral("upgrade"));
        levelUp->setAction(this, [this] {
            if (m_actions.levelUp) {
                m_actions.levelUp();
            }
        });
        m_badgeLayout->addWidget(levelUp);
    }
}
