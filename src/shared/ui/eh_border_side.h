#pragma once

#include <QColor>

#include <algorithm>

enum class EHBorderStyle { none, solid };

// One outline: colour, width, style, and where the stroke sits relative to the shape's edge
// (−1 inside, 0 centred, 1 outside).
struct EHBorderSide {
    static constexpr qreal strokeAlignInside = -1.0;
    static constexpr qreal strokeAlignCenter = 0.0;
    static constexpr qreal strokeAlignOutside = 1.0;

    QColor color = QColor(0, 0, 0);
    qreal width = 0;
    EHBorderStyle style = EHBorderStyle::none;
    qreal strokeAlign = strokeAlignInside;

    // The absent outline.
    [[nodiscard]] static EHBorderSide none() { return {}; }
    [[nodiscard]] static EHBorderSide solid(const QColor& color, qreal width = 1.0,
                                            qreal strokeAlign = strokeAlignInside)
    {
        return EHBorderSide{color, width, EHBorderStyle::solid, strokeAlign};
    }

    // Width × t (never negative); scaling to 0 or below leaves no outline.
    [[nodiscard]] EHBorderSide scaled(qreal t) const
    {
        EHBorderSide out = *this;
        out.width = std::max<qreal>(0.0, width * t);
        if (t <= 0) {
            out.style = EHBorderStyle::none;
        }
        return out;
    }

    [[nodiscard]] bool paints() const { return style != EHBorderStyle::none && width > 0; }

    friend bool operator==(const EHBorderSide&, const EHBorderSide&) = default;
};
