/*
 * Checks a border with cut corners on three levels: corner geometry as exact points, border
 * metrics as rectangles and margins, and painted output as pixels read back from a transparent
 * image. Table-driven tests get their rows from the slot with the same name plus _data, which Qt
 * Test runs first. The painting tests share two helpers, one that renders a border into an image
 * and one that counts the pixels it touched. The last test checks that the path cache builds an
 * outline once per size.
 */
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_chamfer_path_cache.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// Lets a border side be stored in a test data column and fetched again. It has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(EHBorderSide)

namespace {

// Counts any alpha above zero, so a faint antialiased edge pixel counts as much as a solid one and
// a result of 0 means the image was left untouched.
int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++count;
            }
        }
    }
    return count;
}

QImage paintBorder(const EHChamferBorder& border, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill the alpha checks would read
    // garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    border.paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

class ChamferBorderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chamferPolygon_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("cut");
        QTest::addColumn<QPolygonF>("expected");
        // Corners run clockwise from the left end of the top edge: 0 + 18 = 18 and 100 - 18 = 82
        // on top, then 18 and 60 - 18 = 42 down the right side.
        QTest::addRow("default cut")
            << QRectF(0, 0, 100, 60) << 18.0
            << QPolygonF{{{18, 0}, {82, 0}, {100, 18}, {100, 42}, {82, 60}, {18, 60}, {0, 42}, {0, 18}}};
        // The cut is limited to half the shorter side, here min(18, 20 / 2) = 10. Neighbouring
        // corners then coincide, but the polygon still lists all eight points.
        QTest::addRow("cut 18 on 20x20 cuts 10")
            << QRectF(0, 0, 20, 20) << 18.0
            << QPolygonF{{{10, 0}, {10, 0}, {20, 10}, {20, 10}, {10, 20}, {10, 20}, {0, 10}, {0, 10}}};
        QTest::addRow("zero cut is the rectangle")
            << QRectF(5, 5, 30, 10) << 0.0
            << QPolygonF{{{5, 5}, {35, 5}, {35, 5}, {35, 15}, {35, 15}, {5, 15}, {5, 15}, {5, 5}}};
        // 45 is limited to 60 / 2 = 30, so the left and right sides shrink to a point while the
        // top still runs from 30 to 70.
        QTest::addRow("large cut meets on short sides")
            << QRectF(0, 0, 100, 60) << 45.0
            << QPolygonF{{{30, 0}, {70, 0}, {100, 30}, {100, 30}, {70, 60}, {30, 60}, {0, 30}, {0, 30}}};
        QTest::addRow("negative cut clamps to 0")
            << QRectF(0, 0, 10, 10) << -4.0
            << QPolygonF{{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 10}, {0, 0}}};
        QTest::addRow("offset rectangle")
            << QRectF(10, 20, 40, 40) << 8.0
            << QPolygonF{{{18, 20}, {42, 20}, {50, 28}, {50, 52}, {42, 60}, {18, 60}, {10, 52}, {10, 28}}};
    }

    void chamferPolygon()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, cut);
        QFETCH(QPolygonF, expected);
        // The order and the repeated points are part of the expectation, not just the shape.
        QCOMPARE(EHChamferBorder::chamferPolygon(rect, cut), expected);
        // The path runs through the same corners (repeated corners of small rectangles collapse).
        const QPainterPath path = EHChamferBorder::chamferPath(rect, cut);
        QCOMPARE(path.boundingRect(), rect);
        for (int i = 0; i < path.elementCount(); ++i) {
            QVERIFY(expected.contains(QPointF(path.elementAt(i))));
        }
        QVERIFY(path.contains(rect.center()));
    }

    void innerPathAndDimensions_data()
    {
        QTest::addColumn<qreal>("strokeAlign");
        QTest::addColumn<qreal>("shrink");
        QTest::addColumn<qreal>("dimension");
        QTest::addRow("inside") << EHBorderSide::strokeAlignInside << 4.0 << 4.0;
        // A centred stroke of width 4 moves the inner path in by 2, yet reports no dimensions;
        // only the inside stroke reserves its width.
        QTest::addRow("centre") << EHBorderSide::strokeAlignCenter << 2.0 << 0.0;
        QTest::addRow("outside") << EHBorderSide::strokeAlignOutside << 0.0 << 0.0;
    }

    void innerPathAndDimensions()
    {
        QFETCH(qreal, strokeAlign);
        QFETCH(qreal, shrink);
        QFETCH(qreal, dimension);
        const EHChamferBorder border(10, EHBorderSide::solid(Qt::white, 4, strokeAlign));
        const QRectF rect(0, 0, 100, 80);
        QCOMPARE(border.outerPath(rect).boundingRect(), rect);
        QCOMPARE(border.innerPath(rect).boundingRect(), rect.adjusted(shrink, shrink, -shrink, -shrink));
        QCOMPARE(border.dimensions(), QMarginsF(dimension, dimension, dimension, dimension));
        // The stroke follows the rectangle shrunk by half of the inner shrink.
        QCOMPARE(border.strokeRect(rect), rect.adjusted(shrink / 2, shrink / 2, -shrink / 2, -shrink / 2));
    }

    void paintsNothingWithoutVisibleSide_data()
    {
        QTest::addColumn<EHBorderSide>("side");
        QTest::addRow("width 0") << EHBorderSide{QColor(Qt::white), 0, EHBorderStyle::solid, -1};
        QTest::addRow("style none") << EHBorderSide{QColor(Qt::white), 3, EHBorderStyle::none, -1};
        QTest::addRow("default side") << EHBorderSide::none();
    }

    void paintsNothingWithoutVisibleSide()
    {
        QFETCH(EHBorderSide, side);
        QCOMPARE(paintedPixels(paintBorder(EHChamferBorder(18, side), QSize(60, 40))), 0);
    }

    void paintsInsideStrokeAlongTheCutOutline()
    {
        const EHChamferBorder border(10, EHBorderSide::solid(QColor(255, 0, 0), 2));
        const QImage image = paintBorder(border, QSize(60, 40));
        QVERIFY(paintedPixels(image) > 0);
        // On the straight top edge, fully inside the widget.
        QCOMPARE(qRed(image.pixel(30, 0)), 255);
        // Pixels of this format come back premultiplied, so a red of 255 also proves full
        // coverage. The width 2 stroke fills rows 0 and 1, and row 3 is already clear.
        QCOMPARE(qRed(image.pixel(30, 1)), 255);
        QCOMPARE(qAlpha(image.pixel(30, 3)), 0);
        // The corner square beyond the cut stays empty; the interior too.
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(image.pixel(58, 38)), 0);
        QCOMPARE(qAlpha(image.pixel(30, 20)), 0);
    }

    void scaleAndCopy()
    {
        const EHChamferBorder border(18, EHBorderSide::solid(Qt::white, 2));
        const EHChamferBorder doubled = border.scaled(2);
        QCOMPARE(doubled.cut(), 36.0);
        QCOMPARE(doubled.side().width, 4.0);
        QCOMPARE(doubled.side().style, EHBorderStyle::solid);

        // Scaling to nothing also switches the style to none, rather than leaving a solid side of
        // width 0.
        const EHChamferBorder gone = border.scaled(0);
        QCOMPARE(gone.cut(), 0.0);
        QCOMPARE(gone.side().width, 0.0);
        QCOMPARE(gone.side().style, EHBorderStyle::none);

        const EHBorderSide red = EHBorderSide::solid(Qt::red, 1);
        const EHChamferBorder copied = border.copyWith(red);
        QCOMPARE(copied.cut(), 18.0);
        QCOMPARE(copied.side(), red);
        QCOMPARE(border.copyWith(), border);
    }

    void pathCacheBuildsOncePerSize()
    {
        EHChamferPathCache cache;
        const QPainterPath& first = cache.path(QRectF(0, 0, 100, 50), 18);
        QCOMPARE(first.boundingRect(), QRectF(0, 0, 100, 50));
        (void)cache.path(QRectF(0, 0, 100, 50), 18);
        QCOMPARE(cache.buildCount(), 1);
        (void)cache.path(QRectF(0, 0, 120, 50), 18);
        (void)cache.path(QRectF(0, 0, 100, 50), 18);
        // Returning to the first size after a second one adds no build, so the cache must hold
        // both sizes at once and not just the latest.
        QCOMPARE(cache.buildCount(), 2);
        QCOMPARE(cache.path(QRectF(0, 0, 120, 50), 18).boundingRect(), QRectF(0, 0, 120, 50));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a source file; without
// it the class would have no meta-object code to link.
QTEST_MAIN(ChamferBorderTest)
#include "chamfer_border_test.moc"
