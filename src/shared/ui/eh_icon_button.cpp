/*
 * Draws a button entirely in its own paint code from a few stored values. The setters store a
 * value and schedule a repaint, and the click helper's change signal schedules one too, so the
 * next paint reads hover, press and focus afresh. Painting goes from back to front: state overlay,
 * focus ring, glyph, then badge, which may cover part of the glyph.
 */
#include "shared/ui/eh_icon_button.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

EHIconButton::EHIconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_click(new EHClickable(this))
    , m_iconName(iconName)
    , m_color(AppTheme::dark().palette.lightText)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
}

void EHIconButton::setIconName(const QString& name)
{
    if (name != m_iconName) {
        m_iconName = name;
        update();
    }
}

void EHIconButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void EHIconButton::setBadge(const QString& text)
{
    if (text != m_badge) {
        m_badge = text;
        // The badge is only painted, so assistive tools learn its text from here.
        setAccessibleDescription(text);
        update();
    }
}

void EHIconButton::setDiameter(int diameter)
{
    m_diameter = diameter;
    // The size policy is fixed, so the layout must ask for the new size hint.
    updateGeometry();
    update();
}

QSize EHIconButton::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void EHIconButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::dark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isEnabled() && (m_click->isHovered() || m_click->isPressed())) {
        QColor overlay = theme.palette.lightText;
        overlay.setAlphaF(m_click->isPressed() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawEllipse(area);
    }
    if (m_click->showsFocusRing()) {
        p.setPen(QPen(theme.palette.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(area.adjusted(1, 1, -1, -1));
    }
    QColor glyph = m_color;
    if (!isEnabled()) {
        // Scales the colour's own alpha, so a translucent colour fades too: 0.5 becomes 0.19.
        glyph.setAlphaF(glyph.alphaF() * 0.38);
    }
    // The glyph follows the set diameter, not the widget's rectangle: 40 gives 24.
    AppIcons::paint(p, area, m_iconName, m_diameter * 0.6, glyph);

    if (!m_badge.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(m_badge);
        const qreal height = 16;
        // Short text keeps a circle, longer text widens it: a text width of 6 gives 16, 20 gives
        // 28.
        const qreal width = std::max(height, textWidth + 8);
        const QRectF pill(width > height ? rect().right() - width : rect().right() - height, 0, width, height);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.palette.error);
        p.drawRoundedRect(pill, height / 2, height / 2);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, m_badge);
    }
}
