/*
 * Rebuilds the Tab chain in two passes: collect() flattens the widget tree depth first into a list
 * that holds each control once, then followLayout() links neighbours from front to back. The
 * direction matters, as each link places its second widget right behind its first.
 */
#include "shared/ui/eh_tab_order.h"

#include "shared/ui/eh_lazy_list.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace {

bool takesTab(const QWidget* widget)
{
    // A widget with a focus proxy passes its focus on, so it is no stop of its own.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr;
}

void collect(QWidget* widget, QList<QWidget*>& order);

void collectLayout(QLayout* layout, QList<QWidget*>& order)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Spacers are neither widget nor layout and fall through both branches.
        if (QWidget* child = item->widget()) {
            collect(child, order);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, order);
        }
    }
}

void collect(QWidget* widget, QList<QWidget*>& order)
{
    // The root may itself be a window; once a control has been collected, a further window is left
    // to its own chain.
    if (widget->isWindow() && !order.isEmpty()) {
        return;
    }
    if (takesTab(widget) && !order.contains(widget)) {
        order << widget;
    }
    if (qobject_cast<EHLazyList*>(widget) != nullptr) {
        // The list orders its own rows behind itself.
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(widget); area != nullptr && area->widget() != nullptr) {
        // Only the content is walked, not the viewport or scroll bars.
        collect(area->widget(), order);
        return;
    }
    if (QLayout* layout = widget->layout()) {
        collectLayout(layout, order);
    }
    // Children placed by hand, or kept outside the layout, follow in their own order.
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // indexOf() sees only direct items, so children of nested layouts come through here again;
        // the order.contains() checks keep them from being listed twice.
        if (child != nullptr && !child->isWindow() && !order.contains(child) &&
            (widget->layout() == nullptr || widget->layout()->indexOf(child) < 0)) {
            collect(child, order);
        }
    }
}

} // namespace

namespace EHTabOrder {

void followLayout(QWidget* root)
{
    QList<QWidget*> order;
    collect(root, order);
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
        if (auto* list = qobject_cast<EHLazyList*>(order[i])) {
            // Its rows come right after it, before whatever follows the list.
            QWidget* last = list->orderRowsForTab();
            if (last != nullptr && i + 1 < order.size()) {
                QWidget::setTabOrder(last, order[i + 1]);
                // The pair of list and next control must be skipped, or that control would move
                // ahead of the rows. With A, list, B, C: A–list, last row–B, then i goes from 1 to
                // 3 and B–C follows.
                ++i;
            }
        }
    }
}

} // namespace EHTabOrder
