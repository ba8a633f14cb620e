#include "shared/ui/eh_horizontal_scroll_region.h"
#include "shared/ui/eh_progress_stepper.h"

#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

using State = EHProgressStepState;

// Steps from a pattern: 'c' completed, 'a' active, 'p' pending.
QList<EHProgressStep> steps(const QString& pattern)
{
    QList<EHProgressStep> out;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const State state = c == QLatin1Char('c')   ? State::completed
                            : c == QLatin1Char('a') ? State::active
                                                    : State::pending;
        out.append({QStringLiteral("Шаг %1").arg(i + 1), state});
    }
    return out;
}

void wheel(QWidget* target, QPoint angle, QPoint pixels = QPoint())
{
    const QPointF at(target->rect().center());
    QWheelEvent event(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(target, &event);
}

// A strip of fixed-width content in a region `width` wide.
struct Strip {
    std::unique_ptr<EHHorizontalScrollRegion> region;
    Strip(int contentWidth, int width)
        : region(std::make_unique<EHHorizontalScrollRegion>())
    {
        auto* content = new QWidget();
        content->setFixedSize(contentWidth, 40);
        region->setContent(content);
        region->resize(width, 40);
        region->show();
    }
};

} // namespace

class ProgressStepperTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Node i starts at i × 124; the active node is brought to the middle, within the scroll extent.
    // Ten nodes are 10 × 112 + 9 × 12 = 1228 wide; in a 400-wide stepper the extent is 828.
    void scrollsToTheActiveStep_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("offset");
        QTest::addRow("active in the middle") << "ccccccappp" << 6 << 6 * 124 - (400 - 112) / 2;
        QTest::addRow("first active wins") << "ccaapppppp" << 2 << 2 * 124 - 144;
        QTest::addRow("active first: stays at 0") << "appppppppp" << 0 << 0;
        QTest::addRow("active near the end: clamped") << "ccccccccca" << 9 << 828;
        QTest::addRow("no active step: the last one") << "cccccccccc" << 9 << 828;
        QTest::addRow("all pending: the last one") << "pppppppppp" << 9 << 828;
        QTest::addRow("fits without scrolling") << "cap" << 1 << 0;
    }

    void scrollsToTheActiveStep()
    {
        QFETCH(QString, pattern);
        QFETCH(int, focus);
        QFETCH(int, offset);
        EHProgressStepper stepper;
        stepper.resize(400, stepper.sizeHint().height());
        stepper.setSteps(steps(pattern));
        QCOMPARE(stepper.focusIndex(), focus);
        QCOMPARE(stepper.scrollRegion()->offset(), 0); // nothing moves before it is shown
        stepper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stepper));
        QCOMPARE(stepper.scrollRegion()->viewportWidth(), 400);
        if (offset > 0) {
            // Animated (280 ms, easing out), not a jump.
            QTRY_VERIFY(stepper.scrollRegion()->isAnimating() || stepper.scrollRegion()->offset() == offset);
        }
        QTRY_COMPARE_WITH_TIMEOUT(stepper.scrollRegion()->offset(), offset, 3000);
        QVERIFY(!stepper.scrollRegion()->isAnimating());
    }

    void scrollsAgainWhenTheStepsChange()
    {
        EHProgressStepper stepper;
        stepper.resize(400, stepper.sizeHint().height());
        stepper.setSteps(steps(QStringLiteral("ccccccccca")));
        stepper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stepper));
        QTRY_COMPARE_WITH_TIMEOUT(stepper.scrollRegion()->offset(), 828, 3000);
        stepper.setSteps(steps(QStringLiteral("ccapppppppp")));
        QTRY_COMPARE_WITH_TIMEOUT(stepper.scrollRegion()->offset(), 2 * 124 - 144, 3000);
        stepper.setSteps({});
        QCOMPARE(stepper.focusIndex(), -1);
        QCOMPARE(stepper.scrollRegion()->offset(), 0);
    }

    // The look of each state: the dot's colour at its centre.
    void stepsAreDrawnByState()
    {
        EHProgressStepper stepper;
        stepper.setSteps(steps(QStringLiteral("cap")));
        stepper.resize(400, stepper.sizeHint().height());
        stepper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stepper));
        QImage image(stepper.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        stepper.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const EHProgressStepperStyle& style = stepper.stepperStyle();
        const int y = int(style.padding + style.dotSize / 2);
        const auto dotAt = [&](int i) { return image.pixelColor(int(i * 124 + style.dotSize / 2), y); };
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        const auto over = [](QColor c) {
            const qreal a = c.alphaF();
            return QColor::fromRgbF(float(c.redF() * a), float(c.greenF() * a), float(c.blueF() * a));
        };
        QVERIFY2(near(dotAt(0), over(style.completed.dot)), qPrintable(dotAt(0).name()));
        QVERIFY2(near(dotAt(1), over(style.active.dot)), qPrintable(dotAt(1).name()));
        QVERIFY2(near(dotAt(2), over(style.pending.dot)), qPrintable(dotAt(2).name()));
        // The active dot glows: just outside it, the glow is brighter than around a pending dot.
        const int beside = int(style.dotSize + 2);
        QVERIFY(qGray(image.pixel(124 + beside, y - 6)) > qGray(image.pixel(248 + beside, y - 6)));
    }

    // A vertical wheel turn moves the strip sideways and stops at both ends; a horizontal turn is
    // used when there is one.
    void wheelScrollsSideways()
    {
        Strip strip(1000, 300); // extent 700
        EHHorizontalScrollRegion* region = strip.region.get();
        QCOMPARE(region->maxOffset(), 700);
        QWidget* viewport = region->viewport();

        wheel(viewport, QPoint(0, -120)); // toward the user: on to later content
        QCOMPARE(region->offset(), EHHorizontalScrollRegion::wheelStep);
        wheel(viewport, QPoint(0, 120));
        QCOMPARE(region->offset(), 0);
        wheel(viewport, QPoint(0, 120)); // already at the start
        QCOMPARE(region->offset(), 0);
        for (int i = 0; i < 40; ++i) {
            wheel(viewport, QPoint(0, -120));
        }
        QCOMPARE(region->offset(), 700);

        // The horizontal part wins over the vertical one.
        wheel(viewport, QPoint(240, -120));
        QCOMPARE(region->offset(), 700 - 2 * EHHorizontalScrollRegion::wheelStep);
        // Trackpads report pixels.
        wheel(viewport, QPoint(0, 0), QPoint(0, 30));
        QCOMPARE(region->offset(), 700 - 2 * EHHorizontalScrollRegion::wheelStep - 30);
        // No movement at all is ignored.
        const int before = region->offset();
        wheel(viewport, QPoint(0, 0));
        QCOMPARE(region->offset(), before);
    }

    void dragScrolls()
    {
        Strip strip(1000, 300);
        EHHorizontalScrollRegion* region = strip.region.get();
        QVERIFY(QTest::qWaitForWindowExposed(region));
        QWidget* viewport = region->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(250, 20));
        QTest::mouseMove(viewport, QPoint(150, 20));
        QCOMPARE(region->offset(), 100);
        QTest::mouseMove(viewport, QPoint(400, 20)); // past the start
        QCOMPARE(region->offset(), 0);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(400, 20));
        // Moves without a pressed button do nothing.
        QTest::mouseMove(viewport, QPoint(10, 20));
        QCOMPARE(region->offset(), 0);
    }

    void emptyRegionIgnoresTheWheel()
    {
        EHHorizontalScrollRegion region;
        region.resize(200, 40);
        wheel(region.viewport(), QPoint(0, -120));
        QCOMPARE(region.offset(), 0);
    }
};

QTEST_MAIN(ProgressStepperTest)
#include "eh_progress_stepper_test.moc"
