// Times the blurs the painting code can use, on pictures of the shell's sizes:
//   ImageBlur         - our three-box Gaussian, both passes walking the rows;
//   columns reference - the same boxes with the vertical pass walking one column at a time (how
//                       the blur was first written; kept here to show what the row walk buys);
//   Qt qt_blurImage   - the blur behind Qt's own blur effect (exponential, not Gaussian; Qt halves
//                       the picture for large radii when asked for quality);
//   Qt QGraphicsBlurEffect - the public way to reach it: a picture item in a scene, rendered.
// Usage: bench_blur [rounds]

#include "shared/utils/image_blur.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

// Exported by Qt Widgets: the blur its QGraphicsBlurEffect and drop shadows use.
void qt_blurImage(QImage& blurImage, qreal radius, bool quality, int transposed = 0);

namespace {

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
        dst[i * stride] = ((quint64(sum[0]) * scale) >> 24) | (((quint64(sum[1]) * scale) >> 24) << 8) |
                          (((quint64(sum[2]) * scale) >> 24) << 16) | (((quint64(sum[3]) * scale) >> 24) << 24);
        const quint32 leaving = at(i - radius);
        const quint32 entering = at(i + radius + 1);
        sum[0] += (entering & 0xff) - (leaving & 0xff);
        sum[1] += ((entering >> 8) & 0xff) - ((leaving >> 8) & 0xff);
        sum[2] += ((entering >> 16) & 0xff) - ((leaving >> 16) & 0xff);
        sum[3] += (entering >> 24) - (leaving >> 24);
    }
}

// The column-walking version, for comparison only.
void columnWalkingBlur(QImage& image, qreal sigma)
{
    const int w = image.width();
    const int h = image.height();
    const auto widths = ImageBlur::boxWidths(sigma);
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

QImage sample(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qRgb(random.bounded(256), random.bounded(256), random.bounded(256));
        }
    }
    return image;
}

// The thread's own processor time, which a busy machine does not inflate as it does wall time.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double medianMs(int rounds, const QImage& source, const std::function<void(QImage&)>& blur)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QImage image = source.copy();
        const qint64 start = threadCpuNs();
        blur(image);
        times.push_back(double(threadCpuNs() - start) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << "bench_blur: median of " << rounds << " rounds, ms of the thread's processor time" << Qt::endl;
    struct Case {
        QSize size;
        qreal sigma;
        const char* what;
    };
    const Case cases[] = {
        {QSize(640, 360), 3.0, "shell backdrop at half resolution (1280x720 window)"},
        {QSize(640, 360), 1.1, "glass panels' page at half resolution (1280x720 window)"},
        {QSize(1280, 720), 6.0, "shell backdrop at full resolution (1280x720)"},
        {QSize(2560, 1440), 6.0, "shell backdrop at full resolution (2560x1440)"},
    };
    for (const Case& c : cases) {
        const QImage source = sample(c.size);
        const qreal sigma = c.sigma;
        // Qt's radius is roughly two sigma for a similar softness.
        const qreal qtRadius = 2.0 * sigma;
        const double rows = medianMs(rounds, source, [sigma](QImage& im) { ImageBlur::gaussian(im, sigma); });
        const double columns = medianMs(rounds, source, [sigma](QImage& im) { columnWalkingBlur(im, sigma); });
        const double qtQuality = medianMs(rounds, source, [qtRadius](QImage& im) { qt_blurImage(im, qtRadius, true); });
        const double qtFast = medianMs(rounds, source, [qtRadius](QImage& im) { qt_blurImage(im, qtRadius, false); });
        const double effect = medianMs(rounds, source, [qtRadius](QImage& im) {
            QGraphicsScene scene;
            auto* item = scene.addPixmap(QPixmap::fromImage(im));
            auto* blur = new QGraphicsBlurEffect();
            blur->setBlurRadius(qtRadius);
            blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
            item->setGraphicsEffect(blur);
            QPainter p(&im);
            scene.render(&p, QRectF(QPointF(0, 0), im.size()), QRectF(QPointF(0, 0), im.size()));
        });
        out << c.size.width() << "x" << c.size.height() << " sigma " << sigma << " (" << c.what << ")" << Qt::endl;
        out << "  ImageBlur (rows): " << rows << "   columns reference: " << columns
            << "   qt_blurImage quality: " << qtQuality << "   qt_blurImage fast: " << qtFast
            << "   QGraphicsBlurEffect: " << effect << Qt::endl;
    }
    return 0;
}
