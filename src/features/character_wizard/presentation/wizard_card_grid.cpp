/*
 * Arranges cards in a grid whose column count is worked out anew from the width at hand. Qt asks
 * for a height through heightForWidth() and then assigns a rectangle through setGeometry(); both
 * run arrange(), so the height promised and the height used follow the same sums.
 */
#include "features/character_wizard/presentation/wizard_card_grid.h"

#include <QWidget>

#include <algorithm>

WizardCardGrid::WizardCardGrid(ColumnsFor columnsFor, int spacing, QWidget* parent)
    : QLayout(parent)
    , m_columnsFor(std::move(columnsFor))
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// A layout owns its items, so they are deleted here. takeAt() returns null once the list is empty,
// which ends the loop.
WizardCardGrid::~WizardCardGrid()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void WizardCardGrid::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* WizardCardGrid::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// At least one column, because cardWidthAt() divides by this number and arrange() steps by it.
int WizardCardGrid::columnsAt(int width) const
{
    return std::max(1, m_columnsFor(width));
}

// Only the gaps between columns are taken off: width 320 with 3 columns and spacing 10 gives (320
// - 20) / 3 = 100. A remainder stays unused at the right.
int WizardCardGrid::cardWidthAt(int width) const
{
    const int columns = columnsAt(width);
    return std::max(0, (width - (columns - 1) * m_spacing) / columns);
}

int WizardCardGrid::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WizardCardGrid::sizeHint() const
{
    QSize hint;
    for (const QLayoutItem* item : m_items) {
        hint = hint.expandedTo(item->sizeHint());
    }
    return {hint.width(), heightForWidth(hint.width())};
}

// No minimum height is set here, as the height needed depends on the width.
QSize WizardCardGrid::minimumSize() const
{
    QSize minimum;
    for (const QLayoutItem* item : m_items) {
        minimum = minimum.expandedTo(item->minimumSize());
    }
    return {minimum.width(), 0};
}

void WizardCardGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WizardCardGrid::arrange(const QRect& rect, bool apply) const
{
    const int columns = columnsAt(rect.width());
    const int cardWidth = cardWidthAt(rect.width());
    int y = rect.y();
    for (int start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        const int end = std::min<int>(int(m_items.size()), start + columns);
        for (int i = start; i < end; ++i) {
            const QLayoutItem* item = m_items.at(i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int x = rect.x() + (i - start) * (cardWidth + m_spacing);
                m_items.at(i)->setGeometry(QRect(x, y, cardWidth, rowHeight));
            }
        }
        y += rowHeight + m_spacing;
    }
    // Takes off the gap added after the last row: rows of 50 and 70 with spacing 10 from y 0 end
    // at 140, so the height is 130.
    return m_items.isEmpty() ? 0 : y - m_spacing - rect.y();
}
