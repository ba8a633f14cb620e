#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_clickable.h"

#include <QAbstractButton>

#include <functional>

// A text-only button in the theme's text-button style (primary, 14, bold), for links between
// screens such as "Создать аккаунт". Runs its action on a click, Enter or Space; disabled without one.
class EHTextLink : public QAbstractButton {
    Q_OBJECT
public:
    explicit EHTextLink(const QString& label = QString(), QWidget* parent = nullptr,
                        EHTextLinkStyle style = AppTheme::dark().textLink);

    // The action lives as long as the link; an empty action disables it.
    void setAction(std::function<void()> action) { m_click->setAction(std::move(action)); }
    // An action that stops with `receiver`.
    template <typename Functor> void setAction(const QObject* receiver, Functor&& action)
    {
        m_click->setAction(receiver, std::forward<Functor>(action));
    }
    [[nodiscard]] bool hasAction() const { return m_click->hasAction(); }
    [[nodiscard]] EHClickable& clickable() const { return *m_click; }
    void setLabel(const QString& label);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EHTextLinkStyle m_style;
    QFont m_font;
    EHClickable* m_click;
};
