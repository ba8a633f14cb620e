#include "shared/ui/eh_lazy_list.h"

#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_scroll_area.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>

#include <algorithm>

EHLazyList::EHLazyList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EHScrollArea::applyLook(this);
    verticalScrollBar()->setSingleStep(40);
    // Only Tab stops here, to be handed on to a row: a click focuses the row it lands on.
    setFocusPolicy(Qt::TabFocus);
    EHAccessible::setRole(this, QAccessible::List);
    m_followFocus = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const int row = rowHolding(now);
        if (row < 0) {
            return;
        }
        // Shift+Tab from a control below the list lands on whichever row Qt's chain holds last;
        // the user expects the bottom row in view, as Tab from above gets the top one.
        if (cameBackFromBelow(old, now)) {
            enter(true);
            return;
        }
        ensureRowVisible(row);
    });
}

EHLazyList::~EHLazyList()
{
    // The focus leaves the rows as QWidget's destructor deletes them, and the application reports
    // it before QObject's own destructor would end the connection, while this is no longer a list.
    disconnect(m_followFocus);
}

void EHLazyList::setRowBuilder(RowBuilder builder)
{
    m_builder = std::move(builder);
    relayout(true);
}

void EHLazyList::setRowHeight(int height)
{
    m_fixedHeight = std::max(1, height);
    m_heights = nullptr;
    m_tops.clear();
    relayout(false);
}

void EHLazyList::setRowHeights(RowHeights heights)
{
    m_heights = std::move(heights);
    m_measuredWidth = -1;
    relayout(false);
}

void EHLazyList::setSpacing(int spacing)
{
    m_spacing = std::max(0, spacing);
    m_measuredWidth = -1;
    relayout(false);
}

void EHLazyList::setContentMargins(const QMargins& margins)
{
    m_margins = margins;
    m_measuredWidth = -1;
    relayout(false);
}

void EHLazyList::setOverscan(int units)
{
    m_overscan = std::max(0, units);
    relayout(false);
}

void EHLazyList::setCount(int count)
{
    m_count = std::max(0, count);
    m_measuredWidth = -1;
    relayout(true);
}

void EHLazyList::reset()
{
    relayout(true);
}

void EHLazyList::rebuildRow(int index)
{
    const auto it = m_rows.find(index);
    if (it == m_rows.end()) {
        return;
    }
    delete it.value().data();
    m_rows.erase(it);
    placeRows();
}

int EHLazyList::rowWidth() const
{
    // Until a resize given while hidden has been delivered, the viewport keeps its default size; the
    // list's own size is what it will have then (before any scroll bar takes its share).
    const int viewportWidth =
        testAttribute(Qt::WA_PendingResizeEvent) ? maximumViewportSize().width() : viewport()->width();
    return std::max(0, viewportWidth - m_margins.left() - m_margins.right());
}

void EHLazyList::measure()
{
    const int width = rowWidth();
    if (!m_heights) {
        m_measuredWidth = width;
        return;
    }
    if (width == m_measuredWidth && m_tops.size() == size_t(m_count) + 1) {
        return;
    }
    if (width <= 0) {
        // Not laid out yet (a hidden page of a stack): no row can be placed, and measuring
        // thousands of rows at no width would be wasted (and slow, as every text wraps).
        m_tops.clear();
        m_measuredWidth = -1;
        return;
    }
    m_tops.resize(size_t(m_count) + 1);
    int y = m_margins.top();
    for (int i = 0; i < m_count; ++i) {
        m_tops[size_t(i)] = y;
        y += std::max(0, m_heights(i, width)) + m_spacing;
    }
    m_tops[size_t(m_count)] = y;
    m_measuredWidth = width;
}

QRect EHLazyList::rowRect(int index) const
{
    if (index < 0 || index >= m_count) {
        return QRect();
    }
    if (m_heights && m_tops.size() == size_t(m_count) + 1) {
        const int top = m_tops[size_t(index)];
        return QRect(m_margins.left(), top, rowWidth(), m_tops[size_t(index) + 1] - top - m_spacing);
    }
    return QRect(m_margins.left(), m_margins.top() + index * (m_fixedHeight + m_spacing), rowWidth(), m_fixedHeight);
}

int EHLazyList::contentHeight() const
{
    if (m_count == 0) {
        return m_margins.top() + m_margins.bottom();
    }
    return rowRect(m_count - 1).bottom() + 1 + m_margins.bottom();
}

int EHLazyList::rowAt(int y) const
{
    if (m_count == 0) {
        return -1;
    }
    if (m_heights && m_tops.size() == size_t(m_count) + 1) {
        // The last row whose top is at or above y.
        const auto it = std::upper_bound(m_tops.begin(), m_tops.begin() + m_count, y);
        return std::clamp(int(it - m_tops.begin()) - 1, 0, m_count - 1);
    }
    return std::clamp((y - m_margins.top()) / (m_fixedHeight + m_spacing), 0, m_count - 1);
}

QWidget* EHLazyList::rowWidget(int index) const
{
    return m_rows.value(index);
}

void EHLazyList::scrollToRow(int index)
{
    if (index >= 0 && index < m_count) {
        verticalScrollBar()->setValue(rowRect(index).top() - m_margins.top());
    }
}

void EHLazyList::relayout(bool rebuildAll)
{
    if (rebuildAll) {
        for (const QPointer<QWidget>& row : std::as_const(m_rows)) {
            delete row.data();
        }
        m_rows.clear();
    }
    measure();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    placeRows();
}

void EHLazyList::placeRows()
{
    const int scrolled = verticalScrollBar()->value();
    const int width = rowWidth();
    int first = 0;
    int last = -1;
    if (m_count > 0 && m_builder && width > 0) {
        first = rowAt(scrolled - m_overscan);
        last = rowAt(scrolled + viewport()->height() + m_overscan);
    }
    // Rows that left the kept range go first, so their widgets are gone before new ones come.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() > last || it.value().isNull()) {
            delete it.value().data();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    bool built = false;
    for (int i = first; i <= last; ++i) {
        QRect place = rowRect(i);
        place.translate(0, -scrolled);
        QPointer<QWidget>& row = m_rows[i];
        if (!row) {
            row = m_builder(i);
            if (!row) {
                m_rows.remove(i);
                continue;
            }
            row->setParent(viewport());
            row->setGeometry(place);
            row->show();
            built = true;
        } else if (row->geometry() != place) {
            row->setGeometry(place);
        }
    }
    if (built) {
        orderRowsForTab();
    }
}

QWidget* EHLazyList::orderRowsForTab()
{
    // Every control of every built row, the row first, each after the one before (also while the
    // list is on a hidden page: it is ordered before it is shown).
    QWidget* previous = this;
    const auto takesTab = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); };
    for (const QPointer<QWidget>& row : std::as_const(m_rows)) {
        if (!row) {
            continue;
        }
        QList<QWidget*> controls;
        if (takesTab(row)) {
            controls << row;
        }
        for (QWidget* w : row->findChildren<QWidget*>()) {
            if (takesTab(w) && w->isVisibleTo(row)) {
                controls << w;
            }
        }
        for (QWidget* control : std::as_const(controls)) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    return previous;
}

bool EHLazyList::cameBackFromBelow(QWidget* old, QWidget* now) const
{
    if (old == nullptr || old == this || isAncestorOf(old) || old->window() != window() ||
        !EHClickable::keyboardUsedLast()) {
        return false;
    }
    if (old->mapTo(window(), QPoint(0, 0)).y() < mapTo(window(), QPoint(0, height())).y()) {
        return false;
    }
    // Shift+Tab moves to the nearest control before `old` in the chain: that must be `now`.
    for (QWidget* w = old->previousInFocusChain(); w != old; w = w->previousInFocusChain()) {
        if (w == now) {
            return true;
        }
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr) {
            return false;
        }
    }
    return false;
}

void EHLazyList::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    enter(event->reason() == Qt::BacktabFocusReason);
}

void EHLazyList::enter(bool backwards)
{
    if (m_count == 0 || m_rows.isEmpty()) {
        leave(!backwards);
        return;
    }
    // The rows in view, from the top (or from the bottom, coming back from below); rows without a
    // control are passed over, and without any the focus goes on past the list.
    const int top = rowAt(verticalScrollBar()->value());
    const int bottom = rowAt(verticalScrollBar()->value() + std::max(0, viewport()->height() - 1));
    for (int row = backwards ? bottom : top; backwards ? row >= top : row <= bottom; row += backwards ? -1 : 1) {
        const QList<QWidget*> controls = tabControls(row);
        if (!controls.isEmpty()) {
            ensureRowVisible(row);
            (backwards ? controls.last() : controls.first())
                ->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
    leave(!backwards);
}

void EHLazyList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout(false);
}

void EHLazyList::scrollContentsBy(int, int)
{
    placeRows();
}

bool EHLazyList::viewportEvent(QEvent* event)
{
    // The viewport paints nothing itself: the rows and the shell behind show through.
    if (event->type() == QEvent::Paint) {
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

int EHLazyList::rowHolding(const QWidget* widget) const
{
    if (widget == nullptr || !viewport()->isAncestorOf(widget)) {
        return -1;
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value() && (it.value() == widget || it.value()->isAncestorOf(widget))) {
            return it.key();
        }
    }
    return -1;
}

void EHLazyList::ensureRowVisible(int index)
{
    const QRect place = rowRect(index);
    if (place.isNull()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    if (place.top() < top) {
        bar->setValue(place.top());
    } else if (place.bottom() + 1 > top + height) {
        bar->setValue(std::min(place.top(), place.bottom() + 1 - height));
    }
    placeRows();
}

QList<QWidget*> EHLazyList::tabControls(int index) const
{
    QList<QWidget*> controls;
    QWidget* row = rowWidget(index);
    if (row == nullptr) {
        return controls;
    }
    const auto accepts = [](const QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr;
    };
    if (accepts(row)) {
        controls << row;
    }
    for (QWidget* w = row->nextInFocusChain(); w != row && row->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (accepts(w) && !controls.contains(w)) {
            controls << w;
        }
    }
    // Children that the chain does not list right after their row (built after it) still count.
    for (QWidget* w : row->findChildren<QWidget*>()) {
        if (accepts(w) && !controls.contains(w)) {
            controls << w;
        }
    }
    return controls;
}

bool EHLazyList::leave(bool next)
{
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy() != nullptr || w->window() != window()) {
            continue;
        }
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool EHLazyList::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    int row = rowHolding(focused);
    if (row < 0) {
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // Within the row first: its controls in order.
    const QList<QWidget*> inRow = tabControls(row);
    const qsizetype at = inRow.indexOf(focused);
    const qsizetype within = at < 0 ? -1 : at + (next ? 1 : -1);
    if (within >= 0 && within < inRow.size()) {
        inRow[within]->setFocus(reason);
        return true;
    }
    // Then the neighbouring rows, built on the way; rows without a control are passed over.
    for (row += next ? 1 : -1; row >= 0 && row < m_count; row += next ? 1 : -1) {
        ensureRowVisible(row);
        const QList<QWidget*> controls = tabControls(row);
        if (!controls.isEmpty()) {
            (next ? controls.first() : controls.last())->setFocus(reason);
            return true;
        }
    }
    return leave(next);
}
