#pragma once

#include <QPainter>
#include <QPixmap>
#include <QString>

#include <utility>

// The last rendered picture of a widget's static look (fill, outline, fixed text), keyed by the
// widget's size, device pixel ratio and a state text. Filling and stroking anti-aliased shapes costs
// far more than copying a picture, and the shell repaints every widget above the log overlay on
// each new log line, so painted widgets draw their unchanging parts through one of these.
class EHPixmapCache {
public:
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
    void clear() { m_pixmap = QPixmap(); }
    [[nodiscard]] int renderCount() const { return m_renders; }

private:
    QPixmap m_pixmap;
    QString m_key;
    QSize m_size;
    qreal m_dpr = 0;
    int m_renders = 0;
};
