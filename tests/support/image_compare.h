#pragma once

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace testsupport {

// The largest difference of any channel (alpha included) between two images' pixels, as
// QImage::pixel gives them; INT_MAX when their sizes differ.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return INT_MAX;
    }
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

} // namespace testsupport
