#pragma once

#include "shared/ui/eh_clickable.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// A round, borderless icon button (a Material glyph) with an optional count badge at its upper
// right: the bell of the main navigation, close and delete buttons of sheets and rows. Its tooltip
// is also its accessible name.
class EHIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EHIconButton(const QString& iconName, const QString& tooltip, QWidget* parent = nullptr);

    void setAction(std::function<void()> action) { m_click->setAction(std::move(action)); }
    template <typename Functor> void setAction(const QObject* receiver, Functor&& action)
    {
        m_click->setAction(receiver, std::forward<Functor>(action));
    }

    void setIconName(const QString& name);
    [[nodiscard]] const QString& iconName() const { return m_iconName; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return m_color; }
    // The badge's text; empty hides the badge.
    void setBadge(const QString& text);
    [[nodiscard]] const QString& badge() const { return m_badge; }
    void setDiameter(int diameter);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EHClickable* m_click;
    QString m_iconName;
    QColor m_color;
    QString m_badge;
    int m_diameter = 40;
};
