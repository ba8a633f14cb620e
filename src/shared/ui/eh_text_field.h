#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_pixmap_cache.h"

#include <QLineEdit>

// A one-line text field of the theme: filled faintly, rounded, outlined in primary (brighter when
// focused), with its label inside that moves up above the text once the field has focus or text.
// Password mode obscures the text with "•".
class EHTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit EHTextField(const QString& label = QString(), QWidget* parent = nullptr,
                         const EHTextFieldStyle& style = AppTheme::dark().textField);

    void setLabel(const QString& label);
    [[nodiscard]] const QString& label() const { return m_label; }

    void setPasswordMode(bool password);
    [[nodiscard]] bool isPasswordMode() const { return echoMode() == QLineEdit::Password; }

    // Outlines the field in the error colour.
    void setHasError(bool hasError);
    [[nodiscard]] bool hasError() const { return m_hasError; }

    // True when the label is drawn small above the text.
    [[nodiscard]] bool isLabelFloating() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintChrome(QPainter& p);
    void applyPalette();

    EHTextFieldStyle m_style;
    QString m_label;
    bool m_hasError = false;
    EHPixmapCache m_chrome;
};
