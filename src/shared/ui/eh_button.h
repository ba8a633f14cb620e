#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_button_variant.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_pixmap_cache.h"

#include <QAbstractButton>

#include <functional>

// The main action button: an optional icon (18 units), 10 units of space and the label in a centred
// row, filled (`primary`) or outlined (`ghost`), at least 56 high. It runs its action on a click;
// without an action it is disabled. Expanded buttons stretch to the full width a row gives them.
// Mouse, Enter, Space, hover and focus are handled by its `EHClickable`; the styles are copies.
class EHButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EHButton(const QString& label = QString(), EHButtonVariant variant = EHButtonVariant::primary,
                      QWidget* parent = nullptr);
    // With explicit styles for both variants (the theme's filled and outlined styles by default).
    EHButton(const QString& label, EHButtonVariant variant, EHButtonStyle primaryStyle, EHButtonStyle ghostStyle,
             QWidget* parent = nullptr);

    // Sets the press action, which lives as long as the button; an empty action disables the button.
    void setAction(std::function<void()> action) { m_click->setAction(std::move(action)); }
    // Sets an action that stops with `receiver`: once it is destroyed the button is disabled.
    template <typename Functor> void setAction(const QObject* receiver, Functor&& action)
    {
        m_click->setAction(receiver, std::forward<Functor>(action));
    }
    [[nodiscard]] bool hasAction() const { return m_click->hasAction(); }
    [[nodiscard]] EHClickable& clickable() const { return *m_click; }

    void setLabel(const QString& label);
    [[nodiscard]] QString label() const { return text(); }

    // A Material icon name ("login", "person_add"...); empty for none.
    void setIconName(const QString& name);
    [[nodiscard]] const QString& iconName() const { return m_iconName; }

    void setVariant(EHButtonVariant variant);
    [[nodiscard]] EHButtonVariant variant() const { return m_variant; }

    void setExpanded(bool expanded);
    [[nodiscard]] bool isExpanded() const { return m_expanded; }

    [[nodiscard]] const EHButtonStyle& buttonStyle() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintButton(QPainter& p);
    void applySizePolicy();
    [[nodiscard]] int contentWidth() const;

    EHButtonStyle m_primaryStyle;
    EHButtonStyle m_ghostStyle;
    EHButtonVariant m_variant;
    EHClickable* m_click;
    QString m_iconName;
    bool m_expanded = false;
    EHPixmapCache m_cache;
};
