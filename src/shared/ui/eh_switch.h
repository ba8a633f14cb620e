#pragma once

#include "shared/ui/eh_clickable.h"

#include <QAbstractButton>

// An on/off switch of the theme: a rounded track (primary when on, faint when off) with a round
// thumb, toggled by a click, Space or Enter, with a focus ring when reached by the keyboard. Its
// accessible name is given by the screen; `toggled` reports every change.
class EHSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit EHSwitch(const QString& accessibleName = QString(), QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EHClickable* m_click;
};
