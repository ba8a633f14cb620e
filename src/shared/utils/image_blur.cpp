#include "shared/utils/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// One box pass over `count` pixels spaced `stride` apart, reading `src` and writing `dst`
// (the running sum of the window, edges clamped).
void boxPass(const quint32* src, quint32* dst, int count, int stride, int radius)
{
    if (radius <= 0 || count <= 1) {
        for (int i = 0; i < count; ++i) {
            dst[i * stride] = src[i * stride];
        }
        return;
    }
    const int window = 2 * radius + 1;
    const quint32 scale = (1u << 24) / quint32(window);
    const auto at = [&](int i) { return src[std::clamp(i, 0, count - 1) * stride]; };
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
        const quint32 px = at(i);
        sum[0] += px & 0xff;
        sum[1] += (px >> 8) & 0xff;
        sum[2] += (px >> 16) & 0xff;
        sum[3] += px >> 24;
    }
    for (int i = 0; i < count; ++i) {
        const quint32 out = ((quint64(sum[0]) * scale) >> 24) | (((quint64(sum[1]) * scale) >> 24) << 8) |
                            (((quint64(sum[2]) * scale) >> 24) << 16) | (((quint64(sum[3]) * scale) >> 24) << 24);
        dst[i * stride] = out;
        const quint32 leaving = at(i - radius);
        const quint32 entering = at(i + radius + 1);
        sum[0] += (entering & 0xff) - (leaving & 0xff);
        sum[1] += ((entering >> 8) & 0xff) - ((leaving >> 8) & 0xff);
        sum[2] += ((entering >> 16) & 0xff) - ((leaving >> 16) & 0xff);
        sum[3] += (entering >> 24) - (leaving >> 24);
    }
}

} // namespace

std::array<int, 3> ImageBlur::boxWidths(qreal sigma)
{
    // Widths wl and wl + 2 mixed so that the variances of the three boxes add up to sigma².
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) {
        --wl;
    }
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const qreal mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) {
        widths[size_t(i)] = i < m ? wl : wu;
    }
    return widths;
}

void ImageBlur::gaussian(QImage& image, qreal sigma)
{
    if (sigma <= 0 || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const int w = image.width();
    const int h = image.height();
    const auto widths = boxWidths(sigma);
    const qsizetype rowWords = image.bytesPerLine() / 4;
    std::vector<quint32> scratch(size_t(std::max(w, h)));
    std::vector<quint32> line(size_t(std::max(w, h)));

    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        std::copy(row, row + w, line.begin());
        for (int width : widths) {
            boxPass(line.data(), scratch.data(), w, 1, width / 2);
            line.swap(scratch);
        }
        std::copy(line.begin(), line.begin() + w, row);
    }
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            line[size_t(y)] = bits[y * rowWords + x];
        }
        for (int width : widths) {
            boxPass(line.data(), scratch.data(), h, 1, width / 2);
            line.swap(scratch);
        }
        for (int y = 0; y < h; ++y) {
            bits[y * rowWords + x] = line[size_t(y)];
        }
    }
}
