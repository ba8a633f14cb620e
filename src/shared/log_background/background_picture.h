#pragma once

#include "app/theme/app_styles.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>

class BackgroundPictureCompletions;
class QPainter;

// The shell's backdrop (the log background's scene, the veil over it and the backdrop blur) for one
// size, pixel ratio and style, made once for the whole program: every shell of that size draws
// the same picture, so a new screen or a window brought back to an earlier size costs nothing.
//
// The picture is blurred as a whole, so it carries no detail finer than the blur: it is drawn and
// blurred at reduced resolution. Scaling that up to the full picture touches tens of megabytes of
// new memory at a large size, so a picture asked for by a shell (`get`) is scaled up on a worker
// thread; until it is ready, painters draw the reduced picture scaled up the same way, which gives
// the same pixels. `completions()` says when a full picture arrives.
class BackgroundPicture {
public:
    struct Key {
        QSize size; // logical units
        qreal devicePixelRatio = 1;
        const BackgroundLogStyle* style = nullptr; // the theme's style; compared by identity
        QColor veilTop;
        QColor veilBottom;
        qreal blurSigma = 0; // logical units

        friend bool operator==(const Key&, const Key&) = default;
    };

    // The whole picture at `size` × `devicePixelRatio` pixels (ratio set), opaque. Null while it
    // is being made from `reduced`.
    QImage full;
    // The same picture at `reducedScale` pixels per logical unit (at least as large as the size
    // scaled): what `full` is scaled up from, or `full` itself when the blur is too small to draw
    // it at reduced resolution.
    QImage reduced;
    qreal reducedScale = 1;
    qreal devicePixelRatio = 1; // of `full`

    [[nodiscard]] bool isComplete() const { return !full.isNull(); }
    // Changes when the full picture arrives: what was made from this picture is out of date.
    [[nodiscard]] qint64 cacheKey() const { return isComplete() ? full.cacheKey() : reduced.cacheKey(); }
    // Paints the picture's `area` (logical units, the picture's origin at the painter's) where it
    // belongs: a plain copy of `full`, or `reduced` scaled up while `full` is not ready.
    void draw(QPainter& painter, const QRect& area) const;
    // The picture as a brush whose first pixel lies at `origin` (logical units); bilinear sampling
    // (QPainter::SmoothPixmapTransform) is needed while the picture is not complete.
    [[nodiscard]] QBrush brush(const QPointF& origin) const;
    // The full picture's `pixels`, copied, or painted from `reduced` while `full` is not ready.
    [[nodiscard]] QImage copy(const QRect& pixels) const;

    // The picture for `key`, made when no shell asked for it recently (a few sizes are kept). The
    // reference stays valid until the picture is dropped for newer ones or `clear`.
    [[nodiscard]] static const BackgroundPicture& get(const Key& key);
    // How many pictures were made since the start of the program.
    [[nodiscard]] static int renderCount();
    // Forgets every kept picture (also done when the application object goes).
    static void clear();
    // Waits until every full picture being made has arrived (tests, screenshots).
    static void waitForCompletion();
    // Emits `completed` when a kept picture's full resolution arrives.
    [[nodiscard]] static BackgroundPictureCompletions* completions();

    // Renders a complete picture without keeping it.
    [[nodiscard]] static BackgroundPicture render(const Key& key);

private:
    // The reduced picture only; `full` is left null when it is to be scaled up from `reduced`.
    [[nodiscard]] static BackgroundPicture renderReduced(const Key& key);
    [[nodiscard]] static QImage scaleUp(const QImage& reduced, qreal reducedScale, const Key& key);
};

// Emits `completed` on the UI thread when a kept picture's full resolution arrives.
class BackgroundPictureCompletions : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void completed(const BackgroundPicture::Key& key);
};
