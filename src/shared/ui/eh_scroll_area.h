#pragma once

#include <QScrollArea>

// A frameless vertical scroll area that lets the shell's backdrop show through (a plain QScrollArea
// paints an opaque viewport). Its widget is resized to the viewport's width.
class EHScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit EHScrollArea(QWidget* parent = nullptr);
    ~EHScrollArea() override;

    // Use instead of setWidget: QScrollArea::setWidget makes the widget paint an opaque background.
    void setContent(QWidget* content);

    // Makes any scroll area look like this one: no frame, a viewport that lets the shell show
    // through, and the thin faint vertical bar.
    static void applyLook(QAbstractScrollArea* area);

private:
    QMetaObject::Connection m_followFocus;
};
