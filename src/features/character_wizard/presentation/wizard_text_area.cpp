/*
 * Styles a plain text edit from the theme through a style sheet and fixes its height to a given
 * number of text lines. Its width can grow with the layout, while longer text scrolls inside.
 */
#include "features/character_wizard/presentation/wizard_text_area.h"

#include "app/theme/app_theme.h"

#include <QFontMetricsF>

namespace {

// Writes the alpha channel too, from 0 to 255, which QColor::name() leaves out by default;
// translucent theme colours would otherwise turn opaque.
QString rgba(QColor color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

WizardTextArea::WizardTextArea(int lines, QWidget* parent)
    : QPlainTextEdit(parent)
{
    const AppTheme& theme = AppTheme::dark();
    const EHTextFieldStyle& style = theme.textField;
    setTabChangesFocus(true);
    setFont(style.text.font());
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 20px; padding: 8px 12px; selection-background-color: %4; }"
                                 "QPlainTextEdit:focus { border: 1px solid %5; }"
                                 "QPlainTextEdit:disabled { background: %6; color: %7; border: 1px solid %8; }")
                      .arg(rgba(style.fill), theme.palette.lightText.name(), rgba(style.outline), rgba(style.selection),
                           rgba(style.focusedOutline), rgba(style.disabledFill), rgba(style.disabledText),
                           rgba(style.disabledOutline)));
    const QFontMetricsF metrics(font());
    // Must change together with the 8px vertical padding and 1px border in the style sheet. At a
    // line spacing of 20, three lines give 60 + 16 + 8 + 2 = 86.
    setFixedHeight(int(metrics.lineSpacing() * lines + 2 * 8 + 2 * 4 + 2));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
