/*
 * Works out the geometry of a rectangle with cut corners and strokes its outline. The static
 * functions are pure geometry on a rectangle and a cut; the members apply them with the stored
 * cut, after shrinking the rectangle according to the side's width and alignment. Polygon, path
 * and corner triangles share one clamped cut, so they fit together exactly.
 */
#include "shared/ui/eh_chamfer_border.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

EHChamferBorder::EHChamferBorder(qreal cut, EHBorderSide side)
    : m_cut(cut)
    , m_side(side)
{
}

qreal EHChamferBorder::effectiveCut(const QRectF& rect, qreal cut)
{
    // A rectangle of negative size counts as 0, which keeps the upper bound of the clamp from
    // falling below the lower one. For 100 by 20 and a cut of 18 the result is 10, and the short
    // sides become points.
    const qreal shortest = std::max<qreal>(0.0, std::min(rect.width(), rect.height()));
    return std::clamp<qreal>(cut, 0.0, shortest / 2.0);
}

QPolygonF EHChamferBorder::chamferPolygon(const QRectF& rect, qreal cut)
{
    const qreal c = effectiveCut(rect, cut);
    const qreal l = rect.left();
    const qreal t = rect.top();
    const qreal r = rect.right();
    const qreal b = rect.bottom();
    return QPolygonF{{
        QPointF(l + c, t),
        QPointF(r - c, t),
        QPointF(r, t + c),
        QPointF(r, b - c),
        QPointF(r - c, b),
        QPointF(l + c, b),
        QPointF(l, b - c),
        QPointF(l, t + c),
    }};
}

QPainterPath EHChamferBorder::chamferPath(const QRectF& rect, qreal cut)
{
    const QPolygonF points = chamferPolygon(rect, cut);
    QPainterPath path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        path.lineTo(points.at(i));
    }
    path.closeSubpath();
    return path;
}

std::array<QPolygonF, 4> EHChamferBorder::cornerTriangles(const QRectF& rect, qreal cut)
{
    const qreal c = effectiveCut(rect, cut);
    const qreal l = rect.left();
    const qreal t = rect.top();
    const qreal r = rect.right();
    const qreal b = rect.bottom();
    return {QPolygonF({{l, t}, {l + c, t}, {l, t + c}}), QPolygonF({{r, t}, {r - c, t}, {r, t + c}}),
            QPolygonF({{r, b}, {r - c, b}, {r, b - c}}), QPolygonF({{l, b}, {l + c, b}, {l, b - c}})};
}

QRegion EHChamferBorder::solidRegion(const QRect& rect, qreal cut)
{
    // Rounded up, so a cut of 12.5 leaves out 13 pixels and no partly covered pixel gets in. The
    // cut is not clamped here: a large one makes a strip empty, so the region can only become
    // smaller.
    const int c = int(std::ceil(cut));
    return QRegion(rect.adjusted(c, 0, -c, 0)) | QRegion(rect.adjusted(0, c, 0, -c));
}

qreal EHChamferBorder::innerShrink() const
{
    // For width 2, strokeAlign -1 gives 2, 0 gives 1 and 1 gives 0.
    return m_side.width * (1.0 - (m_side.strokeAlign + 1.0) / 2.0);
}

QPainterPath EHChamferBorder::outerPath(const QRectF& rect) const
{
    return chamferPath(rect, m_cut);
}

QPainterPath EHChamferBorder::innerPath(const QRectF& rect) const
{
    const qreal s = innerShrink();
    return chamferPath(rect.adjusted(s, s, -s, -s), m_cut);
}

QMarginsF EHChamferBorder::dimensions() const
{
    if (m_side.strokeAlign == EHBorderSide::strokeAlignInside) {
        return QMarginsF(m_side.width, m_side.width, m_side.width, m_side.width);
    }
    return QMarginsF();
}

QRectF EHChamferBorder::strokeRect(const QRectF& rect) const
{
    const qreal half = innerShrink() / 2.0;
    return rect.adjusted(half, half, -half, -half);
}

void EHChamferBorder::paint(QPainter& painter, const QRectF& rect) const
{
    if (!m_side.paints()) {
        return;
    }
    QPen pen(m_side.color, m_side.width);
    // Mitred joins keep the eight corners sharp.
    pen.setJoinStyle(Qt::MiterJoin);
    // Save and restore leave the caller's pen, brush and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chamferPath(strokeRect(rect), m_cut));
    painter.restore();
}

EHChamferBorder EHChamferBorder::scaled(qreal t) const
{
    return EHChamferBorder(m_cut * t, m_side.scaled(t));
}

// Without an argument the present side stays; to remove it, pass EHBorderSide::none().
EHChamferBorder EHChamferBorder::copyWith(std::optional<EHBorderSide> side) const
{
    return EHChamferBorder(m_cut, side.value_or(m_side));
}
