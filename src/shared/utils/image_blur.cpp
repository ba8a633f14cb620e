#include "shared/utils/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// 16-bit fixed-point reciprocal of a box window, rounded: a sum of at most 255 × window values
// times this, plus the half that rounds it, stays far within 32 bits, so the inner loops need no
// wider arithmetic and vectorise. Rounding (rather than truncating) keeps a flat area flat.
quint32 reciprocal(int window)
{
    return (65536u + quint32(window) / 2) / quint32(window);
}

constexpr quint32 half = 1u << 15;

inline quint32 channel(quint32 sum, quint32 scale)
{
    const quint32 v = (sum * scale + half) >> 16;
    return v > 255 ? 255 : v;
}

// One box pass along a row of `count` pixels (the running sum of the window, edges clamped).
void horizontalPass(const quint32* src, quint32* dst, int count, int radius)
{
    const quint32 scale = reciprocal(2 * radius + 1);
    const auto at = [&](int i) { return src[std::clamp(i, 0, count - 1)]; };
    quint32 s0 = 0;
    quint32 s1 = 0;
    quint32 s2 = 0;
    quint32 s3 = 0;
    for (int i = -radius; i <= radius; ++i) {
        const quint32 px = at(i);
        s0 += px & 0xff;
        s1 += (px >> 8) & 0xff;
        s2 += (px >> 16) & 0xff;
        s3 += px >> 24;
    }
    for (int i = 0; i < count; ++i) {
        dst[i] =
            channel(s0, scale) | (channel(s1, scale) << 8) | (channel(s2, scale) << 16) | (channel(s3, scale) << 24);
        const quint32 leaving = at(i - radius);
        const quint32 entering = at(i + radius + 1);
        s0 += (entering & 0xff) - (leaving & 0xff);
        s1 += ((entering >> 8) & 0xff) - ((leaving >> 8) & 0xff);
        s2 += ((entering >> 16) & 0xff) - ((leaving >> 16) & 0xff);
        s3 += (entering >> 24) - (leaving >> 24);
    }
}

// Running sums of one channel down every column, one array per channel so that the row loops
// below run over plain arrays the compiler can vectorise.
struct ColumnSums {
    std::vector<quint32> c[4];

    void reset(int width)
    {
        for (auto& v : c) {
            v.assign(size_t(width), 0);
        }
    }
};

void addRow(ColumnSums& sums, const quint32* __restrict line, int w)
{
    quint32* __restrict s0 = sums.c[0].data();
    quint32* __restrict s1 = sums.c[1].data();
    quint32* __restrict s2 = sums.c[2].data();
    quint32* __restrict s3 = sums.c[3].data();
    for (int x = 0; x < w; ++x) {
        const quint32 px = line[x];
        s0[x] += px & 0xff;
        s1[x] += (px >> 8) & 0xff;
        s2[x] += (px >> 16) & 0xff;
        s3[x] += px >> 24;
    }
}

// One box pass down the columns that walks the image row by row: the running sum of every column
// is updated with the row entering the window and the row leaving it. Whole rows are read and
// written in order, where walking one column at a time reads a new cache line for every pixel.
void verticalPass(const QImage& src, QImage& dst, int radius, ColumnSums& sums)
{
    const int w = src.width();
    const int h = src.height();
    const quint32 scale = reciprocal(2 * radius + 1);
    const auto row = [&](int y) {
        return reinterpret_cast<const quint32*>(src.constScanLine(std::clamp(y, 0, h - 1)));
    };
    sums.reset(w);
    for (int y = -radius; y <= radius; ++y) {
        addRow(sums, row(y), w);
    }
    quint32* __restrict s0 = sums.c[0].data();
    quint32* __restrict s1 = sums.c[1].data();
    quint32* __restrict s2 = sums.c[2].data();
    quint32* __restrict s3 = sums.c[3].data();
    for (int y = 0; y < h; ++y) {
        auto* __restrict out = reinterpret_cast<quint32*>(dst.scanLine(y));
        const quint32* __restrict leaving = row(y - radius);
        const quint32* __restrict entering = row(y + radius + 1);
        for (int x = 0; x < w; ++x) {
            out[x] = channel(s0[x], scale) | (channel(s1[x], scale) << 8) | (channel(s2[x], scale) << 16) |
                     (channel(s3[x], scale) << 24);
            const quint32 in = entering[x];
            const quint32 gone = leaving[x];
            s0[x] += (in & 0xff) - (gone & 0xff);
            s1[x] += ((in >> 8) & 0xff) - ((gone >> 8) & 0xff);
            s2[x] += ((in >> 16) & 0xff) - ((gone >> 16) & 0xff);
            s3[x] += (in >> 24) - (gone >> 24);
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
    ColumnSums sums;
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
