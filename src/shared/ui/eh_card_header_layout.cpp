/*
 * Lays out up to two items, stacked or side by side. One calculation, `place`, yields both
 * rectangles and the total height; the size queries and setGeometry all use it, so the height
 * asked for matches the height used. Widgets come in through `setItem`, which wraps them in layout
 * items this class owns, and each change invalidates the layout.
 */
#include "shared/ui/eh_card_header_layout.h"

#include <QWidget>

#include <algorithm>

EHCardHeaderLayout::EHCardHeaderLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

// Only the layout items are deleted here; a QWidgetItem does not own its widget, which goes with
// its parent widget.
EHCardHeaderLayout::~EHCardHeaderLayout()
{
    delete m_titles;
    delete m_trailing;
}

// `slot` refers to m_titles or m_trailing. Null empties it, and giving the same widget again
// renews the item but keeps the widget.
void EHCardHeaderLayout::setItem(QLayoutItem*& slot, QWidget* widget)
{
    if (slot) {
        // The widget is read before its item is deleted.
        QWidget* old = slot->widget();
        delete slot;
        slot = nullptr;
        if (old && old != widget) {
            old->hide();
            old->deleteLater();
        }
    }
    if (widget) {
        addChildWidget(widget);
        slot = new QWidgetItem(widget);
    }
    invalidate();
}

void EHCardHeaderLayout::setTitles(QWidget* titles)
{
    setItem(m_titles, titles);
}

void EHCardHeaderLayout::setTrailing(QWidget* trailing)
{
    setItem(m_trailing, trailing);
}

QWidget* EHCardHeaderLayout::trailing() const
{
    return m_trailing ? m_trailing->widget() : nullptr;
}

void EHCardHeaderLayout::setWideFrom(int width)
{
    m_wideFrom = width;
    invalidate();
}

void EHCardHeaderLayout::setGap(int gap)
{
    m_gap = gap;
    invalidate();
}

void EHCardHeaderLayout::addItem(QLayoutItem* item)
{
    // Items are given through setTitles and setTrailing only.
    delete item;
}

QLayoutItem* EHCardHeaderLayout::itemAt(int index) const
{
    QLayoutItem* items[] = {m_titles, m_trailing};
    int seen = 0;
    for (QLayoutItem* item : items) {
        // `seen` counts filled slots only, so with no titles the trailing item has index 0. This
        // must agree with count().
        if (item && seen++ == index) {
            return item;
        }
    }
    return nullptr;
}

// Clearing the slot hands the item to the caller; otherwise the destructor would delete it a
// second time. A bad index gives null and changes nothing.
QLayoutItem* EHCardHeaderLayout::takeAt(int index)
{
    QLayoutItem* item = itemAt(index);
    if (item == m_titles) {
        m_titles = nullptr;
    } else if (item == m_trailing) {
        m_trailing = nullptr;
    }
    return item;
}

int EHCardHeaderLayout::count() const
{
    return (m_titles ? 1 : 0) + (m_trailing ? 1 : 0);
}

int EHCardHeaderLayout::itemHeight(QLayoutItem* item, int width)
{
    // A hidden widget's item is empty and counts as no height.
    if (!item || item->isEmpty()) {
        return 0;
    }
    if (item->hasHeightForWidth()) {
        return item->heightForWidth(width);
    }
    return item->sizeHint().height();
}

// Only the position and width of `rect` matter; its height is ignored, which lets heightForWidth
// pass 0.
EHCardHeaderLayout::Placement EHCardHeaderLayout::place(const QRect& rect) const
{
    Placement out;
    const bool hasTrailing = m_trailing && !m_trailing->isEmpty();
    if (!hasTrailing) {
        const int h = itemHeight(m_titles, rect.width());
        out.titles = QRect(rect.left(), rect.top(), rect.width(), h);
        out.height = h;
        return out;
    }
    const QSize trailingHint = m_trailing->sizeHint();
    if (isWideAt(rect.width())) {
        const int tw = std::min(trailingHint.width(), rect.width());
        // At width 500 with a trailing item of 120 and a gap of 12, the titles get 368.
        const int titlesWidth = std::max(0, rect.width() - tw - (m_titles ? m_gap : 0));
        const int titlesHeight = itemHeight(m_titles, titlesWidth);
        const int trailingHeight = itemHeight(m_trailing, tw);
        const int row = std::max(titlesHeight, trailingHeight);
        out.titles = QRect(rect.left(), rect.top() + (row - titlesHeight) / 2, titlesWidth, titlesHeight);
        // QRect::right() is left + width - 1, hence the + 1: a rectangle from 0, 500 wide, puts a
        // 120 wide item at 380.
        out.trailing = QRect(rect.right() + 1 - tw, rect.top() + (row - trailingHeight) / 2, tw, trailingHeight);
        out.height = row;
        return out;
    }
    const int titlesHeight = itemHeight(m_titles, rect.width());
    // Stacked, an item that expands horizontally fills the row; others keep their hint, cut to the
    // row's width.
    const int tw = (m_trailing->expandingDirections() & Qt::Horizontal) ? rect.width()
                                                                        : std::min(trailingHint.width(), rect.width());
    // Titles without height bring no gap, so the trailing item starts at the top.
    const int trailingTop = rect.top() + titlesHeight + (m_titles && titlesHeight > 0 ? m_gap : 0);
    const int trailingHeight = itemHeight(m_trailing, tw);
    out.titles = QRect(rect.left(), rect.top(), rect.width(), titlesHeight);
    out.trailing = QRect(rect.left(), trailingTop, tw, trailingHeight);
    out.height = trailingTop + trailingHeight - rect.top();
    return out;
}

int EHCardHeaderLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0)).height;
}

QSize EHCardHeaderLayout::sizeHint() const
{
    int w = m_titles ? m_titles->sizeHint().width() : 0;
    if (m_trailing && !m_trailing->isEmpty()) {
        w += m_gap + m_trailing->sizeHint().width();
    }
    // The width is that of one row, but the height follows the threshold: 200 + 12 + 120 = 332 is
    // below 420, so the stacked height is returned.
    return QSize(w, heightForWidth(w));
}

QSize EHCardHeaderLayout::minimumSize() const
{
    int w = 0;
    if (m_titles) {
        w = std::max(w, m_titles->minimumSize().width());
    }
    if (m_trailing && !m_trailing->isEmpty()) {
        w = std::max(w, m_trailing->minimumSize().width());
    }
    // The minimum width is the wider item, not the sum, because a narrow header stacks. The height
    // is never asked for at width 0.
    return QSize(w, heightForWidth(std::max(w, 1)));
}

void EHCardHeaderLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const Placement p = place(rect);
    if (m_titles) {
        m_titles->setGeometry(p.titles);
    }
    if (m_trailing) {
        m_trailing->setGeometry(p.trailing);
    }
}
