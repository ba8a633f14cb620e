/*
 * A themed combo box in which nothing is chosen until the user picks an entry or code calls
 * choose(), with index -1 as the only record of that state.
 */
#include "shared/ui/eh_dropdown.h"

#include <QWheelEvent>

namespace {

QString styleSheetFor(const AppTheme& theme)
{
    const AppPalette& p = theme.palette;
    // Alpha is written as an integer from 0 to 255, so 0.2 comes out as 51.
    const auto rgba = [](QColor c, qreal alpha) {
        c.setAlphaF(float(alpha));
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    return QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 8px 12px; min-height: 24px; }"
                          "QComboBox:focus, QComboBox:on { border: 1px solid %4; }"
                          "QComboBox:disabled { color: %5; border: 1px solid %6; }"
                          "QComboBox::drop-down { border: none; width: 28px; }"
                          "QComboBox QAbstractItemView { background: %7; color: %2; border: 1px solid %3;"
                          " selection-background-color: %8; selection-color: %2; outline: none; }")
        .arg(rgba(p.lightText, 0.05), p.lightText.name(), rgba(p.primary, 0.45), p.primary.name(), p.mutedText.name(),
             rgba(p.primary, 0.2), p.cardBase.name(), rgba(p.primary, 0.3));
}

} // namespace

EHDropdown::EHDropdown(const QString& hint, QWidget* parent)
    : QComboBox(parent)
{
    const AppTheme& theme = AppTheme::dark();
    setPlaceholderText(hint);
    // The hint says what is chosen here; a screen reader reads it as the name, the choice as the value.
    setAccessibleName(hint);
    setCurrentIndex(-1);
    setFont(theme.text.bodyLarge.font());
    setStyleSheet(styleSheetFor(theme));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // StrongFocus leaves out focus by wheel; otherwise scrolling over the box would focus it first
    // and defeat the check in wheelEvent().
    setFocusPolicy(Qt::StrongFocus);
    // QComboBox emits activated for user input only, also when the same entry is picked again, so
    // setCurrentIndex() stays silent here.
    connect(this, &QComboBox::activated, this, [this](int index) { Q_EMIT chosen(itemData(index)); });
}

void EHDropdown::addEntry(const QString& text, const QVariant& value)
{
    // Read before the insertion, so that a choice already made is kept.
    const int before = currentIndex();
    addItem(text, value);
    // Adding the first entry would choose it; the hint stays until the player or choose() decides.
    if (before < 0 && currentIndex() != -1) {
        setCurrentIndex(-1);
    }
}

void EHDropdown::choose(const QVariant& value)
{
    // An invalid value clears the choice; among entries with equal values, findData() takes the
    // first.
    setCurrentIndex(value.isValid() ? findData(value) : -1);
}

QVariant EHDropdown::chosenValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void EHDropdown::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        // An ignored wheel event passes on to the parent widget.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
