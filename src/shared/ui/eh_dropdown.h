#pragma once

#include "app/theme/app_theme.h"

#include <QComboBox>
#include <QVariant>

// A drop-down of the theme: the text field's faint fill and primary outline, a hint shown while
// nothing is chosen, and entries that each carry a value (an id). Nothing is chosen at first.
class EHDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit EHDropdown(const QString& hint = QString(), QWidget* parent = nullptr);

    void addEntry(const QString& text, const QVariant& value);
    // Chooses the entry holding `value`; an unknown value chooses nothing.
    void choose(const QVariant& value);
    // The value of the chosen entry; invalid when nothing is chosen.
    [[nodiscard]] QVariant chosenValue() const;

Q_SIGNALS:
    // The player chose an entry (not emitted by choose()).
    void chosen(const QVariant& value);

protected:
    // The wheel scrolls the form the drop-down sits in; it changes the choice only once the player
    // has put the focus on the drop-down.
    void wheelEvent(QWheelEvent* event) override;
};
