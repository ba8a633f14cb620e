#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_pixmap_cache.h"

#include <QWidget>

#include <optional>

// A pill with one console-face line: the label and a space in faint white, then the value in capitals
// in the given colour (primary without one). Compact badges have a smaller inset.
class EHStatusBadge : public QWidget {
    Q_OBJECT
public:
    EHStatusBadge(const QString& label = QString(), const QString& value = QString(), QWidget* parent = nullptr,
                  const EHStatusBadgeStyle& style = AppTheme::dark().statusBadge);

    void setLabel(const QString& label);
    [[nodiscard]] const QString& label() const { return m_label; }
    void setValue(const QString& value);
    [[nodiscard]] const QString& value() const { return m_value; }
    void setValueColor(std::optional<QColor> color);
    // The colour the value is drawn in.
    [[nodiscard]] QColor valueColor() const;
    void setCompact(bool compact);
    [[nodiscard]] bool isCompact() const { return m_compact; }

    // The value as shown: in upper case.
    [[nodiscard]] QString shownValue() const;
    // The whole line as shown: label, one space, value in upper case.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBadge(QPainter& p);
    void changed();
    [[nodiscard]] QMargins padding() const;

    EHStatusBadgeStyle m_style;
    QFont m_font;
    QString m_label;
    QString m_value;
    std::optional<QColor> m_valueColor;
    bool m_compact = false;
    EHPixmapCache m_cache;
};
