#include "shared/utils/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// 24-bit fixed-point reciprocal of a box window: a sum of at most 255 × window values times this,
// plus the half that rounds it, stays within 32 bits, so the inner loops need no wider arithmetic.
// Rounding (rather than truncating) keeps a flat area flat: 255 stays 255 through every pass.
quint32 reciprocal(int window)
{
    return ((1u << 24) + quint32(window) - 1) / quint32(window);
}

constexpr quint32 half = 1u << 23;

quint32 channel(quint32 sum, quint32 scale)
{
    return std::min<quint32>(255, quint32((quint64(sum) * scale + half) >> 24));
}

quint32 pack(const quint32* sum, quint32 scale)
{
    return channel(sum[0], scale) | (channel(sum[1], scale) << 8) | (channel(sum[2], scale) << 16) |
           (channel(sum[3], scale) << 24);
}

// One box pass along a row of `count` pixels (the running sum of the window, edges clamped).
void horizontalPass(const quint32* src, quint32* dst, int count, int radius)
{
    const quint32 scale = reciprocal(2 * radius + 1);
    const auto at = [&](int i) { return src[std::clamp(i, 0, count - 1)]; };
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
        const quint32 px = at(i);
        sum[0] += px & 0xff;
        sum[1] += (px >> 8) & 0xff;
        sum[2] += (px >> 16) & 0xff;
        sum[3] += px >> 24;
    }
    for (int i = 0; i < count; ++i) {
        dst[i] = pack(sum, scale);
        const quint32 leaving = at(i - radius);
        const quint32 entering = at(i + radius + 1);
        sum[0] += (entering & 0xff) - (leaving & 0xff);
        sum[1] += ((entering >> 8) & 0xff) - ((leaving >> 8) & 0xff);
        sum[2] += ((entering >> 16) & 0xff) - ((leaving >> 16) & 0xff);
        sum[3] += (entering >> 24) - (leaving >> 24);
    }
}

// One box pass down the columns that walks the image row by row: a running sum per column and
// channel is updated with the row entering the window and the row leaving it. Reading whole rows
// keeps every access sequential, where walking one column at a time touches a new cache line for
// every pixel.
void verticalPass(const QImage& src, QImage& dst, int radius, std::vector<quint32>& sums)
{
    const int w = src.width();
    const int h = src.height();
    const quint32 scale = reciprocal(2 * radius + 1);
    const auto row = [&](int y) {
        return reinterpret_cast<const quint32*>(src.constScanLine(std::clamp(y, 0, h - 1)));
    };
    sums.assign(size_t(w) * 4, 0);
    quint32* s = sums.data();
    for (int y = -radius; y <= radius; ++y) {
        const quint32* line = row(y);
        for (int x = 0; x < w; ++x) {
            const quint32 px = line[x];
            s[4 * x] += px & 0xff;
            s[4 * x + 1] += (px >> 8) & 0xff;
            s[4 * x + 2] += (px >> 16) & 0xff;
            s[4 * x + 3] += px >> 24;
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<quint32*>(dst.scanLine(y));
        const quint32* leaving = row(y - radius);
        const quint32* entering = row(y + radius + 1);
        for (int x = 0; x < w; ++x) {
            quint32* sx = s + 4 * x;
            out[x] = pack(sx, scale);
            const quint32 in = entering[x];
            const quint32 gone = leaving[x];
            sx[0] += (in & 0xff) - (gone & 0xff);
            sx[1] += ((in >> 8) & 0xff) - ((gone >> 8) & 0xff);
            sx[2] += ((in >> 16) & 0xff) - ((gone >> 16) & 0xff);
            sx[3] += (in >> 24) - (gone >> 24);
        }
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

    std::vector<quint32> scratch(static_cast<size_t>(w));
    std::vector<quint32> line(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        std::copy(row, row + w, line.begin());
        for (int width : widths) {
            if (width > 1) {
                horizontalPass(line.data(), scratch.data(), w, width / 2);
                line.swap(scratch);
            }
        }
        std::copy(line.begin(), line.end(), row);
    }

    if (h <= 1) {
        return;
    }
    QImage other(image.size(), image.format());
    std::vector<quint32> sums;
    QImage* from = &image;
    QImage* to = &other;
    for (int width : widths) {
        if (width > 1) {
            verticalPass(*from, *to, width / 2, sums);
            std::swap(from, to);
        }
    }
    if (from != &image) {
        const qreal dpr = image.devicePixelRatio();
        image = std::move(other);
        image.setDevicePixelRatio(dpr);
    }
}
