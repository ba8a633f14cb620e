/*
 * Pins down the dark theme's colours, text styles and icon font. Colours and style values are
 * compared with fixed numbers, while fonts are also checked for what really gets matched and
 * drawn, because a font request can silently end in a substitute. Icons are rendered to images and
 * judged by their pixels. The last test applies the theme to the running application and reads the
 * result back.
 */
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTest>

// Lets whole text styles be passed as a test data column.
Q_DECLARE_METATYPE(AppTextStyle)

class AppThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paletteRoles_data()
    {
        const AppPalette& p = AppTheme::dark().palette;
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        // A QColor built from a plain RGB number is opaque, so these rows require full opacity as
        // well as the right hue.
        QTest::addRow("primary") << p.primary << QColor(0x93E2D5);
        QTest::addRow("surface") << p.surface << QColor(0x101A1F);
        QTest::addRow("secondary") << p.secondary << QColor(0x27444A);
        QTest::addRow("error") << p.error << QColor(0xE37D74);
        QTest::addRow("background") << p.background << QColor(0x071015);
        QTest::addRow("light text") << p.lightText << QColor(0xF4F0E8);
        QTest::addRow("muted text") << p.mutedText << QColor(0x98A9AB);
        QTest::addRow("queued amber") << p.queued << QColor(0xD7A35D);
        QTest::addRow("filled button text") << AppTheme::dark().primaryButton.foreground << QColor(0x071015);
        // Translucent colours are built from fractions because QColor keeps 16 bits a channel. An
        // alpha of 0.74 is stored as 48496, whereas going through 8 bits gives 189, stored as
        // 48573, and the comparison would fail.
        QTest::addRow("card") << AppTheme::dark().cardRole.color << QColor::fromRgbF(0x16 / 255.0, 0x22 / 255.0,
                                                                                     0x29 / 255.0, 0.74);
        QTest::addRow("card outline") << AppTheme::dark().cardRole.outline
                                      << QColor::fromRgbF(0x93 / 255.0, 0xE2 / 255.0, 0xD5 / 255.0, 0.12);
        QTest::addRow("divider") << p.divider << QColor::fromRgbF(1, 1, 1, 0.08);
    }

    void paletteRoles()
    {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        QCOMPARE(actual, expected);
    }

    void cardRoleIsFlatAndRounded()
    {
        // QCOMPARE's tolerance for doubles is relative and vanishes at 0.0, so any elevation at
        // all fails.
        QCOMPARE(AppTheme::dark().cardRole.elevation, 0.0);
        QCOMPARE(AppTheme::dark().cardRole.cornerRadius, 28.0);
    }

    void textStylesBuildFonts_data()
    {
        const AppTextTheme& t = AppTheme::dark().text;
        QTest::addColumn<AppTextStyle>("style");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("letterSpacing");
        // In steps of 1/64 the spacing -1.4 is -89.6 steps and cannot be held exactly; -90 steps
        // give -1.40625, which is why the test allows a difference of one step.
        QTest::addRow("display large") << t.displayLarge << 42 << 800 << -1.4;
        QTest::addRow("headline medium") << t.headlineMedium << 28 << 700 << -0.5;
        QTest::addRow("title large") << t.titleLarge << 20 << 700 << 0.0;
        QTest::addRow("label large") << t.labelLarge << 13 << 600 << 0.3;
        QTest::addRow("label medium") << t.labelMedium << 12 << 600 << 1.2;
    }

    void textStylesBuildFonts()
    {
        QFETCH(AppTextStyle, style);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(qreal, letterSpacing);
        const QFont font = style.font();
        // QFont reports -1 here if its size was set in points, so this also requires the style to
        // set pixels.
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(int(font.weight()), weight);
        // QFont keeps letter spacing in 1/64 units.
        QVERIFY(std::abs(font.letterSpacing() - letterSpacing) <= 1.0 / 64);
        // Russian text must render in the chosen face.
        QVERIFY(QFontMetrics(font).inFontUcs4(0x0416));
    }

    void consoleFaceIsMonospaced()
    {
        const AppTextStyle& console = AppTheme::dark().shell.terminal.text;
        const QFont font = console.font();
        // This is only the first family asked for. The next check uses QFontInfo, which describes
        // the font really matched, so a substitute must be monospaced too.
        QCOMPARE(font.families().value(0), QStringLiteral("Consolas"));
        QVERIFY(QFontInfo(font).fixedPitch());
        // 11.5 units, between the whole pixel sizes.
        const qreal height = font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
        // Points times dots per inch over 72 gives pixels: at 96 DPI, 8.625 points make 11.5. The
        // size is checked through points because QFont's pixel size is a whole number.
        QVERIFY2(std::abs(height - 11.5) < 0.05, qPrintable(QString::number(height)));
    }

    void iconFontIsCompiledIn_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"login", "person_add", "notifications", "notifications_active", "logout", "person",
                                 "group", "sync"}) {
            QTest::addRow("%s", name) << QString::fromLatin1(name);
        }
    }

    void iconFontIsCompiledIn()
    {
        QFETCH(QString, name);
        QVERIFY(!AppIcons::family().isEmpty());
        // Zero means that the name is not in the built-in table, so each listed name needs its own
        // entry there.
        const char32_t cp = AppIcons::codePoint(name);
        QVERIFY(cp != 0);
        // Asks the font itself for the glyph, since a code point in the table does not prove that
        // the font contains it.
        QVERIFY(QFontMetrics(AppIcons::font(24)).inFontUcs4(cp));
        const QImage image = AppIcons::pixmap(name, 24, Qt::white).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Counts pixels that are more than half opaque, which leaves out the faint edges
                // of antialiasing.
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        // A low bar on purpose: at scale factor 1 the image has 576 pixels, and more than 20 inked
        // ones rule out an empty picture without fixing the shape.
        QVERIFY(inked > 20);
    }

    void unknownNamesUseTheFontLigatures()
    {
        // "bookmark" is not in the built-in table; its ligature draws the same glyph as its code point.
        QCOMPARE(AppIcons::codePoint(QStringLiteral("bookmark")), char32_t(0));
        // For an unknown name the text itself is returned, and the font's ligature then turns the
        // word into one glyph when it is drawn.
        QCOMPARE(AppIcons::glyph(QStringLiteral("bookmark")), QStringLiteral("bookmark"));
        const QImage byLigature = AppIcons::pixmap(QStringLiteral("bookmark"), 24, Qt::white).toImage();
        // Takes size and format from the first image, because images that differ in either never
        // compare equal.
        QImage byCodePoint(byLigature.size(), byLigature.format());
        byCodePoint.fill(Qt::transparent);
        {
            QPainter p(&byCodePoint);
            // Font size, pen and centring have to match what pixmap() uses, or the images would
            // differ although the glyph is the same.
            p.setFont(AppIcons::font(24));
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QString(QChar(0xe866)));
        }
        QCOMPARE(byLigature, byCodePoint);
    }

    void applyToSetsTheApplicationColours()
    {
        // The application object is created by the test's main function; the cast fails if it is
        // not a widget application, which applyTo() requires.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        // This changes the palette and font of the whole process and is not undone, so a test
        // declared after it would run with the theme already applied.
        AppTheme::dark().applyTo(*app);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x071015));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x93E2D5));
        QCOMPARE(QApplication::font().pixelSize(), 14);
    }
};

QTEST_MAIN(AppThemeTest)
#include "app_theme_test.moc"
