#pragma once

#include <QPainterPath>
#include <QRectF>

// Keeps the chamfer paths a widget paints with, rebuilt only when its size (or cut) changes.
// Each widget owns one; the paths are in the widget's own coordinates.
class EHChamferPathCache {
public:
    // The chamfer path of `rect` with `cut`; `rect` is usually the widget's rectangle, possibly
    // deflated for a stroke.
    [[nodiscard]] const QPainterPath& path(const QRectF& rect, qreal cut);

    // How many times a path had to be built (tests check that repaints reuse them).
    [[nodiscard]] int buildCount() const { return m_builds; }

private:
    struct Entry {
        QRectF rect;
        qreal cut = -1;
        QPainterPath path;
    };
    static constexpr int entryCount = 4;
    Entry m_entries[entryCount];
    int m_next = 0;
    int m_builds = 0;
};
