#pragma once

#include <QImage>

#include <array>

// Gaussian blur of an image in memory, approximated by three successive box blurs per direction
// (within a few per cent of a true Gaussian, at a cost that does not grow with the radius). Used for
// the static layers that are rendered once per size: the shell backdrop, glow discs, card shadows.
class ImageBlur {
public:
    // Blurs `image` in place with standard deviation `sigma` in pixels of the image. Edges extend
    // their outermost pixels. The image is converted to premultiplied ARGB32 when it is not in that
    // format (or RGB32, which is kept).
    static void gaussian(QImage& image, qreal sigma);

    // The three box widths (odd) whose successive application approximates a Gaussian of `sigma`.
    [[nodiscard]] static std::array<int, 3> boxWidths(qreal sigma);

    // The usual conversion of a box-shadow blur radius to a Gaussian sigma.
    [[nodiscard]] static qreal sigmaForRadius(qreal blurRadius)
    {
        return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
    }
};
