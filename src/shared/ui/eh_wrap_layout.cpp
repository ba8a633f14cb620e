/*
 * Flows items into rows through arrange(), which serves both measuring for heightForWidth and
 * placing for setGeometry, so the two agree on where rows break. The layout owns its items until
 * takeAt hands them out. Items that report themselves empty take neither space nor spacing in a
 * row.
 */
#include "shared/ui/eh_wrap_layout.h"

#include <QWidget>

EHWrapLayout::EHWrapLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

EHWrapLayout::~EHWrapLayout()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void EHWrapLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* EHWrapLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        // Null for an index out of range is what ends removal loops such as the destructor's.
        return nullptr;
    }
    return m_items.takeAt(index);
}

int EHWrapLayout::heightForWidth(int width) const
{
    // The zero height is harmless because arrange reads just the position and width of the
    // rectangle.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize EHWrapLayout::sizeHint() const
{
    // On one row when nothing limits the width.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // Spacing goes between items, not before the first: widths 40 and 30 with spacing 8 give
        // 78.
        width += hint.width() + (width > 0 ? m_horizontalSpacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize EHWrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items) {
        // The widest item sets the minimum width, since an item can have a row to itself.
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void EHWrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int EHWrapLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        // An item wider than the area is narrowed to fit it.
        QSize hint = item->sizeHint().boundedTo(QSize(std::max(0, area.width()), QWIDGETSIZE_MAX));
        // The first item of a row never wraps, which avoids an empty row. With width 100, spacing
        // 8 and three items of 40, the second ends at 88 and stays; the third would end at 136 and
        // starts a new row.
        if (x > area.x() && x + hint.width() > area.x() + area.width()) {
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + m_horizontalSpacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // The last row adds its height without trailing spacing; with no items the result is just the
    // margins.
    return y + rowHeight - area.y() + m.top() + m.bottom();
}
