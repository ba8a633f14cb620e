/*
 * Shows the spells as equal rows painted on a single widget, with mouse, keyboard and screen
 * reader support done by hand. rowRect() and rowAt() translate between row numbers and pixels and
 * must agree on the row pitch, as must heightForWidth() and the range painted. Three row numbers
 * hold the state: the pressed and hovered rows, -1 for none, and the current row moved by clicks
 * and arrow keys. Clicks and keys both end in open(), which calls the owner's callback.
 */
#include "features/character_sheet/presentation/known_spell_list.h"

#include "app/theme/app_icons.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_spell_labels.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

KnownSpellList::KnownSpellList(QList<CharacterSpell> spells, std::function<void(const CharacterSpell&)> onOpen,
                               QWidget* parent)
    : QWidget(parent)
    , m_spells(std::move(spells))
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("knownSpellList"));
    // Without tracking, move events arrive only while a button is held, and the hover fill would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Известные заклинания"));
    EHAccessible::setRole(this, QAccessible::List);
    // The current row starts at 0, so the first spell is announced at once; an empty list gets an
    // empty value.
    announceCurrent();
}

void KnownSpellList::announceCurrent()
{
    // The rows are painted, not widgets: a screen reader hears the row the arrows have reached.
    if (m_current < 0 || m_current >= rowCount()) {
        EHAccessible::setValue(this, QString());
        return;
    }
    const CharacterSpell& spell = m_spells.at(m_current);
    // Rows count from 0 but are spoken from 1, so the first of 12 reads as "1 из 12".
    EHAccessible::setValue(this, QStringLiteral("%1, %2, %3 из %4; Enter открывает описание")
                                     .arg(spell.name, spellLevelMeta(spell.level))
                                     .arg(m_current + 1)
                                     .arg(rowCount()));
}

int KnownSpellList::heightForWidth(int) const
{
    const int n = rowCount();
    // There is one gap fewer than rows: three rows need 3 * 48 + 2 * 8 = 160. The empty case is
    // handled apart because the formula would give -8.
    return n == 0 ? 0 : n * rowHeight + (n - 1) * rowSpacing;
}

QSize KnownSpellList::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QRect KnownSpellList::rowRect(int row) const
{
    return {0, row * (rowHeight + rowSpacing), width(), rowHeight};
}

int KnownSpellList::rowAt(const QPoint& position) const
{
    // A negative y must be refused before the division, which rounds towards zero and would turn
    // -5 into row 0.
    if (position.y() < 0 || position.x() < 0 || position.x() >= width()) {
        return -1;
    }
    const int row = position.y() / (rowHeight + rowSpacing);
    // The pitch is 56, of which the last 8 are the gap. A y of 100 is 44 into row 1 and hits it;
    // 105 is 49 into it, falls in the gap and gives -1.
    if (row >= rowCount() || position.y() - row * (rowHeight + rowSpacing) >= rowHeight) {
        return -1;
    }
    return row;
}

void KnownSpellList::open(int row)
{
    // Callers may pass any number, such as the current row of an empty list; a row out of range or
    // a missing callback does nothing.
    if (row >= 0 && row < rowCount() && m_onOpen) {
        // A copy: opening may rebuild the section that owns this list.
        const CharacterSpell spell = m_spells.at(row);
        m_onOpen(spell);
    }
}

void KnownSpellList::paintEvent(QPaintEvent* event)
{
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    const AppTheme& theme = AppTheme::dark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    // Only rows touching the exposed area are visited: from 100 to 230 that is rows 1 to 4. An
    // empty list gives a last row of -1, so the loop does not run.
    const int first = std::max(0, exposed.top() / (rowHeight + rowSpacing));
    const int last = std::min(rowCount() - 1, exposed.bottom() / (rowHeight + rowSpacing));
    QFont nameFont = theme.text.bodyLarge.font();
    QFont levelFont = theme.text.labelLarge.font();
    levelFont.setWeight(QFont::Bold);
    for (int row = first; row <= last; ++row) {
        // The half-pixel inset puts a one-pixel outline on pixel centres, so it stays sharp and
        // inside the row.
        const QRectF box = QRectF(rowRect(row)).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = EHChamferBorder::chamferPath(box, style.tileCut);
        QColor fill = style.tileFill;
        if (row == m_pressed) {
            fill = QColor(255, 255, 255, 24);
        } else if (row == m_hovered) {
            fill = QColor(255, 255, 255, 14);
        }
        // The current row is marked only while the list has the focus, when the arrow keys act on
        // it.
        const bool focused = hasFocus() && row == m_current;
        p.setPen(QPen(focused ? style.primary : style.tileBorder, focused ? 2 : 1));
        p.setBrush(fill);
        p.drawPath(shape);

        const QRectF square(box.left() + 10, box.top() + 9, 30, 30);
        QColor squareFill = style.primary;
        squareFill.setAlphaF(0.14);
        p.setPen(QPen(QColor(style.primary.red(), style.primary.green(), style.primary.blue(), 110), 1));
        p.setBrush(squareFill);
        p.drawRoundedRect(square, 6, 6);
        p.setFont(levelFont);
        p.setPen(style.primary);
        p.drawText(square, Qt::AlignCenter, QString::number(m_spells.at(row).level));

        const QRectF infoRect(box.right() - 34, box.top() + 12, 24, 24);
        AppIcons::paint(p, infoRect, QStringLiteral("info_outline"), 20, style.mutedText);

        p.setFont(nameFont);
        p.setPen(style.lightText);
        // The name starts 12 after the level square and ends 8 before the information mark, hence
        // the 20 taken off.
        const QRectF nameRect(square.right() + 12, box.top(), infoRect.left() - square.right() - 20, box.height());
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_spells.at(row).name, Qt::ElideRight, int(nameRect.width())));
    }
}

void KnownSpellList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A press only marks the row; opening waits for the release. A press in a gap stores -1
        // and leaves the current row alone.
        m_pressed = rowAt(event->position().toPoint());
        if (m_pressed >= 0) {
            m_current = m_pressed;
            announceCurrent();
        }
        update();
    }
}

void KnownSpellList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int pressed = m_pressed;
    // Cleared before open(), which comes last: the callback may rebuild the owner of this list, so
    // no member is touched after it.
    m_pressed = -1;
    update();
    // Releasing over another row or a gap cancels the click.
    if (pressed >= 0 && rowAt(event->position().toPoint()) == pressed) {
        open(pressed);
    }
}

void KnownSpellList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // Repaints only when the pointer changes rows, not on each move.
    if (row != m_hovered) {
        m_hovered = row;
        update();
    }
}

void KnownSpellList::leaveEvent(QEvent*)
{
    // No more move events come once the pointer has left, so the last row would otherwise stay
    // highlighted.
    m_hovered = -1;
    update();
}

void KnownSpellList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        // On an empty list this gives -1 and the Up key gives 0; announceCurrent() and open() both
        // reject either value.
        m_current = std::min(m_current + 1, rowCount() - 1);
        announceCurrent();
        update();
        return;
    case Qt::Key_Up:
        m_current = std::max(m_current - 1, 0);
        announceCurrent();
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        open(m_current);
        return;
    default:
        // The base class ignores keys it does not use, which lets them travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}
