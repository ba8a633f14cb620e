#include "shared/utils/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__) || defined(_M_X64)
#define EH_BLUR_SSE2 1

// The same boxes with the four channels of a pixel side by side in 16-bit lanes. A window's sum is
// at most 255 × window, which fits 16 bits for windows up to 255, and the division by the window
// is one high-half multiplication by its rounded-up reciprocal: four pixels of four rows per step
// along the rows, sixteen channels at a time down the columns. Wider windows take the 32-bit path.
constexpr int widestFastWindow = 255;

struct FastScale {
    __m128i half;  // window / 2, added before dividing so the result rounds
    __m128i recip; // ceil(65536 / window)

    explicit FastScale(int window)
        : half(_mm_set1_epi16(short(window / 2)))
        , recip(_mm_set1_epi16(short(quint16((65536u + quint32(window) - 1) / quint32(window)))))
    {
    }

    [[nodiscard]] __m128i divide(__m128i sums) const { return _mm_mulhi_epu16(_mm_add_epi16(sums, half), recip); }
};

inline quint32 narrow(__m128i lanes)
{
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
}

// One box pass along four rows at once, the four channels of a pixel side by side: rows 0 and 1
// share one register's lanes, rows 2 and 3 another. One step divides and packs four pixels, and the
// two running sums do not wait for each other, so the processor overlaps their steps. Adding the
// entering pixel before taking the leaving one keeps every lane within 16 bits: the leaving pixel
// is part of the sum.
void horizontalPassFast4(const quint32* const src[4], quint32* const dst[4], int count, int radius)
{
    const FastScale scale(2 * radius + 1);
    const __m128i zero = _mm_setzero_si128();
    const auto pair = [zero](quint32 a, quint32 b) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))), zero);
    };
    const auto at = [&](int row, int i) { return src[row][std::clamp(i, 0, count - 1)]; };
    __m128i sum01 = zero;
    __m128i sum23 = zero;
    for (int i = -radius; i <= radius; ++i) {
        sum01 = _mm_add_epi16(sum01, pair(at(0, i), at(1, i)));
        sum23 = _mm_add_epi16(sum23, pair(at(2, i), at(3, i)));
    }
    const auto step = [&](int i, int entering, int leaving, auto&& read) {
        alignas(16) quint32 out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(scale.divide(sum01), scale.divide(sum23)));
        dst[0][i] = out[0];
        dst[1][i] = out[1];
        dst[2][i] = out[2];
        dst[3][i] = out[3];
        sum01 = _mm_sub_epi16(_mm_add_epi16(sum01, pair(read(0, entering), read(1, entering))),
                              pair(read(0, leaving), read(1, leaving)));
        sum23 = _mm_sub_epi16(_mm_add_epi16(sum23, pair(read(2, entering), read(3, entering))),
                              pair(read(2, leaving), read(3, leaving)));
    };
    const auto inside = [src](int row, int i) { return src[row][i]; };
    const int firstInside = std::min(radius, count);
    const int lastInside = count - radius - 1;
    int i = 0;
    for (; i < firstInside; ++i) {
        step(i, i + radius + 1, i - radius, at);
    }
    for (; i < lastInside; ++i) {
        step(i, i + radius + 1, i - radius, inside);
    }
    for (; i < count; ++i) {
        step(i, i + radius + 1, i - radius, at);
    }
}

// One box pass down the columns, in place. Output row y needs the original rows y − radius and
// y + radius + 1: rows at or above y are already overwritten, so each row's original is kept in a
// ring of radius + 1 rows before it is replaced. No picture-sized buffer is allocated (fresh pages
// of a large allocation cost more than the pass itself on some machines).
void verticalPassFast(QImage& image, int radius, std::vector<quint16>& sums, std::vector<uchar>& ring)
{
    const int w = image.width();
    const int h = image.height();
    const int channels = 4 * w;
    const int ringRows = radius + 1;
    const FastScale scale(2 * radius + 1);
    sums.assign(size_t(channels), 0);
    ring.resize(size_t(channels) * size_t(ringRows));
    quint16* s = sums.data();
    const __m128i zero = _mm_setzero_si128();
    for (int y = -radius; y <= radius; ++y) {
        const uchar* line = image.constScanLine(std::clamp(y, 0, h - 1));
        int i = 0;
        for (; i + 8 <= channels; i += 8) {
            const __m128i in = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + i)), zero);
            auto* at = reinterpret_cast<__m128i*>(s + i);
            _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), in));
        }
        for (; i < channels; ++i) {
            s[i] = quint16(s[i] + line[i]);
        }
    }
    const auto saved = [&](int y) { return ring.data() + size_t(y % ringRows) * size_t(channels); };
    for (int y = 0; y < h; ++y) {
        uchar* out = image.scanLine(y);
        std::memcpy(saved(y), out, size_t(channels));
        const uchar* leaving = saved(std::max(y - radius, 0));
        const int enteringRow = std::min(y + radius + 1, h - 1);
        const uchar* entering = enteringRow > y ? image.constScanLine(enteringRow) : saved(enteringRow);
        int i = 0;
        for (; i + 16 <= channels; i += 16) {
            auto* at0 = reinterpret_cast<__m128i*>(s + i);
            auto* at1 = reinterpret_cast<__m128i*>(s + i + 8);
            const __m128i s0 = _mm_loadu_si128(at0);
            const __m128i s1 = _mm_loadu_si128(at1);
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
            const __m128i gone = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(scale.divide(s0), scale.divide(s1)));
            _mm_storeu_si128(
                at0, _mm_sub_epi16(_mm_add_epi16(s0, _mm_unpacklo_epi8(in, zero)), _mm_unpacklo_epi8(gone, zero)));
            _mm_storeu_si128(
                at1, _mm_sub_epi16(_mm_add_epi16(s1, _mm_unpackhi_epi8(in, zero)), _mm_unpackhi_epi8(gone, zero)));
        }
        for (; i < channels; i += 4) {
            quint64 lanes = 0;
            std::memcpy(&lanes, s + i, sizeof lanes);
            const quint32 px = narrow(scale.divide(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes))));
            const uchar in[4] = {entering[i], entering[i + 1], entering[i + 2], entering[i + 3]};
            std::memcpy(out + i, &px, sizeof px);
            for (int c = 0; c < 4; ++c) {
                s[i + c] = quint16(s[i + c] + in[c] - leaving[i + c]);
            }
        }
    }
}
#endif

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

#ifdef EH_BLUR_SSE2
    const bool fast = *std::max_element(widths.begin(), widths.end()) <= widestFastWindow;
#else
    constexpr bool fast = false;
#endif
    std::vector<quint32> scratch(static_cast<size_t>(w));
    std::vector<quint32> line(static_cast<size_t>(w));
    int y = 0;
#ifdef EH_BLUR_SSE2
    if (fast) {
        // Rows go four at a time; a last group of fewer repeats its last row in the spare lanes.
        std::vector<quint32> lines(static_cast<size_t>(w) * 8);
        for (; y < h; y += 4) {
            const int rows = std::min(4, h - y);
            quint32* from[4];
            quint32* to[4];
            for (int r = 0; r < 4; ++r) {
                from[r] = lines.data() + size_t(r) * size_t(w);
                to[r] = lines.data() + size_t(r + 4) * size_t(w);
                const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y + std::min(r, rows - 1)));
                std::copy(row, row + w, from[r]);
            }
            for (int width : widths) {
                if (width > 1) {
                    horizontalPassFast4(from, to, w, width / 2);
                    std::swap(from, to);
                }
            }
            for (int r = 0; r < rows; ++r) {
                std::copy(from[r], from[r] + w, reinterpret_cast<quint32*>(image.scanLine(y + r)));
            }
        }
    }
#endif
    for (; y < h; ++y) {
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
#ifdef EH_BLUR_SSE2
    if (fast) {
        std::vector<quint16> sums16;
        std::vector<uchar> ring;
        for (int width : widths) {
            if (width > 1) {
                verticalPassFast(image, width / 2, sums16, ring);
            }
        }
        return;
    }
#endif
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
