#include "shared/ui/eh_scroll_area.h"

EHScrollArea::EHScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
}

void EHScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    if (content) {
        content->setAutoFillBackground(false);
    }
}
