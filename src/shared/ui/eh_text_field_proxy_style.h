#pragma once

#include <QProxyStyle>

// The platform style as seen by every EHTextField: the field paints its own panel and outline, and
// obscures passwords with "•" whatever the platform would choose.
class EHTextFieldProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    // One shared instance, owned by the application object.
    [[nodiscard]] static EHTextFieldProxyStyle* instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    EHTextFieldProxyStyle();
};
