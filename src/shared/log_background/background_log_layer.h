#pragma once

#include "app/theme/app_theme.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

// The backdrop behind every screen: a diagonal gradient, a faint 40-unit grid and three soft glow
// discs. It ignores input. Nothing in it moves, so it is rendered into a picture once per size and
// the picture is reused for every repaint (the live log is drawn above it by TerminalLogOverlay).
//
// The shell lays a vertical veil and a backdrop blur over this layer; both are static as well, so
// the shell hands them to the layer (`setBackdrop`) and they are baked into the same picture.
class BackgroundLogLayer : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundLogLayer(QWidget* parent = nullptr,
                                const BackgroundLogStyle& style = AppTheme::dark().shell.background);

    // A gradient from `veilTop` to `veilBottom` over the scene, then a Gaussian blur of `blurSigma`
    // units over both (0 for none).
    void setBackdrop(const QColor& veilTop, const QColor& veilBottom, qreal blurSigma);

    // The scene without veil or blur, in logical units.
    static void paintScene(QPainter& painter, const QSizeF& size, const BackgroundLogStyle& style);
    // Where a glow disc (the circle itself, without its glow) stands in a layer of `size`.
    [[nodiscard]] static QRectF orbRect(const GlowOrbStyle& orb, const QSizeF& size);
    // The whole picture (scene, veil, blur) for `size` at `devicePixelRatio`.
    [[nodiscard]] QImage renderImage(const QSize& size, qreal devicePixelRatio) const;

    // The picture for the current size, rendered first when the size changed.
    [[nodiscard]] const QPixmap& scenePixmap();

    // How many times the picture was rendered (once per size; repaints reuse it).
    [[nodiscard]] int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const BackgroundLogStyle& m_style;
    QColor m_veilTop = Qt::transparent;
    QColor m_veilBottom = Qt::transparent;
    qreal m_blurSigma = 0;
    QPixmap m_cache;
    int m_renders = 0;
};
