#pragma once

#include "app/theme/app_styles.h"

#include <QColor>
#include <QImage>
#include <QSize>

// The shell's backdrop (the log background's scene, the veil over it and the backdrop blur) for one
// size, pixel ratio and style, made once for the whole program: every shell of that size draws
// the same picture, so a new screen or a window brought back to an earlier size costs nothing.
//
// The picture is blurred as a whole, so it carries no detail finer than the blur: it is drawn and
// blurred at reduced resolution and scaled up once, which keeps even the first frame of a large
// window cheap.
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

    // The whole picture at `size` × `devicePixelRatio` pixels (ratio set), opaque.
    QImage full;
    // The same picture at `reducedScale` pixels per logical unit (at least as large as the size
    // scaled), for drawing scaled-down copies (the glass panels' backdrop) without scaling `full`.
    QImage reduced;
    qreal reducedScale = 1;

    // The picture for `key`, made when no shell asked for it recently (a few sizes are kept).
    [[nodiscard]] static const BackgroundPicture& get(const Key& key);
    // How many pictures were made since the start of the program.
    [[nodiscard]] static int renderCount();
    // Forgets every kept picture (also done when the application object goes).
    static void clear();

    // Renders a picture without keeping it.
    [[nodiscard]] static BackgroundPicture render(const Key& key);
};
