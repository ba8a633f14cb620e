#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Draws the application's pictures by asset name ("icons/races/elf_1.png"). The pictures are
// vector drawings compiled into the resources under ":/imagery", with ".svg" in place of the
// suffix the name carries, so they are sharp at every size and pixel ratio. Each rendering is
// cached by name, size, ratio and mode; the cache is shared by the whole program (UI thread only).
class AssetPictures {
public:
    enum class Scaling {
        cover, // fills the size, cropped evenly on the long side
        fit,   // fits inside the size, centred
    };

    // The resource that holds the picture, or an empty text when there is none.
    [[nodiscard]] static QString resourcePath(const QString& assetName);
    [[nodiscard]] static bool exists(const QString& assetName) { return !resourcePath(assetName).isEmpty(); }

    // The picture at `size` logical units and `devicePixelRatio`; a null pixmap when the asset is
    // missing or cannot be drawn.
    [[nodiscard]] static QPixmap pixmap(const QString& assetName, const QSize& size, qreal devicePixelRatio,
                                        Scaling scaling = Scaling::cover);

    // How many renderings were made since start (cache misses), for tests and benchmarks.
    [[nodiscard]] static int renderCount();
};
