#include "shared/ui/eh_scroll_area.h"

#include <QApplication>
#include <QScrollBar>

EHScrollArea::EHScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyLook(this);
    // A page scrolls to whichever of its controls has the focus, and Page Up, Page Down and the
    // arrows reach it from them (keys a control leaves unused go on to its parents): a stop for
    // the bare area would be one more Tab with nothing to say.
    setFocusPolicy(Qt::NoFocus);
    // Whatever way the focus came in (Tab from outside the page, a dialog giving it back), the
    // focused control is scrolled into view.
    m_followFocus = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && widget() != nullptr && widget()->isAncestorOf(now)) {
            ensureWidgetVisible(now, 16, 16);
        }
    });
}

EHScrollArea::~EHScrollArea()
{
    // Deleting the page moves the focus, and the application reports it before QObject's own
    // destructor would end the connection, while this is no longer a scroll area.
    disconnect(m_followFocus);
}

void EHScrollArea::applyLook(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setAttribute(Qt::WA_NoSystemBackground);
    area->viewport()->setAttribute(Qt::WA_NoSystemBackground);
    // A thin, faint bar that does not compete with the content; the platform's bar is a light slab.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 36); border-radius: 4px; min-height: 32px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(147, 226, 213, 110); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

void EHScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    if (content) {
        content->setAutoFillBackground(false);
    }
}
