/*
 * Builds the slot badges, the cantrip chips and the list of other spells, leaving out each part
 * that has no data. The constructor also stores what the layout was built from: the spells, the
 * slot totals and the save difficulty. setCharacter compares new data with these and, if they are
 * equal, only passes the used counts to the existing badges; otherwise it returns false and the
 * caller builds a new section. Taps run through m_actions, whose members may be left empty.
 */
#include "features/character_sheet/presentation/sheet_spells_section.h"

#include "app/theme/app_icons.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/known_spell_list.h"
#include "features/character_sheet/presentation/spell_slot_badge.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_wrap_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A cantrip: an information mark and the name in a pill; tapping opens the spell.
class CantripChip : public QWidget {
public:
    CantripChip(const CharacterSpell& spell, std::function<void()> onOpen)
        : m_name(spell.name)
        , m_click(new EHClickable(this))
    {
        setObjectName(QStringLiteral("cantripChip"));
        setAccessibleName(spell.name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_font = AppTheme::dark().text.labelLarge.font();
        m_click->setAction(std::move(onOpen));
        connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_font);
        // Left padding 14, icon 18, gap 8 and right padding 16 add 56 to the text, so a name 70.3
        // wide gives 71 + 56 = 127. paintEvent uses the same offsets, so both must change
        // together.
        return {int(std::ceil(fm.horizontalAdvance(m_name))) + 14 + 18 + 8 + 16, 36};
    }

    void tap() { m_click->trigger(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CharacterSheetStyle& style = CharacterSheetStyle::standard();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = style.primary;
        // Pressed is tested before hovered because a pressed chip is usually hovered as well and
        // should show the stronger fill.
        fill.setAlphaF(m_click->isPressed() ? 0.22 : m_click->isHovered() ? 0.16 : 0.09);
        QColor border = style.primary;
        border.setAlphaF(m_click->showsFocusRing() ? 0.9 : 0.35);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // A radius of half the height turns the rectangle into a pill: the 36 px chip has a box 35
        // high and a radius of 17.5.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        AppIcons::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), QStringLiteral("info_outline"), 18,
                        style.primary);
        p.setFont(m_font);
        p.setPen(style.lightText);
        p.drawText(QRectF(14 + 18 + 8, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    }

private:
    QString m_name;
    QFont m_font;
    EHClickable* m_click;
};

EHText* heading(const QString& text)
{
    auto* label = new EHText(text, AppTheme::dark().text.labelMedium);
    label->setObjectName(QStringLiteral("spellsHeading"));
    return label;
}

// Turns a slot row's key into its level: "3" gives 3, and a key that is not a whole number gives
// 0.
qint64 levelOf(const QString& key)
{
    bool ok = false;
    const qint64 level = key.toLongLong(&ok);
    return ok ? level : 0;
}

} // namespace

SheetSpellsSection::SheetSpellsSection(const CharacterDetail& character, SheetSpellActions actions, QWidget* parent)
    : SheetSectionCard(QStringLiteral("Заклинания"), parent)
    , m_actions(std::move(actions))
    , m_spells(character.spells)
    , m_totals(slotTotals(character))
    , m_saveDifficulty(character.saveThrowDifficulty)
{
    setObjectName(QStringLiteral("section_spells"));
    // Values below 1 show no badge. A later change of this value makes setCharacter return false,
    // so the badge never needs an update in place.
    if (character.saveThrowDifficulty >= 1) {
        setBadge(QStringLiteral("СЛ"), QString::number(character.saveThrowDifficulty));
    }
    if (!character.spellSlotRows.isEmpty()) {
        body()->addWidget(heading(QStringLiteral("Ячейки заклинаний")));
        auto* slots = new QWidget();
        slots->setObjectName(QStringLiteral("spellSlots"));
        auto* wrap = new EHWrapLayout(slots, 12, 12);
        for (auto it = character.spellSlotRows.cbegin(); it != character.spellSlotRows.cend(); ++it) {
            const qint64 level = levelOf(it.key());
            // The level is captured by value for each badge, while the action is looked up in
            // m_actions at the time of the tap, so the section has to outlive its badges'
            // callbacks.
            auto* badge = new SpellSlotBadge(level, it.value().total, [this, level](int slot) {
                if (m_actions.toggleSlot) {
                    m_actions.toggleSlot(level, slot);
                }
            });
            // The first state is set without animation; only later changes from setCharacter
            // animate.
            badge->setUsed(it.value().used, false);
            wrap->addWidget(badge);
            m_badges << badge;
        }
        body()->addWidget(slots);
    }
    QList<CharacterSpell> cantrips;
    QList<CharacterSpell> known;
    // Level 0 marks a cantrip and all other levels go to the known list; both keep the character's
    // order.
    for (const CharacterSpell& spell : character.spells) {
        (spell.level == 0 ? cantrips : known) << spell;
    }
    if (!cantrips.isEmpty()) {
        body()->addWidget(heading(QStringLiteral("Заговоры")));
        auto* chips = new QWidget();
        chips->setObjectName(QStringLiteral("cantrips"));
        auto* wrap = new EHWrapLayout(chips, 8, 8);
        for (const CharacterSpell& spell : std::as_const(cantrips)) {
            wrap->addWidget(new CantripChip(spell, [this, spell] {
                if (m_actions.openSpell) {
                    m_actions.openSpell(spell);
                }
            }));
        }
        body()->addWidget(chips);
    }
    // Without such spells m_known stays null, so users of knownSpells() must check for that.
    if (!known.isEmpty()) {
        if (!cantrips.isEmpty()) {
            body()->addSpacing(10);
        }
        body()->addWidget(heading(QStringLiteral("Известные заклинания")));
        m_known = new KnownSpellList(known, [this](const CharacterSpell& spell) {
            if (m_actions.openSpell) {
                m_actions.openSpell(spell);
            }
        });
        body()->addWidget(m_known);
    }
}

// Leaves the used counts out on purpose, so that spending a slot does not count as a change of
// layout: going from 1 to 2 used of 4 keeps the totals equal, while a total of 5 does not.
QMap<QString, qint64> SheetSpellsSection::slotTotals(const CharacterDetail& character)
{
    QMap<QString, qint64> totals;
    for (auto it = character.spellSlotRows.cbegin(); it != character.spellSlotRows.cend(); ++it) {
        totals.insert(it.key(), it.value().total);
    }
    return totals;
}

bool SheetSpellsSection::setCharacter(const CharacterDetail& character)
{
    if (character.spells != m_spells || slotTotals(character) != m_totals ||
        character.saveThrowDifficulty != m_saveDifficulty) {
        return false;
    }
    // Badges and rows are paired by position. Equal totals guarantee the same keys and count, but
    // the loop also relies on spellSlotRows yielding its keys in the order the constructor saw.
    int i = 0;
    for (auto it = character.spellSlotRows.cbegin(); it != character.spellSlotRows.cend(); ++it, ++i) {
        m_badges[i]->setUsed(it.value().used, true);
    }
    return true;
}

SpellSlotBadge* SheetSpellsSection::slotBadge(qint64 level) const
{
    for (SpellSlotBadge* badge : m_badges) {
        if (badge->level() == level) {
            return badge;
        }
    }
    return nullptr;
}
