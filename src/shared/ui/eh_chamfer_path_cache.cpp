#include "shared/ui/eh_chamfer_path_cache.h"

#include "shared/ui/eh_chamfer_border.h"

const QPainterPath& EHChamferPathCache::path(const QRectF& rect, qreal cut)
{
    for (const Entry& e : m_entries) {
        if (e.cut == cut && e.rect == rect) {
            return e.path;
        }
    }
    // A widget asks for only a few shapes (fill, stroke, feedback), so a small ring is enough.
    Entry& slot = m_entries[m_next];
    m_next = (m_next + 1) % entryCount;
    slot.rect = rect;
    slot.cut = cut;
    slot.path = EHChamferBorder::chamferPath(rect, cut);
    ++m_builds;
    return slot.path;
}
