#pragma once

#include "app/theme/app_theme.h"
#include "shared/log_background/background_picture.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

// The backdrop behind every screen: a diagonal gradient, a faint 40-unit grid and three soft glow
// discs. It ignores input. Nothing in it moves, so it is rendered into a picture once per size and
// the picture is reused for every repaint (the live log is drawn above it by TerminalLogOverlay).
//
// The shell lays a vertical veil and a backdrop blur over this layer; both are static as well, so
// the shell hands them to the layer (`setBackdrop`) and they are baked into the same picture. That
// picture is the program's (`BackgroundPicture`): every shell of the same size shares it.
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
    // The scene's vertical grid lines, as filling each line down the whole height would draw them.
    static void paintVerticalGridLines(QPainter& painter, const QSizeF& size, const BackgroundLogStyle& style);
    // Where a glow disc (the circle itself, without its glow) stands in a layer of `size`.
    [[nodiscard]] static QRectF orbRect(const GlowOrbStyle& orb, const QSizeF& size);
    // The whole picture (scene, veil, blur) for `size` at `devicePixelRatio`, made afresh.
    [[nodiscard]] QImage renderImage(const QSize& size, qreal devicePixelRatio) const;

    // The program's picture for the current size and pixel ratio.
    [[nodiscard]] const BackgroundPicture& picture() const;
    [[nodiscard]] BackgroundPicture::Key pictureKey(const QSize& size, qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const BackgroundLogStyle& m_style;
    QColor m_veilTop = Qt::transparent;
    QColor m_veilBottom = Qt::transparent;
    qreal m_blurSigma = 0;
};
