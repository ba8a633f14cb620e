#pragma once

#include "app/theme/app_theme.h"

#include <QWidget>

#include <optional>

struct EHClassIconStyle {
    QColor fill{0x0A, 0x14, 0x18};
    qreal ringWidth = 1.5;
    qreal pictureMargin = 0.15; // of the diameter, on every side
};

// The round class badge: the class emblem on a dark disc with a coloured ring. A class without an
// emblem takes no space at all: the badge hides itself and sizes to nothing.
class EHClassIcon : public QWidget {
    Q_OBJECT
public:
    explicit EHClassIcon(const QString& className = QString(), qreal diameter = 40,
                         const QColor& ringColor = AppTheme::dark().palette.primary, QWidget* parent = nullptr,
                         EHClassIconStyle style = {});

    void setClassName(const QString& className);
    [[nodiscard]] const QString& className() const { return m_className; }
    void setDiameter(qreal diameter);
    [[nodiscard]] qreal diameter() const { return m_diameter; }
    void setRingColor(const QColor& color);
    [[nodiscard]] QColor ringColor() const { return m_ringColor; }

    // The emblem shown, if the class has one.
    [[nodiscard]] const std::optional<QString>& asset() const { return m_asset; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    EHClassIconStyle m_style;
    QString m_className;
    qreal m_diameter;
    QColor m_ringColor;
    std::optional<QString> m_asset;
    bool m_hiddenForNoEmblem = false;
};
