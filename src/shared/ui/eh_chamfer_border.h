#pragma once

#include "shared/ui/eh_border_side.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>

#include <array>
#include <optional>

class QPainter;

// The cut-corner outline of every panel: each corner is cut off by `cut` units along both edges.
// Usable for clipping (outer path), for content insets, for painting its side and for tap feedback.
class EHChamferBorder {
public:
    static constexpr qreal defaultCut = 18;

    explicit EHChamferBorder(qreal cut = defaultCut, EHBorderSide side = EHBorderSide::none());

    [[nodiscard]] qreal cut() const { return m_cut; }
    [[nodiscard]] const EHBorderSide& side() const { return m_side; }

    // The cut clamped to 0..(shortest side / 2) for `rect`.
    [[nodiscard]] static qreal effectiveCut(const QRectF& rect, qreal cut);
    // The eight corners of the chamfered rectangle, clockwise from the top edge's left end.
    [[nodiscard]] static QPolygonF chamferPolygon(const QRectF& rect, qreal cut);
    [[nodiscard]] static QPainterPath chamferPath(const QRectF& rect, qreal cut);
    // What the chamfer cuts off `rect`: a triangle at each corner. Fill them one by one: the raster
    // engine sweeps the bounding rectangle of an anti-aliased path drawn in a mode other than
    // source-over (clearing the corners of a picture), which for the four as one path is all of it.
    [[nodiscard]] static std::array<QPolygonF, 4> cornerTriangles(const QRectF& rect, qreal cut);
    // The part of `rect` a fill of its chamfer path covers whole, whatever the cut's anti-aliasing:
    // the rectangle less a `cut`-sided square at each corner.
    [[nodiscard]] static QRegion solidRegion(const QRect& rect, qreal cut);

    [[nodiscard]] QPainterPath outerPath(const QRectF& rect) const;
    // The chamfer path of `rect` shrunk by the part of the stroke that lies inside the edge.
    [[nodiscard]] QPainterPath innerPath(const QRectF& rect) const;
    // Content insets: the side's width on every edge for an inside stroke, else none.
    [[nodiscard]] QMarginsF dimensions() const;
    // Strokes the side along the chamfer path; nothing for style none or width 0.
    void paint(QPainter& painter, const QRectF& rect) const;
    // The rectangle whose chamfer path `paint` strokes.
    [[nodiscard]] QRectF strokeRect(const QRectF& rect) const;

    [[nodiscard]] EHChamferBorder scaled(qreal t) const;
    [[nodiscard]] EHChamferBorder copyWith(std::optional<EHBorderSide> side = std::nullopt) const;

    friend bool operator==(const EHChamferBorder&, const EHChamferBorder&) = default;

private:
    // How far inside the edge the stroke reaches: width × (1 − (strokeAlign + 1) / 2).
    [[nodiscard]] qreal innerShrink() const;

    qreal m_cut;
    EHBorderSide m_side;
};
