/*
 * Converts a theme text style into a QFont and a line height. `font` combines the family list, the
 * size, the weight and the spacing, and `lineBoxHeight` falls back to that font's metrics. The
 * `with...` methods change a copy, so a shared theme style stays as it was.
 */
#include "app/theme/app_text_style.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QStringList AppTextStyle::families(AppFontFamily family)
{
    // Segoe UI and Consolas are the Windows faces; DejaVu and Liberation cover Cyrillic elsewhere.
    if (family == AppFontFamily::mono) {
        return {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")};
    }
    return {QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
}

void AppTextStyle::setPixelSize(QFont& font, qreal pixels)
{
    // Sizes within 0.001 of a whole number count as whole, which absorbs rounding noise; 11.5 goes
    // on to the point size below.
    if (std::abs(pixels - std::round(pixels)) < 0.001) {
        font.setPixelSize(int(std::round(pixels)));
        return;
    }
    // A point size maps to pixels through the logical DPI, which is what text layout uses.
    qreal dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = screen->logicalDotsPerInchY();
    }
    // A point is 1/72 inch, so 11.5 pixels at 96 DPI become 8.625 points.
    font.setPointSizeF(pixels * 72.0 / dpi);
}

QFont AppTextStyle::font() const
{
    QFont f;
    f.setFamilies(families(family));
    f.setStyleHint(family == AppFontFamily::mono ? QFont::Monospace : QFont::SansSerif);
    setPixelSize(f, size);
    f.setWeight(QFont::Weight(qBound(100, weight, 900)));
    // Absolute spacing is in pixels, not a percentage; a negative value draws the letters closer
    // together.
    if (letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return f;
}

qreal AppTextStyle::lineBoxHeight() const
{
    if (lineHeight > 0) {
        // A size of 16 with a multiple of 1.5 gives a line of 24, whatever the font's metrics say.
        return size * lineHeight;
    }
    return QFontMetricsF(font()).lineSpacing();
}

AppTextStyle AppTextStyle::withColor(const QColor& c) const
{
    AppTextStyle copy = *this;
    copy.color = c;
    return copy;
}

AppTextStyle AppTextStyle::withSize(qreal s) const
{
    AppTextStyle copy = *this;
    copy.size = s;
    return copy;
}

AppTextStyle AppTextStyle::withWeight(int w) const
{
    AppTextStyle copy = *this;
    copy.weight = w;
    return copy;
}

AppTextStyle AppTextStyle::withFamily(AppFontFamily f) const
{
    AppTextStyle copy = *this;
    copy.family = f;
    return copy;
}
