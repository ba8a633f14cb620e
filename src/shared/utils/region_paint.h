#pragma once

#include <QPainter>
#include <QRegion>

// Qt's raster engine draws through a clip of several rectangles span by span, several times slower
// than through a single rectangle, and a widget repainting a ragged area (what the glass panels
// over it leave of a frame of the log's cross-fade) is handed such a clip. Calls `paint(rect)` once
// for each rectangle of `region`, the painter clipped to that rectangle alone: worth it for paints
// that are a few picture copies, not for laying out text again.
template <typename Paint> void paintByRects(QPainter& painter, const QRegion& region, Paint&& paint)
{
    for (const QRect& r : region) {
        painter.save();
        painter.setClipRect(r);
        paint(r);
        painter.restore();
    }
}
