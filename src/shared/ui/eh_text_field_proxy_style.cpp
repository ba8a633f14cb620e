/*
 * Wraps the Fusion style for the text fields, dropping the line edit's panel and frame and
 * choosing the password character, while other requests pass through. One instance serves all
 * callers of instance().
 */
#include "shared/ui/eh_text_field_proxy_style.h"

#include "app/theme/app_theme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyleFactory>

EHTextFieldProxyStyle::EHTextFieldProxyStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

EHTextFieldProxyStyle* EHTextFieldProxyStyle::instance()
{
    // The application deletes the style as its child; QPointer then reads null, so a later call
    // creates a new instance instead of returning a dangling pointer.
    static QPointer<EHTextFieldProxyStyle> shared;
    if (!shared) {
        shared = new EHTextFieldProxyStyle();
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

void EHTextFieldProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const
{
    if (element == PE_PanelLineEdit || element == PE_FrameLineEdit) {
        // Drawing nothing here keeps the picture the field painted beforehand visible.
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int EHTextFieldProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                     QStyleHintReturn* returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter) {
        return AppTheme::dark().textField.obscuringCharacter.unicode();
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
