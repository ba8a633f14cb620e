#pragma once

#include <QColor>

// Small colour helpers shared by the theme and the painted widgets.
namespace appcolors {

// The colour with its alpha replaced by `opacity` (0..1).
[[nodiscard]] inline QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return color;
}

// Channel-wise linear interpolation of straight (not premultiplied) colours, alpha included.
[[nodiscard]] inline QColor lerp(const QColor& from, const QColor& to, qreal t)
{
    const auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
    QColor out;
    out.setRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                mix(from.alphaF(), to.alphaF()));
    return out;
}

// White or black with the given opacity: the veils, outlines and dividers of the dark theme.
[[nodiscard]] inline QColor white(qreal opacity)
{
    return withOpacity(QColor(255, 255, 255), opacity);
}
[[nodiscard]] inline QColor black(qreal opacity)
{
    return withOpacity(QColor(0, 0, 0), opacity);
}

} // namespace appcolors
