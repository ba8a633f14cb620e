#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "shared/log_background/background_log_layer.h"
#include "shared/log_background/background_picture.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/utils/image_blur.h"
#include "support/await_task.h"
#include "support/image_compare.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

QImage renderTransparent(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The most opaque pixel inside a horizontal band, as a straight colour.
QColor strongestPixel(const QImage& image, int top, int bottom, int left = 0, int right = -1)
{
    if (right < 0) {
        right = image.width() - 1;
    }
    QRgb best = 0;
    for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y) {
        for (int x = left; x <= right; ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) > qAlpha(best)) {
                best = px;
            }
        }
    }
    return QColor::fromRgba(qUnpremultiply(best));
}

} // namespace

class LogBackgroundTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineCount_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("lines");
        QTest::addRow("nothing left after the insets") << 28.0 << 1;
        QTest::addRow("zero height") << 0.0 << 1;
        QTest::addRow("shorter than 44") << 43.0 << 1;
        QTest::addRow("44 fits one") << 44.0 << 1;
        QTest::addRow("59 still one") << 59.0 << 1;
        QTest::addRow("60 fits two") << 60.0 << 2;
        QTest::addRow("room for 10") << 188.0 << 10;
        QTest::addRow("720 window") << 720.0 << 43;
        QTest::addRow("clamped to 160") << 5000.0 << 160;
    }

    void lineCount()
    {
        QFETCH(qreal, height);
        QFETCH(int, lines);
        QCOMPARE(TerminalLogOverlay::lineCount(height), lines);
    }

    void columnLayout_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("emptyRows");
        QTest::addColumn<int>("firstEntry");
        QTest::addColumn<int>("entryRows");
        QTest::addRow("3 entries, room for 10") << 3 << 10 << 7 << 0 << 3;
        QTest::addRow("empty log") << 0 << 5 << 5 << 0 << 0;
        QTest::addRow("full log, 43 lines") << 160 << 43 << 0 << 117 << 43;
        QTest::addRow("exact fit") << 4 << 4 << 0 << 0 << 4;
        QTest::addRow("one line shows the newest") << 3 << 1 << 0 << 2 << 1;
    }

    void columnLayout()
    {
        QFETCH(int, entries);
        QFETCH(int, lines);
        QFETCH(int, emptyRows);
        QFETCH(int, firstEntry);
        QFETCH(int, entryRows);
        const TerminalColumnLayout layout = TerminalLogOverlay::columnLayout(entries, lines);
        QCOMPARE(layout.lineCount, lines);
        QCOMPARE(layout.emptyRows, emptyRows);
        QCOMPARE(layout.firstEntry, qsizetype(firstEntry));
        QCOMPARE(layout.entryRows, qsizetype(entryRows));
    }

    void overlayShowsEmptyRowsFirst()
    {
        AppLogController log;
        TerminalLogOverlay overlay(&log);
        overlay.resize(600, 188); // room for 10 lines; the log holds its 3 seed lines
        const QStringList rows = overlay.shownRows();
        QCOMPARE(rows.size(), 10);
        for (int i = 0; i < 7; ++i) {
            QVERIFY(rows.at(i).isEmpty());
        }
        const AppLogEntries& entries = log.state();
        QCOMPARE(rows.at(7),
                 QStringLiteral("[") + entries.at(0).time + QStringLiteral("] runtime.init background layer armed"));
        QCOMPARE(rows.at(9), QStringLiteral("[") + entries.at(2).time +
                                 QStringLiteral("] auth.bootstrap awaiting persisted session"));
        QCOMPARE(overlay.currentIdentity(), QStringLiteral("seed-auth.bootstrap awaiting persisted session"));
    }

    void shortOverlayShowsOnlyTheNewestLine()
    {
        AppLogController log;
        TerminalLogOverlay overlay(&log);
        overlay.resize(600, 43);
        QCOMPARE(overlay.shownRows(), QStringList{QStringLiteral("[") + log.state().at(2).time +
                                                  QStringLiteral("] auth.bootstrap awaiting persisted session")});
    }

    void identityOfAnEmptyLog()
    {
        QCOMPARE(TerminalLogOverlay::columnIdentity({}), QStringLiteral("empty"));
        TerminalLogOverlay overlay(nullptr);
        overlay.resize(300, 100);
        QCOMPARE(overlay.currentIdentity(), QStringLiteral("empty"));
        QCOMPARE(overlay.shownRows(), QStringList(4, QString()));
    }

    void newLineCrossFadesAndRendersOnlyChangedRows()
    {
        AppLogController log;
        for (int i = 0; i < 60; ++i) {
            log.add(QStringLiteral("request GET /characters #%1").arg(i), AppLogKind::request);
        }
        testsupport::drainEvents();
        TerminalLogOverlay overlay(&log);
        overlay.resize(800, 720);
        overlay.show();
        overlay.finishCrossFade();
        const int before = overlay.rowRenderCount();
        QVERIFY(before >= 43);

        log.add(QStringLiteral("response 200 /characters"), AppLogKind::response);
        testsupport::drainEvents();
        QCOMPARE(overlay.currentIdentity(), log.state().constLast().id);
        QVERIFY(overlay.isCrossFading());
        // The new newest line and the previous newest (now dimmer) are the only rows drawn again.
        QCOMPARE(overlay.rowRenderCount() - before, 2);
        QCOMPARE(overlay.shownRows().constLast(),
                 QStringLiteral("[") + log.state().constLast().time + QStringLiteral("] response 200 /characters"));
        QTRY_VERIFY_WITH_TIMEOUT(!overlay.isCrossFading(), 2000);
    }

    // A frame of the cross-fade repaints the rectangle around the rows of the two columns and what
    // the blur behind glass spreads them over, not the rest of the page: a widget beside the short
    // rows is left alone, a widget over them is repainted.
    void crossFadeRepaintsOnlyTheRows()
    {
        AppLogController log;
        for (int i = 0; i < 30; ++i) {
            log.add(QStringLiteral("nav.push #%1").arg(i), AppLogKind::navigation);
        }
        testsupport::drainEvents();
        EHShellScaffold shell(&log);
        auto* page = new QWidget();
        struct Counting : QWidget {
            using QWidget::QWidget;
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        };
        auto* overRows = new Counting(page);
        overRows->setGeometry(20, 300, 60, 60);
        auto* beside = new Counting(page);
        beside->setGeometry(500, 300, 60, 60);
        shell.setContent(page);
        shell.resize(640, 400);
        shell.logOverlay()->setRepaintMargin(7);
        shell.show();
        testsupport::drainEvents();
        shell.logOverlay()->finishCrossFade();
        testsupport::drainEvents();
        overRows->paints = 0;
        beside->paints = 0;

        log.add(QStringLiteral("nav.pop #30"), AppLogKind::navigation);
        testsupport::drainEvents();
        const QRegion region = shell.logOverlay()->crossFadeRegion();
        QVERIFY(region.intersects(overRows->geometry()));
        QVERIFY(!region.intersects(beside->geometry()));
        // The blur margin is part of the region: 7 units left of the rows' inset.
        QVERIFY(region.contains(QPoint(10 - 7, 390 - 16)));
        QTRY_VERIFY_WITH_TIMEOUT(!shell.logOverlay()->isCrossFading(), 2000);
        testsupport::drainEvents();
        QVERIFY(overRows->paints > 0);
        QCOMPARE(beside->paints, 0);
        QVERIFY(shell.logOverlay()->crossFadeRegion().isEmpty());
    }

    // Rows drawn whole stay right at another width that holds them; only rows cut at the right
    // edge are drawn again.
    void resizeRedrawsOnlyCutRows_data()
    {
        QTest::addColumn<int>("newWidth");
        QTest::addColumn<bool>("shortRowsRedrawn");
        QTest::addRow("wider") << 1400 << false;
        QTest::addRow("narrower, short rows still fit") << 700 << false;
        QTest::addRow("too narrow for the short rows") << 60 << true;
    }

    void resizeRedrawsOnlyCutRows()
    {
        QFETCH(int, newWidth);
        QFETCH(bool, shortRowsRedrawn);
        AppLogController log;
        for (int i = 0; i < 10; ++i) {
            log.add(QStringLiteral("short #%1").arg(i), AppLogKind::system);
        }
        log.add(QStringLiteral("long ") + QString(300, u'x'), AppLogKind::system);
        testsupport::drainEvents();
        TerminalLogOverlay overlay(&log);
        overlay.resize(800, 400);
        overlay.show();
        testsupport::drainEvents();
        const int before = overlay.rowRenderCount();
        overlay.resize(newWidth, 400);
        testsupport::drainEvents();
        const int redrawn = overlay.rowRenderCount() - before;
        if (shortRowsRedrawn) {
            QVERIFY2(redrawn >= 11, qPrintable(QString::number(redrawn)));
        } else {
            // The long row, cut before, is drawn again; the ten short ones are reused.
            QCOMPARE(redrawn, 1);
        }
        QCOMPARE(overlay.shownRows().constLast(), TerminalLogOverlay::rowText(log.state().constLast()));
    }

    void rowColoursAndOpacity_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("color");
        QTest::addRow("system") << int(AppLogKind::system) << QColor(0x7FA59E);
        QTest::addRow("auth") << int(AppLogKind::auth) << QColor(0x9BC7B1);
        QTest::addRow("navigation") << int(AppLogKind::navigation) << QColor(0x8BA6A9);
        QTest::addRow("request") << int(AppLogKind::request) << QColor(0x8AB7B7);
        QTest::addRow("response") << int(AppLogKind::response) << QColor(0x9DBE88);
        QTest::addRow("error") << int(AppLogKind::error) << QColor(0xC98D7C);
    }

    void rowColoursAndOpacity()
    {
        QFETCH(int, kind);
        QFETCH(QColor, color);
        AppLogController log;
        log.add(QStringLiteral("MMMM ||||| first"), AppLogKind(kind));
        log.add(QStringLiteral("MMMM ||||| second"), AppLogKind(kind));
        testsupport::drainEvents();
        TerminalLogOverlay overlay(&log);
        overlay.resize(600, 60); // two rows: bottom inset 14, rows at 14..30 and 30..46
        overlay.finishCrossFade();
        const QImage image = renderTransparent(overlay);
        const QColor newest = strongestPixel(image, 30, 45);
        const QColor older = strongestPixel(image, 14, 29);
        // Glyph cores carry the kind's colour; opacity 92 % × 68 % for the newest, 74 % × 68 % before.
        QVERIFY2(std::abs(newest.red() - color.red()) <= 3 && std::abs(newest.green() - color.green()) <= 3 &&
                     std::abs(newest.blue() - color.blue()) <= 3,
                 qPrintable(newest.name()));
        QVERIFY2(newest.alpha() <= int(std::ceil(0.92 * 0.68 * 255)) + 1 && newest.alpha() >= 130,
                 qPrintable(QString::number(newest.alpha())));
        QVERIFY2(older.alpha() <= int(std::ceil(0.74 * 0.68 * 255)) + 1 && older.alpha() >= 100,
                 qPrintable(QString::number(older.alpha())));
        // Insets: nothing in the 10 units at the left, nothing below the bottom inset.
        QCOMPARE(strongestPixel(image, 0, 59, 0, 9).alpha(), 0);
        QCOMPARE(strongestPixel(image, 47, 59).alpha(), 0);
    }

    void longLinesFadeAtTheRightEdge()
    {
        AppLogController log;
        log.add(QStringLiteral("response ") + QString(300, QLatin1Char('M')), AppLogKind::response);
        testsupport::drainEvents();
        TerminalLogOverlay overlay(&log);
        overlay.resize(400, 44);
        overlay.finishCrossFade();
        const QImage image = renderTransparent(overlay);
        // The row runs to the right inset; its last units are faded out, its middle is not.
        QVERIFY(strongestPixel(image, 14, 29, 180, 220).alpha() > 120);
        QVERIFY(strongestPixel(image, 14, 29, 387, 389).alpha() < 20);
        QCOMPARE(strongestPixel(image, 0, 43, 390, 399).alpha(), 0);
    }

    void glowOrbPlacement_data()
    {
        QTest::addColumn<int>("orb");
        QTest::addColumn<QRectF>("rect");
        QTest::addRow("primary, top right") << 0 << QRectF(1280 + 40 - 320, -100, 320, 320);
        QTest::addRow("amber, left") << 1 << QRectF(-70, 110, 200, 200);
        QTest::addRow("amber, bottom left") << 2 << QRectF(10, 720 + 110 - 260, 260, 260);
    }

    void glowOrbPlacement()
    {
        QFETCH(int, orb);
        QFETCH(QRectF, rect);
        const BackgroundLogStyle& style = AppTheme::dark().shell.background;
        QCOMPARE(BackgroundLogLayer::orbRect(style.orbs[size_t(orb)], QSizeF(1280, 720)), rect);
    }

    // The vertical grid lines, laid down the page from one row, cover the same pixels with the same
    // colour as lines filled one by one down the whole height, at every scale a picture is made at.
    void verticalGridLinesMatchLineByLine_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addRow("half resolution") << 0.5;
        QTest::addRow("one to one") << 1.0;
        QTest::addRow("five quarters") << 1.25;
        QTest::addRow("three halves") << 1.5;
        QTest::addRow("double") << 2.0;
    }

    void verticalGridLinesMatchLineByLine()
    {
        QFETCH(qreal, scale);
        BackgroundLogStyle style = AppTheme::dark().shell.background;
        style.gridColor = QColor(255, 255, 255, 90); // strong enough that any stray pixel shows
        const QSizeF size(333, 187);
        const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
        const auto paint = [&](bool oneByOne) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x20, 0x30, 0x40));
            QPainter p(&image);
            p.scale(scale, scale);
            if (oneByOne) {
                for (qreal x = 0; x < size.width(); x += style.gridStep) {
                    p.fillRect(QRectF(x, 0, style.gridLineWidth, size.height()), style.gridColor);
                }
            } else {
                BackgroundLogLayer::paintVerticalGridLines(p, size, style);
            }
            return image;
        };
        const QImage expected = paint(true);
        const QImage actual = paint(false);
        const int worst = testsupport::largestDifference(expected, actual);
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("worst difference %1").arg(worst)));
        // And lines are there at all.
        QVERIFY(qGray(actual.pixel(int(40 * scale), pixels.height() / 2)) >
                qGray(actual.pixel(int(60 * scale), pixels.height() / 2)));
    }

    void sceneGradientAndGrid()
    {
        const BackgroundLogStyle& style = AppTheme::dark().shell.background;
        QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            BackgroundLogLayer::paintScene(p, QSizeF(1280, 720), style);
        }
        // Bottom-right corner, away from glow discs and grid lines: the last gradient colour.
        const QColor corner = image.pixelColor(1279, 719);
        QVERIFY2(std::abs(corner.red() - 0x15) <= 1 && std::abs(corner.green() - 0x21) <= 1 &&
                     std::abs(corner.blue() - 0x29) <= 1,
                 qPrintable(corner.name()));
        // A grid line every 40 units, brighter than the cells beside it.
        QVERIFY(qGray(image.pixel(640, 500)) > qGray(image.pixel(660, 500)));
        QVERIFY(qGray(image.pixel(660, 480)) > qGray(image.pixel(660, 500)));
        // The primary glow near the top-right corner tints it toward primary.
        const QColor glow = image.pixelColor(1080, 40);
        QVERIFY(glow.green() > corner.green() + 10);
    }

    void shellBlursStaticLayersOncePerSize()
    {
        BackgroundPicture::clear();
        AppLogController log;
        EHShellScaffold shell(&log);
        auto* content = new QWidget;
        shell.setContent(content);
        shell.resize(640, 400);
        shell.show();
        QCoreApplication::processEvents();

        // Back to front: background, log overlay, content; each fills the page.
        const QObjectList& children = shell.children();
        QVERIFY(children.indexOf(shell.backgroundLayer()) < children.indexOf(shell.logOverlay()));
        QVERIFY(children.indexOf(shell.logOverlay()) < children.indexOf(content));
        QCOMPARE(shell.backgroundLayer()->geometry(), shell.rect());
        QCOMPARE(shell.logOverlay()->geometry(), shell.rect());
        QCOMPARE(content->geometry(), shell.rect());

        // One picture per size for the whole program: a log line or a second shell of the same
        // size makes none, a new size makes one.
        shell.repaint();
        const int made = BackgroundPicture::renderCount();
        log.add(QStringLiteral("nav.push /characters <= [home]"), AppLogKind::navigation);
        testsupport::drainEvents();
        shell.repaint();
        EHShellScaffold second(&log);
        second.resize(640, 400);
        second.show();
        QCoreApplication::processEvents();
        second.repaint();
        QCOMPARE(BackgroundPicture::renderCount(), made);
        shell.resize(700, 400);
        shell.repaint();
        QCOMPARE(BackgroundPicture::renderCount(), made + 1);
        QCOMPARE(&shell.backgroundLayer()->picture(), &BackgroundPicture::get(shell.backgroundLayer()->pictureKey(
                                                          QSize(700, 400), shell.devicePixelRatioF())));

        // The grid is softened by the backdrop blur and darkened by the veil (more at the bottom).
        const QImage blurred = shell.backgroundLayer()->renderImage(QSize(700, 400), 1.0);
        QImage sharp(700, 400, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&sharp);
            BackgroundLogLayer::paintScene(p, QSizeF(700, 400), AppTheme::dark().shell.background);
        }
        const int sharpStep = qGray(sharp.pixel(320, 380)) - qGray(sharp.pixel(330, 380));
        const int blurredStep = qGray(blurred.pixel(320, 380)) - qGray(blurred.pixel(330, 380));
        QVERIFY(sharpStep > 0);
        QVERIFY(blurredStep < sharpStep);
        QVERIFY(qGray(blurred.pixel(650, 395)) < qGray(sharp.pixel(650, 395)));
    }

    // The picture is drawn and blurred at reduced resolution; it must look like the same picture
    // made at full resolution (no visible difference, no jump when either is shown).
    void reducedPictureMatchesFullResolution_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addRow("1280x720") << QSize(1280, 720);
        QTest::addRow("odd size") << QSize(641, 359);
    }

    void reducedPictureMatchesFullResolution()
    {
        QFETCH(QSize, size);
        const EHShellStyle& style = AppTheme::dark().shell;
        const BackgroundPicture picture = BackgroundPicture::render(BackgroundPicture::Key{
            size, 1.0, &style.background, style.veilTop, style.veilBottom, style.backdropBlurSigma});
        QCOMPARE(picture.full.size(), size);
        QVERIFY(picture.reducedScale < 1.0);
        QImage reference(size, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&reference);
            BackgroundLogLayer::paintScene(p, QSizeF(size), style.background);
            QLinearGradient veil(0, 0, 0, size.height());
            veil.setColorAt(0, style.veilTop);
            veil.setColorAt(1, style.veilBottom);
            p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), veil);
        }
        ImageBlur::gaussian(reference, style.backdropBlurSigma);
        const int worst = testsupport::largestDifference(picture.full, reference);
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
    }

    // A picture for a new size comes back at once with its reduced part; its full resolution is
    // made on a worker thread after the frame. Drawn either way the picture is the same, and the
    // layer showing it repaints when the full one arrives.
    void fullPictureArrivesLaterWithTheSamePixels()
    {
        BackgroundPicture::clear();
        AppLogController log;
        EHShellScaffold shell(&log);
        shell.resize(900, 500);
        shell.show();
        BackgroundLogLayer* layer = shell.backgroundLayer();
        int layerPaints = 0;
        struct PaintCounter : QObject {
            int* paints;
            explicit PaintCounter(int* p)
                : paints(p)
            {
            }
            bool eventFilter(QObject*, QEvent* event) override
            {
                *paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter(&layerPaints);
        layer->installEventFilter(&counter);
        QSignalSpy completed(BackgroundPicture::completions(), &BackgroundPictureCompletions::completed);

        const BackgroundPicture& picture = layer->picture();
        QVERIFY(!picture.isComplete());
        const auto drawn = [&picture](const QSize& size) {
            QImage image(size, QImage::Format_RGB32);
            QPainter p(&image);
            picture.draw(p, QRect(QPoint(0, 0), size));
            return image;
        };
        const QImage early = drawn(QSize(900, 500));
        const qint64 earlyKey = picture.cacheKey();

        BackgroundPicture::waitForCompletion();
        QVERIFY(picture.isComplete());
        QCOMPARE(completed.count(), 1);
        QVERIFY(picture.cacheKey() != earlyKey);
        const QImage late = drawn(QSize(900, 500));
        const int worst = testsupport::largestDifference(early, late);
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        layerPaints = 0;
        testsupport::drainEvents();
        QVERIFY(layerPaints > 0);

        // A picture dropped before its turn is not made.
        (void)BackgroundPicture::get(layer->pictureKey(QSize(901, 500), 1.0));
        BackgroundPicture::clear();
        BackgroundPicture::waitForCompletion();
        QCOMPARE(completed.count(), 1);
    }

    void overlayAndLayersIgnoreInput()
    {
        AppLogController log;
        EHShellScaffold shell(&log);
        QVERIFY(shell.backgroundLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(shell.logOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

QTEST_MAIN(LogBackgroundTest)
#include "log_background_test.moc"
