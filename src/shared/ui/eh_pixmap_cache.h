#pragma once

#include <QPainter>
#include <QPixmap>
#include <QString>

#include <utility>

// The memory `picture` takes.
inline qint64 pixmapBytes(const QPixmap& picture)
{
    return qint64(picture.width()) * picture.height() * picture.depth() / 8;
}

// The last rendered picture of a widget's static look (fill, outline, fixed text), keyed by the
// widget's size, device pixel ratio and a state text. Filling and stroking anti-aliased shapes costs
// far more than copying a picture, and the shell repaints every widget above the log overlay on
// each new log line, so painted widgets draw their unchanging parts through one of these.
class EHPixmapCache {
public:
    // Paints the look for `key` at `size` with its top-left at the painter's origin. A look's first
    // paint goes straight to `painter`; the picture is made at its second paint in a row and copied
    // from then on. A live resize paints each size once, and new memory for a picture costs more
    // than the painting it would save there.
    template <typename Paint>
    void paint(QPainter& painter, const QString& key, const QSize& size, qreal devicePixelRatio, Paint&& paint)
    {
        const bool again = key == m_seenKey && size == m_seenSize && devicePixelRatio == m_seenDpr;
        if (!again && !holds(key, size, devicePixelRatio)) {
            m_seenKey = key;
            m_seenSize = size;
            m_seenDpr = devicePixelRatio;
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            std::forward<Paint>(paint)(painter);
            painter.restore();
            return;
        }
        painter.drawPixmap(0, 0, get(key, size, devicePixelRatio, std::forward<Paint>(paint)));
    }

    // The picture for `key` at `size`; rendered by `paint(QPainter&)` in logical units when the key,
    // size or ratio differ from the last one.
    template <typename Paint>
    const QPixmap& get(const QString& key, const QSize& size, qreal devicePixelRatio, Paint&& paint)
    {
        if (m_pixmap.isNull() || key != m_key || size != m_size || devicePixelRatio != m_dpr) {
            QPixmap pixmap(size * devicePixelRatio);
            pixmap.setDevicePixelRatio(devicePixelRatio);
            pixmap.fill(Qt::transparent);
            {
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                std::forward<Paint>(paint)(painter);
            }
            m_pixmap = std::move(pixmap);
            m_key = key;
            m_size = size;
            m_dpr = devicePixelRatio;
            ++m_renders;
        }
        return m_pixmap;
    }

    // Whether `get` would return the kept picture without painting.
    [[nodiscard]] bool holds(const QString& key, const QSize& size, qreal devicePixelRatio) const
    {
        return !m_pixmap.isNull() && key == m_key && size == m_size && devicePixelRatio == m_dpr;
    }
    // Forgets the picture and the look painted last: the next paint goes straight.
    void clear()
    {
        m_pixmap = QPixmap();
        m_seenSize = QSize();
    }
    [[nodiscard]] int renderCount() const { return m_renders; }
    [[nodiscard]] qint64 heldBytes() const { return pixmapBytes(m_pixmap); }

private:
    QPixmap m_pixmap;
    QString m_key;
    QSize m_size;
    qreal m_dpr = 0;
    int m_renders = 0;
    // The look last painted straight.
    QString m_seenKey;
    QSize m_seenSize;
    qreal m_seenDpr = 0;
};
