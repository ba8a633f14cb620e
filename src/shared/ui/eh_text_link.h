#pragma once

#include "app/theme/app_theme.h"

#include <QAbstractButton>

#include <functional>

// A text-only button in the theme's text-button style (primary, 14, bold), for links between
// screens such as "Создать аккаунт". Runs its action on a click; disabled without one.
class EHTextLink : public QAbstractButton {
    Q_OBJECT
public:
    explicit EHTextLink(const QString& label = QString(), QWidget* parent = nullptr,
                        const EHTextLinkStyle& style = AppTheme::dark().textLink);

    void setAction(std::function<void()> action);
    [[nodiscard]] bool hasAction() const { return bool(m_action); }
    void setLabel(const QString& label);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const EHTextLinkStyle& m_style;
    QFont m_font;
    std::function<void()> m_action;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
