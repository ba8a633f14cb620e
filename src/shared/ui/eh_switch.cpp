/*
 * Paints a two-state switch at a fixed size. QAbstractButton holds the checked state, EHClickable
 * supplies hover, press and focus ring, and a change in either asks for a repaint. The paint reads
 * all of this afresh, so the thumb jumps between its ends without animation.
 */
#include "shared/ui/eh_switch.h"

#include "app/theme/app_theme.h"

#include <QPainter>

namespace {

constexpr int trackWidth = 52;
constexpr int trackHeight = 32;
constexpr int ringMargin = 3;

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the colour's own alpha rather than replacing it: 0.5 with a factor of 0.38 gives
    // 0.19.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

EHSwitch::EHSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
    , m_click(new EHClickable(this, EHClickable::Enabling::independent))
{
    setCheckable(true);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize EHSwitch::sizeHint() const
{
    // The margin leaves room for the focus ring on every side: 58 by 38 around a track of 52 by
    // 32.
    return {trackWidth + 2 * ringMargin, trackHeight + 2 * ringMargin};
}

void EHSwitch::paintEvent(QPaintEvent*)
{
    const AppPalette& palette = AppTheme::dark().palette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(ringMargin, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const qreal fade = isEnabled() ? 1.0 : 0.38;
    const qreal radius = trackHeight / 2.0;

    p.setPen(QPen(withAlpha(isChecked() ? palette.primary : palette.mutedText, fade * (isChecked() ? 1.0 : 0.6)), 1.5));
    p.setBrush(withAlpha(isChecked() ? palette.primary : palette.lightText, fade * (isChecked() ? 0.9 : 0.06)));
    // Half of the 1.5 pen on each side keeps the stroke inside the track.
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);

    // The thumb is 24 across when on and 18 when off; its centre stays one track radius from the
    // end, at x 39 or 19.
    const qreal thumb = isChecked() ? trackHeight - 8 : trackHeight - 14;
    const qreal centreX = isChecked() ? track.right() - radius : track.left() + radius;
    const QPointF centre(centreX, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(isChecked() ? palette.onPrimary : palette.mutedText, fade));
    p.drawEllipse(centre, thumb / 2, thumb / 2);
    if (isEnabled() && (m_click->isHovered() || m_click->isPressed())) {
        p.setBrush(withAlpha(palette.lightText, m_click->isPressed() ? 0.16 : 0.08));
        // The hover or press halo is as wide as the track is high and lies over the thumb, so it
        // tints it.
        p.drawEllipse(centre, radius, radius);
    }
    if (m_click->showsFocusRing()) {
        p.setPen(QPen(palette.lightText, 1.5));
        p.setBrush(Qt::NoBrush);
        // Widening the radius by the margin keeps the ring's ends parallel to the track's: 16 + 3
        // = 19.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius + ringMargin, radius + ringMargin);
    }
}
