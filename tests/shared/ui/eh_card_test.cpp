#include "app/theme/app_colors.h"
#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "shared/log_background/background_log_layer.h"
#include "shared/log_background/terminal_log_overlay.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_glass_card_shadow.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/utils/image_blur.h"

#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

#include "support/await_task.h"
#include "support/image_compare.h"

namespace {

// Lays out a card at exactly `width` and returns it, shown offscreen inside a host.
void layOut(QWidget* host, QWidget* card, int width)
{
    card->setParent(host);
    card->setGeometry(0, 0, width, card->heightForWidth(width) > 0 ? card->heightForWidth(width) : 400);
    host->resize(width + 100, 900);
    host->show();
    card->show();
    if (card->layout()) {
        card->layout()->activate();
    }
    QCoreApplication::processEvents();
}

QRect inCard(QWidget* widget, QWidget* card)
{
    return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size());
}

QColor compositeOverBlack(const QColor& c)
{
    const qreal a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a), float(c.greenF() * a), float(c.blueF() * a));
}

// Log rows with dense strokes, so that what shows through a panel has edges to blur.
void fillWithRows(AppLogController& log)
{
    for (int i = 0; i < 60; ++i) {
        log.add(QStringLiteral("http.request GET /characters/%1 ||||||||||||||||||||||||||||||").arg(i),
                AppLogKind::request);
    }
    testsupport::drainEvents();
}

// Puts `page` on `shell` at `size`, shows it and lets it settle with no cross-fade running.
void showSettled(EHShellScaffold& shell, QWidget* page, const QSize& size)
{
    shell.setContent(page);
    shell.resize(size);
    shell.show();
    testsupport::drainEvents();
    shell.logOverlay()->finishCrossFade();
    testsupport::drainEvents();
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class CardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trailingBesideOrUnderHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        QTest::addRow("419 units: under the header") << 419 << false;
        QTest::addRow("420 units: beside the header") << 420 << true;
        QTest::addRow("wide card") << 700 << true;
        QTest::addRow("narrow card") << 260 << false;
    }

    void trailingBesideOrUnderHeader()
    {
        QFETCH(int, width);
        QFETCH(bool, beside);
        QWidget host;
        auto* card = new EHCard(QStringLiteral("Персонаж"), QStringLiteral("Уровень 3 · Волшебник"));
        auto* badge = new EHStatusBadge(QStringLiteral("Sync"), QStringLiteral("Offline cache"));
        card->setTrailing(badge);
        auto* body = new EHText(QStringLiteral("Содержимое карточки"));
        card->setBody(body);
        layOut(&host, card, width);

        QCOMPARE(card->isWide(), beside);
        const QRect title = inCard(card->titleLabel(), card);
        const QRect subtitle = inCard(card->subtitleLabel(), card);
        const QRect trailing = inCard(badge, card);
        const QRect titles = title.united(subtitle);
        const QMargins inset = card->inset();
        if (beside) {
            // At the right edge of the content, 12 units or more from the titles, on the same row.
            QCOMPARE(trailing.right(), width - inset.right() - 1);
            QVERIFY(trailing.left() >= titles.right() + 1 + 12);
            QVERIFY(trailing.top() < titles.bottom());
        } else {
            QCOMPARE(trailing.left(), inset.left());
            QCOMPARE(trailing.top(), titles.bottom() + 1 + 12);
        }
        // The subtitle stands 6 units under the title; the body 18 units under the header.
        QCOMPARE(subtitle.top(), title.bottom() + 1 + 6);
        const int headerBottom = std::max(titles.bottom(), trailing.bottom());
        QCOMPARE(inCard(body, card).top(), headerBottom + 1 + 18);
    }

    void cardWithoutTrailingPlacesBodyUnderTitles()
    {
        QWidget host;
        auto* card = new EHCard(QStringLiteral("Заголовок"), QString());
        auto* body = new EHText(QStringLiteral("Текст"));
        card->setBody(body);
        card->setInset(28);
        layOut(&host, card, 500);
        QVERIFY(!card->subtitleLabel()->isVisible());
        const QRect title = inCard(card->titleLabel(), card);
        QCOMPARE(title.topLeft(), QPoint(28, 28));
        QCOMPARE(title.width(), 500 - 56);
        QCOMPARE(inCard(body, card).top(), title.bottom() + 1 + 18);
    }

    void insetMovesTheWideThreshold()
    {
        // The threshold is on the card's own width whatever its inset.
        QWidget host;
        auto* card = new EHCard(QStringLiteral("Заголовок"), QStringLiteral("Подзаголовок"));
        card->setInset(28);
        auto* badge = new EHStatusBadge(QStringLiteral("A"), QStringLiteral("b"));
        card->setTrailing(badge);
        layOut(&host, card, 420);
        QVERIFY(inCard(badge, card).top() < inCard(card->subtitleLabel(), card).bottom());
        layOut(&host, card, 419);
        QVERIFY(inCard(badge, card).top() > inCard(card->subtitleLabel(), card).bottom());
    }

    void glassCardColours_data()
    {
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<qreal>("towardWhite");
        QTest::addColumn<QColor>("outline");
        const QColor primary(0x93E2D5);
        QTest::addRow("plain") << false << 0.08 << appcolors::withOpacity(Qt::white, 0.10);
        QTest::addRow("highlighted") << true << 0.12 << appcolors::withOpacity(primary, 0.24);
    }

    void glassCardColours()
    {
        QFETCH(bool, highlighted);
        QFETCH(qreal, towardWhite);
        QFETCH(QColor, outline);
        EHGlassCard card;
        card.setHighlighted(highlighted);
        const QColor base(0x16, 0x22, 0x29);
        const QColor expected = appcolors::withOpacity(appcolors::lerp(base, Qt::white, towardWhite), 0.82);
        QVERIFY(near(card.fillColor(), expected, 1));
        QCOMPARE(card.fillColor().alpha(), expected.alpha());
        QCOMPARE(card.border().cut(), 18.0);
        QCOMPARE(card.border().side().color, outline);
        QCOMPARE(card.border().side().width, 1.0);

        // Drawn over black: the fill in the middle, nothing in the cut corner.
        card.resize(200, 120);
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        card.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        QVERIFY(near(image.pixelColor(100, 60), compositeOverBlack(expected), 2));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::black));
    }

    // A look's first paint goes straight to the target; its picture is made at its second paint
    // and gives the same pixels. A live resize paints each size once and makes no picture.
    void panelIsPaintedStraightOnceThenFromItsPicture()
    {
        const QColor under(40, 60, 90);
        EHGlassCard card;
        card.resize(300, 200);
        const auto paint = [&] {
            QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(under);
            card.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        const QImage straight = paint();
        QCOMPARE(card.panelRenderCount(), 0);
        const QImage fromPicture = paint();
        QCOMPARE(card.panelRenderCount(), 1);
        QVERIFY(straight.pixelColor(150, 100) != under);
        QCOMPARE(straight.pixelColor(1, 1), under); // a cut corner
        QVERIFY(testsupport::largestDifference(straight, fromPicture) <= 1);
        paint();
        QCOMPARE(card.panelRenderCount(), 1);

        card.setHighlighted(true);
        const QImage highlighted = paint();
        QVERIFY(testsupport::largestDifference(highlighted, fromPicture) > 1);
        QCOMPARE(card.panelRenderCount(), 1);
        QVERIFY(testsupport::largestDifference(paint(), highlighted) <= 1);
        QCOMPARE(card.panelRenderCount(), 2);

        for (int width = 310; width < 320; ++width) {
            card.resize(width, 200);
            paint();
        }
        QCOMPARE(card.panelRenderCount(), 2);
        paint();
        QCOMPARE(card.panelRenderCount(), 3);
    }

    void shadowFollowsTheCardUnderIt()
    {
        QWidget host;
        host.resize(600, 500);
        auto* other = new QWidget(&host);
        auto* card = new EHGlassCard(&host);
        card->setGeometry(100, 80, 300, 200);
        host.show();
        QCoreApplication::processEvents();

        EHGlassCardShadow* shadow = card->shadow();
        QVERIFY(shadow);
        QCOMPARE(shadow->parentWidget(), &host);
        QVERIFY(shadow->isVisible());
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        const int e = shadow->extent();
        QCOMPARE(shadow->geometry(), QRect(100, 96, 300, 200).adjusted(-e, -e, e, e));
        const QObjectList& order = host.children();
        QVERIFY(order.indexOf(shadow) == order.indexOf(card) - 1);

        card->move(120, 90);
        QCOMPARE(shadow->geometry().topLeft(), QPoint(120 - e, 106 - e));
        card->raise();
        QVERIFY(host.children().indexOf(shadow) == host.children().indexOf(card) - 1);
        Q_UNUSED(other);

        // Blurred once: repaints reuse the picture. A card of 300 units is longer than its
        // corners need, so it may grow on that axis without a new blur; the short axis of a
        // short card blurs again.
        shadow->repaint();
        shadow->repaint();
        QCOMPARE(shadow->renderCount(), 1);
        card->resize(420, 200);
        shadow->repaint();
        QCOMPARE(shadow->renderCount(), 1);
        card->resize(420, 100);
        shadow->repaint();
        QCOMPARE(shadow->renderCount(), 2);
        // Another card of that height shares the picture, whatever its width.
        auto* twin = new EHGlassCard(&host);
        twin->setGeometry(100, 300, 260, 100);
        twin->show();
        twin->shadow()->repaint();
        QCOMPARE(twin->shadow()->renderCount(), 0);

        card->hide();
        QVERIFY(!shadow->isVisible());
        card->show();
        QVERIFY(shadow->isVisible());

        QPointer<EHGlassCardShadow> guard(shadow);
        delete card;
        QVERIFY(guard.isNull());
    }

    // A long card's shadow is painted from a shorter card's picture with its middle stretched: it
    // must look like the shadow rendered for its own size.
    void stretchedShadowMatchesItsOwnPicture_data()
    {
        QTest::addColumn<QSize>("cardSize");
        QTest::addColumn<qreal>("dpr");
        QTest::addRow("wide") << QSize(900, 90) << 1.0;
        QTest::addRow("tall") << QSize(120, 700) << 1.0;
        QTest::addRow("both, odd sizes") << QSize(611, 433) << 1.0;
        QTest::addRow("both, ratio 1.5") << QSize(500, 400) << 1.5;
        QTest::addRow("short both ways") << QSize(150, 100) << 1.0;
    }

    void stretchedShadowMatchesItsOwnPicture()
    {
        QFETCH(QSize, cardSize);
        QFETCH(qreal, dpr);
        const EHGlassCardStyle& style = AppTheme::dark().glassCard;
        QWidget host;
        host.resize(1200, 1000);
        EHGlassCardShadow shadow(style, &host);
        shadow.follow(QRect(QPoint(200, 100), cardSize));
        shadow.setCardOpaque(false);

        const auto paint = [&] {
            QImage painted(shadow.size() * dpr, QImage::Format_ARGB32_Premultiplied);
            painted.setDevicePixelRatio(dpr);
            painted.fill(Qt::transparent);
            shadow.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
            return painted;
        };
        // The first paint at a size draws the parts; the next one the stretched picture it keeps.
        const QImage first = paint();
        const QImage second = paint();
        const QImage whole = EHGlassCardShadow::renderPicture(style, cardSize, dpr)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (const QImage& painted : {first, second}) {
            const int worst = testsupport::largestDifference(whole, painted);
            QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        }
        // Not vacuous: the shadow is there, darkest under the card's middle.
        QVERIFY(qAlpha(second.pixel(second.width() / 2, second.height() / 2)) > 40);
    }

    // Over the log's cross-fade a shadow repaints ragged areas (what the panels leave of a frame)
    // from a picture cropped to where it shows: each part must come out as the whole picture
    // rendered for the card has it, and nothing outside the parts, nor under the card.
    void shadowPaintsARaggedAreaAsItsPicture()
    {
        const EHGlassCardStyle& style = AppTheme::dark().glassCard;
        QWidget host;
        host.resize(900, 700);
        EHGlassCardShadow shadow(style, &host);
        const QRect cardGeometry(200, 150, 150, 100); // short: painted from its own picture
        shadow.follow(cardGeometry);
        shadow.setCardOpaque(true);
        const QRgb marker = qRgba(0, 0, 255, 255); // what the shadow leaves alone stays this
        const auto paint = [&](const QRegion& region) {
            QImage image(shadow.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(marker);
            shadow.render(&image, QPoint(), region, QWidget::RenderFlags());
            return image;
        };
        QImage expected(shadow.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(marker);
        {
            QPainter p(&expected);
            p.drawPixmap(0, 0, EHGlassCardShadow::renderPicture(style, cardGeometry.size(), 1.0));
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRect card(cardGeometry.topLeft() - shadow.pos(), cardGeometry.size());
            for (const QRect& r : EHChamferBorder::solidRegion(card, style.cut)) {
                p.fillRect(r, QColor::fromRgba(marker));
            }
        }
        QCOMPARE(paint(QRegion()), expected);

        const int e = shadow.extent();
        const QRegion ragged = QRegion(0, 0, shadow.width(), e + 20) + QRegion(0, 0, e + 30, shadow.height()) +
                               QRegion(shadow.width() / 2, shadow.height() - e - 10, 40, e + 10);
        QVERIFY(ragged.rectCount() > 1);
        const QImage part = paint(ragged);
        int shaded = 0;
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                const bool inside = ragged.contains(QPoint(x, y));
                QCOMPARE(part.pixel(x, y), inside ? expected.pixel(x, y) : marker);
                shaded += inside && part.pixel(x, y) != marker ? 1 : 0;
            }
        }
        QVERIFY(shaded > 1000); // the shadow is there in the ragged area
    }

    void shadowDarkensBelowTheCard()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::white);
        host.setPalette(pal);
        host.resize(400, 400);
        auto* card = new EHGlassCard(&host);
        card->setGeometry(100, 100, 200, 100);
        host.show();
        QCoreApplication::processEvents();
        const QImage image = host.grab().toImage();
        // 10 units under the card's bottom edge, within the 16-unit offset: darker than far away.
        const int below = qGray(image.pixel(200, 210));
        const int far = qGray(image.pixel(10, 390));
        QVERIFY2(below < far - 20, qPrintable(QStringLiteral("%1 vs %2").arg(below).arg(far)));
        // Above the card the shadow hardly reaches (it is offset downward).
        QVERIFY(qGray(image.pixel(200, 92)) > below);
    }

    void choiceCardTaps()
    {
        QWidget host;
        host.resize(400, 300);
        auto* card = new EHChoiceCard(&host);
        card->setGeometry(50, 50, 200, 120);
        int runs = 0;
        card->setAction([&runs] { ++runs; });
        QSignalSpy tapped(card, &EHChoiceCard::tapped);
        host.show();
        QCoreApplication::processEvents();

        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
        QCOMPARE(runs, 1);
        QCOMPARE(tapped.count(), 1);

        // The cut-off corner is not part of the card.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(runs, 1);

        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Space);
        QCOMPARE(runs, 2);
        QCOMPARE(tapped.count(), 2);
    }

    void choiceCardAccentMarksHighlighted()
    {
        EHChoiceCard card;
        QVERIFY(!card.isHighlighted());
        card.setAccentColor(QColor(0xD7A35D));
        QVERIFY(card.isHighlighted());
        QCOMPARE(card.fillColor(), AppTheme::dark().glassCard.fillHighlighted);
        card.setAccentColor(std::nullopt);
        QVERIFY(!card.isHighlighted());
    }

    // On a shell, the log rows behind a panel show through blurred.
    void glassCardBlursTheLogBehindIt()
    {
        AppLogController log;
        fillWithRows(log);
        EHGlassCardStyle sharpStyle = AppTheme::dark().glassCard;
        sharpStyle.backdropBlurRadius = 0;
        // Edge strength inside the panel: the sum of differences between neighbouring pixels.
        const auto edges = [](const EHGlassCardStyle& style, EHShellScaffold* shell) {
            auto* page = new QWidget();
            auto* card = new EHGlassCard(page, style);
            card->setGeometry(20, 40, 400, 300);
            shell->setContent(page);
            shell->resize(640, 400);
            shell->show();
            testsupport::drainEvents();
            const QImage image = shell->grab(QRect(60, 80, 320, 220)).toImage().convertToFormat(QImage::Format_RGB32);
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 1; x < image.width(); ++x) {
                    sum += qAbs(qGray(line[x]) - qGray(line[x - 1]));
                }
            }
            return sum;
        };
        EHShellScaffold sharpShell(&log);
        const qint64 sharp = edges(sharpStyle, &sharpShell);
        QCOMPARE(sharpShell.glassRenderCount(), 0);
        EHShellScaffold blurredShell(&log);
        const qint64 blurred = edges(AppTheme::dark().glassCard, &blurredShell);
        QVERIFY2(sharp > 0, "the log rows must show through the panel");
        QVERIFY2(blurred * 2 < sharp, qPrintable(QStringLiteral("blurred %1, sharp %2").arg(blurred).arg(sharp)));
    }

    // The shell blurs its page once per log line for all its panels, however many there are, and
    // not again for the frames of the cross-fade.
    void oneBlurPerLogLineWhateverThePanelCount_data()
    {
        QTest::addColumn<int>("panels");
        QTest::addRow("one panel") << 1;
        QTest::addRow("three panels") << 3;
        QTest::addRow("twelve panels") << 12;
    }

    void oneBlurPerLogLineWhateverThePanelCount()
    {
        QFETCH(int, panels);
        AppLogController log;
        fillWithRows(log);
        EHShellScaffold shell(&log);
        auto* page = new QWidget();
        QList<EHGlassCard*> cards;
        for (int i = 0; i < panels; ++i) {
            auto* card = new EHGlassCard(page);
            card->setGeometry(10 + (i % 4) * 150, 10 + (i / 4) * 120, 140, 110);
            cards.append(card);
        }
        showSettled(shell, page, QSize(640, 400));
        // The first frame places the panels; standing still, they keep a picture of their own.
        shell.grab();
        shell.grab();
        const int settled = shell.glassRenderCount();
        QVERIFY(settled >= 1);
        QList<int> composed;
        for (EHGlassCard* card : cards) {
            QVERIFY(card->glassComposeCount() >= 1);
            composed.append(card->glassComposeCount());
        }

        log.add(QStringLiteral("http.response 200 /characters"), AppLogKind::response);
        testsupport::drainEvents();
        QVERIFY(shell.logOverlay()->isCrossFading());
        for (int frame = 0; frame < 4; ++frame) {
            shell.repaint();
            QTest::qWait(30);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shell.logOverlay()->isCrossFading(), 2000);
        shell.repaint();
        QCOMPARE(shell.glassRenderCount(), settled + 1);
        // Each panel composed its cut once for the new column; the frames of the fade only
        // blended the two pictures it holds.
        for (qsizetype i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards.at(i)->glassComposeCount(), composed.at(i) + 1);
        }

        // Moving a panel (as scrolling does) shows another cut of the same page, painted straight
        // from it; once the panel stands still it keeps a picture of its own again.
        cards.first()->move(cards.first()->pos() + QPoint(0, 40));
        shell.grab();
        QCOMPARE(shell.glassRenderCount(), settled + 1);
        QCOMPARE(cards.first()->glassComposeCount(), composed.first() + 1);
        shell.grab();
        QCOMPARE(shell.glassRenderCount(), settled + 1);
        QCOMPARE(cards.first()->glassComposeCount(), composed.first() + 2);
    }

    // A screen under another one (its page hidden by the navigator) keeps no pictures and draws no
    // log lines unseen; shown again, it shows the log as it is then, without a cross-fade.
    void aScreenNotShownKeepsNoPicturesAndDrawsNoLines()
    {
        AppLogController log;
        fillWithRows(log);
        QWidget window;
        window.resize(640, 400);
        auto* screen = new QWidget(&window);
        screen->resize(640, 400);
        auto* shell = new EHShellScaffold(&log, screen);
        auto* page = new QWidget();
        auto* card = new EHGlassCard(page);
        card->setGeometry(10, 10, 300, 360);
        shell->setContent(page);
        shell->resize(640, 400);
        window.show();
        testsupport::drainEvents();
        shell->logOverlay()->finishCrossFade();
        shell->grab();
        shell->grab();
        TerminalLogOverlay* overlay = shell->logOverlay();
        QVERIFY(card->heldPictureBytes() >= 300 * 360 * 4); // the composed cut at least
        QVERIFY(shell->heldGlassBytes() > 0);
        QVERIFY(overlay->keptRowCount() > 0);

        screen->hide();
        QCOMPARE(card->heldPictureBytes(), 0);
        QCOMPARE(shell->heldGlassBytes(), 0);
        QCOMPARE(overlay->keptRowCount(), 0);
        const int rows = overlay->rowRenderCount();
        for (int i = 0; i < 5; ++i) {
            log.add(QStringLiteral("http.request GET /notifications #%1").arg(i), AppLogKind::request);
        }
        testsupport::drainEvents();
        QCOMPARE(overlay->rowRenderCount(), rows);
        QVERIFY(!overlay->isCrossFading());

        screen->show();
        testsupport::drainEvents();
        QCOMPARE(overlay->currentIdentity(), log.state().constLast().id);
        QVERIFY(!overlay->isCrossFading());
        QVERIFY(overlay->keptRowCount() > 0);
        shell->grab();
        shell->grab();
        QVERIFY(card->heldPictureBytes() >= 300 * 360 * 4);
        // The page shows what a screen never hidden shows.
        EHShellScaffold fresh(&log);
        auto* freshPage = new QWidget();
        (new EHGlassCard(freshPage))->setGeometry(10, 10, 300, 360);
        showSettled(fresh, freshPage, QSize(640, 400));
        QVERIFY(testsupport::largestDifference(shell->grab().toImage(), fresh.grab().toImage()) <= 2);
    }

    // During the cross-fade the panels blend the old column's picture under the new one's.
    void crossFadeBlendsTwoPictures()
    {
        AppLogController log;
        fillWithRows(log);
        EHShellScaffold shell(&log);
        showSettled(shell, new QWidget(), QSize(320, 200));
        const qreal sigma = 2.0;
        const EHShellScaffold::GlassBackdrop before = shell.glassBackdrop(sigma);
        QVERIFY(before.previous.isNull());
        QCOMPARE(before.progress, 1.0);
        QCOMPARE(before.background, &shell.backgroundLayer()->picture());
        // The blurred log layer covers the column's rows and their blur, at its own scale.
        const QRect rows = before.currentPage.rect;
        QVERIFY(!rows.isEmpty());
        QVERIFY(before.current.width() >= qCeil(rows.width() * before.layerScale));
        QVERIFY(before.current.width() <= qCeil((rows.width() + 1) * before.layerScale));
        QVERIFY(before.current.height() >= qCeil(rows.height() * before.layerScale));
        QVERIFY(before.current.height() <= qCeil((rows.height() + 1) * before.layerScale));

        log.add(QStringLiteral("sync.queue push accepted=1 ||||||||||||||||||||||||||||"), AppLogKind::system);
        testsupport::drainEvents();
        QVERIFY(shell.logOverlay()->isCrossFading());
        const EHShellScaffold::GlassBackdrop during = shell.glassBackdrop(sigma);
        QCOMPARE(during.previous, before.current);
        QCOMPARE(during.previousSerial, before.currentSerial);
        QVERIFY(during.currentSerial != before.currentSerial);
        QVERIFY(during.current != before.current);
        QVERIFY(during.progress >= 0.0 && during.progress < 1.0);

        shell.logOverlay()->finishCrossFade();
        const EHShellScaffold::GlassBackdrop after = shell.glassBackdrop(sigma);
        QVERIFY(after.previous.isNull());
        QCOMPARE(after.current, during.current);
    }

    // What a panel hides whole from the log's cross-fade: its rectangle less the cut corners, as
    // far as its ancestors show it, and nothing from a panel that does not paint opaque glass there.
    // Its shadow, as far as it paints, follows the fade with it.
    void glassCoverIsWhatPanelsHideWholeAndTheirShadows()
    {
        AppLogController log;
        fillWithRows(log);
        EHShellScaffold shell(&log);
        auto* page = new QWidget();
        auto* plain = new EHGlassCard(page);
        plain->setGeometry(40, 40, 200, 120);
        auto* clip = new QWidget(page); // a viewport showing the top of its panel only
        clip->setGeometry(300, 40, 200, 60);
        auto* clipped = new EHGlassCard(clip);
        clipped->setGeometry(0, 0, 200, 120);
        auto* faded = new EHGlassCard(page);
        faded->setGeometry(40, 200, 200, 120);
        faded->setGraphicsEffect(new QGraphicsOpacityEffect(faded));
        auto* hidden = new EHGlassCard(page);
        hidden->setGeometry(300, 200, 200, 120);
        showSettled(shell, page, QSize(640, 400));
        shell.grab();
        hidden->hide();
        const int cut = int(std::ceil(plain->glassStyle().cut));

        const QRegion cover = shell.glassCover();
        QCOMPARE(plain->opaqueCover(&shell),
                 QRegion(QRect(40 + cut, 40, 200 - 2 * cut, 120)) | QRegion(QRect(40, 40 + cut, 200, 120 - 2 * cut)));
        QVERIFY(cover.contains(QPoint(140, 100)));
        // A cut corner shows what is behind, under the panel's shadow: it steps with the panel, as
        // does the shadow around the panel as far as it paints, and nothing beyond.
        QVERIFY(!plain->opaqueCover(&shell).contains(QPoint(40, 40)));
        QVERIFY(cover.contains(QPoint(40, 40)));
        const QRect shadow = plain->shadow()->paintedRect().translated(plain->shadow()->pos());
        QVERIFY(shadow.contains(QRect(30, 30, 220, 140)));
        QCOMPARE(plain->fadeStepCover(&shell), (plain->opaqueCover(&shell) | QRegion(shadow)) & page->rect());
        QVERIFY(cover.contains(QPoint(140, 165)));
        QVERIFY(!cover.contains(QPoint(140, shadow.bottom() + 1)));
        // The clipped panel's shadow is clipped as the panel is.
        QVERIFY(clipped->fadeStepCover(&shell).boundingRect().bottom() < 100);
        QCOMPARE(clipped->opaqueCover(&shell).boundingRect(), QRect(300, 40, 200, 60));
        QVERIFY(faded->fadeStepCover(&shell).isEmpty());
        QVERIFY(hidden->fadeStepCover(&shell).isEmpty());
        // Past the shadow of the panel above it.
        QVERIFY(!cover.intersects(QRect(40, 240, 200, 80)));
        QVERIFY(!cover.intersects(QRect(300, 200, 200, 120)));
        // Off the shell, or on another one, a panel covers nothing of it.
        EHShellScaffold other(&log);
        QVERIFY(plain->opaqueCover(&other).isEmpty());
        EHGlassCard loose;
        loose.resize(100, 100);
        loose.show();
        loose.grab();
        QVERIFY(loose.opaqueCover(&shell).isEmpty());
    }

    // Glass panels follow the log's cross-fade in fewer steps than the open log around them, and
    // when it ends (also one cut short by the next line), what is on screen is what a fresh paint
    // of the window gives.
    void panelsFollowTheCrossFadeInStepsAndEndUpToDate_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addRow("one line") << 1;
        QTest::addRow("three lines faster than the fade") << 3;
    }

    void panelsFollowTheCrossFadeInStepsAndEndUpToDate()
    {
        QFETCH(int, lines);
        struct Counting : QWidget {
            using QWidget::QWidget;
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        };
        AppLogController log;
        // The oldest row on screen is the longest: the line that pushes it out must clear it.
        log.add(QStringLiteral("http.request GET /characters ") + QString(60, u'|'), AppLogKind::request);
        for (int i = 0; i < 40; ++i) {
            log.add(QStringLiteral("nav.push #%1 ||||||||").arg(i), AppLogKind::navigation);
        }
        log.add(QStringLiteral("http.request GET /characters ") + QString(60, u'|'), AppLogKind::request);
        for (int i = 0; i < 22; ++i) {
            log.add(QStringLiteral("nav.push #%1 ||||||||").arg(i), AppLogKind::navigation);
        }
        testsupport::drainEvents();
        EHShellScaffold shell(&log);
        auto* page = new QWidget();
        auto* card = new EHGlassCard(page);
        card->setGeometry(20, 120, 160, 200);
        auto* onCard = new Counting(card); // what stands on the panel, away from its cut corners
        onCard->setGeometry(40, 40, 80, 120);
        // No glass: over the open log, on rows that pass neither under the panel nor its shadow.
        auto* open = new Counting(page);
        open->setGeometry(320, 372, 40, 16);
        // Far beside the panel, on rows that pass under it: a row fades in one piece, here in the
        // panel's steps.
        auto* beside = new Counting(page);
        beside->setGeometry(480, 200, 40, 40);
        showSettled(shell, page, QSize(640, 400));
        onCard->paints = 0;
        open->paints = 0;
        beside->paints = 0;

        for (int i = 0; i < lines; ++i) {
            log.add(QStringLiteral("http.response 200 /characters/%1").arg(i), AppLogKind::response);
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shell.logOverlay()->isCrossFading(), 2000);
        testsupport::drainEvents();
        QVERIFY(open->paints >= 4);
        QVERIFY2(onCard->paints >= 1 && onCard->paints < open->paints,
                 qPrintable(QStringLiteral("on the panel %1, open %2").arg(onCard->paints).arg(open->paints)));
        QVERIFY2(beside->paints >= 1 && beside->paints < open->paints,
                 qPrintable(QStringLiteral("beside the panel %1, open %2").arg(beside->paints).arg(open->paints)));
        auto* store = dynamic_cast<QImage*>(shell.backingStore()->paintDevice());
        QVERIFY(store);
        const QImage onScreen = store->copy(shell.rect());
        const QImage fresh = shell.grab().toImage().convertToFormat(onScreen.format());
        QVERIFY2(testsupport::largestDifference(onScreen, fresh) <= 1,
                 qPrintable(QString::number(testsupport::largestDifference(onScreen, fresh))));
    }

    // The page behind glass is made, in bands, only where panels stand on the column's rows; a
    // panel moved elsewhere adds the bands it stands on then.
    void glassPageIsMadeWherePanelsStand()
    {
        AppLogController log;
        fillWithRows(log);
        EHShellScaffold shell(&log);
        auto* page = new QWidget();
        auto* card = new EHGlassCard(page);
        card->setGeometry(20, 40, 200, 60);
        showSettled(shell, page, QSize(640, 480));
        shell.grab();
        const qreal sigma = ImageBlur::sigmaForRadius(card->glassStyle().backdropBlurRadius);
        const auto madeBands = [&] {
            QRegion made;
            for (const EHShellScaffold::GlassBand& band : shell.glassBackdrop(sigma).currentPage.bands) {
                if (!band.image.isNull()) {
                    made |= band.rect;
                }
            }
            return made;
        };
        const QRect rows = shell.glassBackdrop(sigma).currentPage.rect;
        QVERIFY(rows.contains(card->geometry()));
        QRegion made = madeBands();
        QVERIFY(made.contains(card->geometry()));
        QVERIFY(!made.intersects(QRect(rows.left(), 300, rows.width(), 100)));

        card->move(20, 320);
        shell.grab();
        made = madeBands();
        QVERIFY(made.contains(QRect(20, 40, 200, 60)));
        QVERIFY(made.contains(card->geometry()));
        QVERIFY(made.boundingRect().height() < rows.height());
    }

    // A panel's cut lines up with the page: a point of the page looks the same through a panel
    // wherever the panel stands.
    void panelCutFollowsThePage()
    {
        AppLogController log;
        fillWithRows(log);
        // The card keeps its style by reference: the style outlives the shell that owns the card.
        EHGlassCardStyle style = AppTheme::dark().glassCard;
        style.shadow = Qt::transparent;
        EHShellScaffold shell(&log);
        auto* page = new QWidget();
        auto* card = new EHGlassCard(page, style);
        card->setGeometry(100, 100, 200, 150);
        showSettled(shell, page, QSize(640, 400));
        // Inside the panel at both places, away from its outline.
        const QRect probe(150, 150, 100, 40);
        const auto worstDifference = [&](const QImage& a, const QImage& b) {
            int worst = 0;
            for (int y = 0; y < probe.height(); ++y) {
                for (int x = 0; x < probe.width(); ++x) {
                    worst = std::max(worst, std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))));
                }
            }
            return worst;
        };
        shell.grab(probe);
        const QImage first = shell.grab(probe).toImage(); // standing still: its own picture
        card->move(130, 60);
        const QImage moving = shell.grab(probe).toImage(); // just moved: straight from the page
        const QImage settled = shell.grab(probe).toImage();
        QVERIFY2(worstDifference(first, moving) <= 1, qPrintable(QString::number(worstDifference(first, moving))));
        QVERIFY2(worstDifference(moving, settled) <= 1, qPrintable(QString::number(worstDifference(moving, settled))));
        // The whole panel, cut corners and outline included: its own picture against the page
        // painted straight.
        card->move(200, 120);
        const QImage straight = shell.grab(card->geometry()).toImage();
        const QImage kept = shell.grab(card->geometry()).toImage();
        QVERIFY2(testsupport::largestDifference(straight, kept) <= 1,
                 qPrintable(QString::number(testsupport::largestDifference(straight, kept))));
        // And the panel really shows something of the page (not a flat fill).
        QVERIFY(first.pixel(0, 0) != first.pixel(99, 39) || first.pixel(0, 39) != first.pixel(99, 0));
    }
};

QTEST_MAIN(CardTest)
#include "eh_card_test.moc"
