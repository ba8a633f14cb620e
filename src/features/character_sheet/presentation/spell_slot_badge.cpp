/*
 * Shows the spell slots of one level as rows of marks with a count below. The constructor builds a
 * fixed number of marks; setUsed then updates the marks, the count text and the accessible values
 * together. A tap only passes the slot number to the callback, so the owner decides the new count
 * and hands it back through setUsed. Until the first such call the count text is empty.
 */
#include "features/character_sheet/presentation/spell_slot_badge.h"

#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/sheet_mark_button.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// A level with more slots than this wraps its marks onto further rows.
constexpr int marksPerRow = 6;
} // namespace

SpellSlotBadge::SpellSlotBadge(qint64 level, qint64 total, std::function<void(int slot)> onSlot, QWidget* parent)
    : SheetTileFrame(parent)
    , m_level(level)
    , m_total(std::max<qint64>(total, 0))
{
    const AppTheme& theme = AppTheme::dark();
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    setObjectName(QStringLiteral("spellSlotBadge_") + QString::number(level));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column()->setSpacing(8);
    auto* title = new EHText(QStringLiteral("Ур. ") + QString::number(level), theme.text.labelLarge.withWeight(700));
    title->setObjectName(QStringLiteral("spellSlotLevel"));
    title->setWordWrap(false);
    column()->addWidget(title);
    QHBoxLayout* row = nullptr;
    for (int n = 1; n <= m_total; ++n) {
        // Starts a row at marks 1, 7, 13 and so on, so 8 slots make one row of 6 and one of 2. It
        // also guarantees that row is set before a mark is added.
        if ((n - 1) % marksPerRow == 0) {
            row = new QHBoxLayout();
            row->setSpacing(8);
            column()->addLayout(row);
        }
        auto* mark = new SheetMarkButton(22, style.teal, style.spentMark);
        mark->setObjectName(QStringLiteral("spellSlotMark_%1_%2").arg(level).arg(n));
        // A check box for assistive tools: checked while this slot is spent.
        mark->setAccessibleName(QStringLiteral("Ячейка заклинаний %1 уровня, %2 из %3").arg(level).arg(n).arg(m_total));
        EHAccessible::setChecked(mark, false);
        // Both values are captured by copy, since the callback parameter and the loop variable are
        // gone when a tap comes. The callback must not be empty, as it is called without a test.
        mark->setAction([onSlot, n] { onSlot(n); });
        row->addWidget(mark);
        m_marks << mark;
    }
    // The last row may be shorter than the others, and the stretch keeps its marks at the left.
    // With no slots there is no row at all.
    if (row != nullptr) {
        row->addStretch(1);
    }
    m_available = new EHText(QString(), theme.text.bodyMedium.withSize(12));
    m_available->setObjectName(QStringLiteral("spellSlotAvailable"));
    m_available->setWordWrap(false);
    column()->addWidget(m_available);
    EHAccessible::setRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Ячейки заклинаний %1 уровня").arg(level));
}

// Reads m_used, so it has to run after the new count is stored.
void SpellSlotBadge::refreshAccessibleValue()
{
    const QString text = QStringLiteral("использовано %1 из %2").arg(m_used).arg(m_total);
    EHAccessible::setValue(this, text, double(m_used), 0, double(m_total));
    for (int n = 1; n <= m_marks.size(); ++n) {
        EHAccessible::setChecked(m_marks[n - 1], m_used >= n);
        EHAccessible::setValue(m_marks[n - 1],
                               m_used >= n ? QStringLiteral("использована") : QStringLiteral("свободна"));
    }
}

void SpellSlotBadge::setUsed(qint64 used, bool animate)
{
    // The count starts at -1, so a first call with 0 still gets through and fills in the text.
    if (used == m_used) {
        return;
    }
    m_used = used;
    const int duration = animate ? CharacterSheetStyle::standard().slotAnimationMs : 0;
    for (int n = 1; n <= m_marks.size(); ++n) {
        // On means available.
        m_marks[n - 1]->setOn(used < n, duration);
    }
    m_available->setText(availableText());
    refreshAccessibleValue();
}

QString SpellSlotBadge::availableText() const
{
    return QString::number(m_total - m_used) + QLatin1Char('/') + QString::number(m_total) +
           QStringLiteral(" доступно");
}
