#include "shared/utils/image_blur.h"
#include "support/image_compare.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QImage transposed(const QImage& image)
{
    QImage out(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            out.setPixel(y, x, image.pixel(x, y));
        }
    }
    return out;
}

// A white dot of `size` on black, so that the blurred values are large enough to weigh precisely.
QImage dot(int width, int height, QPoint centre)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(centre, qRgb(255, 255, 255));
    return image;
}

// The three boxes of `sigma` computed the slow way, in floating point: each pass averages the
// window around every pixel with the edge pixels repeated, rows first, then columns.
QImage exactBoxes(const QImage& image, qreal sigma)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<double> values(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            double* v = &values[(size_t(y) * size_t(w) + size_t(x)) * 4];
            v[0] = qRed(p);
            v[1] = qGreen(p);
            v[2] = qBlue(p);
            v[3] = qAlpha(p);
        }
    }
    const auto pass = [&](int window, bool alongRows) {
        const int radius = window / 2;
        std::vector<double> out(values.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (int k = -radius; k <= radius; ++k) {
                        const int sx = alongRows ? std::clamp(x + k, 0, w - 1) : x;
                        const int sy = alongRows ? y : std::clamp(y + k, 0, h - 1);
                        sum += values[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + size_t(c)];
                    }
                    out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = sum / window;
                }
            }
        }
        values.swap(out);
    };
    const auto widths = ImageBlur::boxWidths(sigma);
    for (const bool alongRows : {true, false}) {
        for (int width : widths) {
            if (width > 1) {
                pass(width, alongRows);
            }
        }
    }
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double* v = &values[(size_t(y) * size_t(w) + size_t(x)) * 4];
            result.setPixel(
                x, y,
                qRgba(int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])), int(std::lround(v[3]))));
        }
    }
    return result;
}

} // namespace

class ImageBlurTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The vertical pass must do exactly what the horizontal pass does, turned: blurring a turned
    // image gives the turned blur (up to the rounding of the order of the passes).
    void bothDirectionsBlurAlike_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("sigma");
        QTest::addRow("wide, small sigma") << QSize(97, 31) << 1.1;
        QTest::addRow("tall, sigma 6") << QSize(23, 150) << 6.0;
        QTest::addRow("sigma wider than the image") << QSize(12, 9) << 20.0;
        QTest::addRow("one row") << QSize(40, 1) << 3.0;
    }

    void bothDirectionsBlurAlike()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, sigma);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int a = random.bounded(256);
                image.setPixel(x, y, qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a));
            }
        }
        QImage blurred = image;
        ImageBlur::gaussian(blurred, sigma);
        QImage turned = transposed(image);
        ImageBlur::gaussian(turned, sigma);
        QCOMPARE(blurred.size(), size);
        QVERIFY2(testsupport::largestDifference(transposed(turned), blurred) <= 2,
                 qPrintable(QString::number(testsupport::largestDifference(transposed(turned), blurred))));
        // Premultiplied colour never exceeds its alpha.
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = blurred.pixel(x, y);
                QVERIFY(qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p));
            }
        }
    }

    // A dot spreads like a Gaussian of the given sigma: its spread (variance) along each axis is
    // sigma², and nothing of it is lost or gained.
    void dotSpreadsBySigma_data()
    {
        QTest::addColumn<qreal>("sigma");
        QTest::addRow("1.1") << 1.1;
        QTest::addRow("3") << 3.0;
        QTest::addRow("6") << 6.0;
    }

    void dotSpreadsBySigma()
    {
        QFETCH(qreal, sigma);
        QImage image = dot(121, 121, QPoint(60, 60));
        // Spread the dot's weight over a block first so the sums are not lost to 8-bit rounding.
        for (int y = 55; y <= 65; ++y) {
            for (int x = 55; x <= 65; ++x) {
                image.setPixel(x, y, qRgb(255, 255, 255));
            }
        }
        const double blockVariance = (11.0 * 11.0 - 1.0) / 12.0;
        ImageBlur::gaussian(image, sigma);
        double total = 0;
        double vx = 0;
        double vy = 0;
        for (int y = 0; y < 121; ++y) {
            for (int x = 0; x < 121; ++x) {
                const double v = qRed(image.pixel(x, y));
                total += v;
                vx += v * (x - 60) * (x - 60);
                vy += v * (y - 60) * (y - 60);
            }
        }
        QVERIFY2(std::abs(total - 121.0 * 255.0) < 121.0 * 255.0 * 0.02, qPrintable(QString::number(total)));
        const double spreadX = vx / total - blockVariance;
        const double spreadY = vy / total - blockVariance;
        QVERIFY2(std::abs(spreadX - sigma * sigma) < 0.2 * sigma * sigma + 0.3, qPrintable(QString::number(spreadX)));
        QVERIFY2(std::abs(spreadY - spreadX) < 0.05 * spreadX + 0.1, qPrintable(QString::number(spreadY)));
    }

    // Whatever way the passes are computed (small windows take a faster path than wide ones),
    // the result is the three boxes' average, up to the rounding of each pass.
    void matchesExactBoxes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("sigma");
        QTest::addRow("small sigma, odd width") << QSize(53, 29) << 1.1;
        QTest::addRow("sigma 6") << QSize(40, 37) << 6.0;
        QTest::addRow("fewer rows than a group of four") << QSize(23, 3) << 1.5;
        QTest::addRow("window wider than the image") << QSize(17, 11) << 30.0;
        QTest::addRow("window wider than 255") << QSize(9, 300) << 140.0;
    }

    void matchesExactBoxes()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, sigma);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QRandomGenerator random(11);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int a = random.bounded(256);
                image.setPixel(x, y, qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a));
            }
        }
        const QImage expected = exactBoxes(image, sigma);
        ImageBlur::gaussian(image, sigma);
        QVERIFY2(testsupport::largestDifference(image, expected) <= 3,
                 qPrintable(QString::number(testsupport::largestDifference(image, expected))));
    }

    void flatAreasStayFlat()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(qRgb(255, 128, 3));
        ImageBlur::gaussian(image, 4.0);
        QCOMPARE(image.pixel(0, 0), qRgb(255, 128, 3));
        QCOMPARE(image.pixel(33, 20), qRgb(255, 128, 3));
        QCOMPARE(image.pixel(63, 47), qRgb(255, 128, 3));
    }

    void keepsDevicePixelRatioAndFormat()
    {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.setDevicePixelRatio(2.0);
        ImageBlur::gaussian(image, 2.0);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.format(), QImage::Format_RGB32);
    }
};

QTEST_MAIN(ImageBlurTest)
#include "image_blur_test.moc"
