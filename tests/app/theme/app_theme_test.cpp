#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTest>

Q_DECLARE_METATYPE(AppTextStyle)

class AppThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textStylesBuildFonts_data()
    {
        const AppTextTheme& t = AppTheme::dark().text;
        QTest::addColumn<AppTextStyle>("style");
        QTest::addRow("display large") << t.displayLarge;
        QTest::addRow("headline medium") << t.headlineMedium;
        QTest::addRow("title large") << t.titleLarge;
        QTest::addRow("label large") << t.labelLarge;
        QTest::addRow("label medium") << t.labelMedium;
        QTest::addRow("fractional size") << t.labelMedium.withSize(11.5);
    }

    void textStylesBuildFonts()
    {
        QFETCH(AppTextStyle, style);
        const QFont font = style.font();
        // A fractional size is kept through the point size (QFont takes whole pixel sizes only).
        const qreal pixels = font.pixelSize() > 0
                                 ? font.pixelSize()
                                 : font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
        QVERIFY2(std::abs(pixels - style.size) < 0.05, qPrintable(QString::number(pixels)));
        QCOMPARE(int(font.weight()), style.weight);
        // QFont keeps letter spacing in 1/64 units.
        QVERIFY(std::abs(font.letterSpacing() - style.letterSpacing) <= 1.0 / 64);
        // Russian text must render in the chosen face.
        QVERIFY(QFontMetrics(font).inFontUcs4(0x0416));
    }

    void consoleFaceIsMonospaced()
    {
        const AppTextStyle& console = AppTheme::dark().shell.terminal.text;
        const QFont font = console.font();
        QCOMPARE(font.families().value(0), QStringLiteral("Consolas"));
        QVERIFY(QFontInfo(font).fixedPitch());
        // 11.5 units, between the whole pixel sizes.
        const qreal height = font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
        QVERIFY2(std::abs(height - 11.5) < 0.05, qPrintable(QString::number(height)));
    }

    void iconFontIsCompiledIn_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"login", "person_add", "notifications", "notifications_active", "logout", "person", "group", "sync"}) {
            QTest::addRow("%s", name) << QString::fromLatin1(name);
        }
    }

    void iconFontIsCompiledIn()
    {
        QFETCH(QString, name);
        QVERIFY(!AppIcons::family().isEmpty());
        const char32_t cp = AppIcons::codePoint(name);
        QVERIFY(cp != 0);
        QVERIFY(QFontMetrics(AppIcons::font(24)).inFontUcs4(cp));
        const QImage image = AppIcons::pixmap(name, 24, Qt::white).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        QVERIFY(inked > 20);
    }

    void unknownNamesUseTheFontLigatures()
    {
        // "bookmark" is not in the built-in table; its ligature draws the same glyph as its code point.
        QCOMPARE(AppIcons::codePoint(QStringLiteral("bookmark")), char32_t(0));
        QCOMPARE(AppIcons::glyph(QStringLiteral("bookmark")), QStringLiteral("bookmark"));
        const QImage byLigature = AppIcons::pixmap(QStringLiteral("bookmark"), 24, Qt::white).toImage();
        QImage byCodePoint(byLigature.size(), byLigature.format());
        byCodePoint.fill(Qt::transparent);
        {
            QPainter p(&byCodePoint);
            p.setFont(AppIcons::font(24));
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QString(QChar(0xe866)));
        }
        QCOMPARE(byLigature, byCodePoint);
    }

    void applyToSetsTheApplicationColours()
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        const AppTheme& theme = AppTheme::dark();
        theme.applyTo(*app);
        QCOMPARE(QApplication::palette().color(QPalette::Window), theme.palette.background);
        QCOMPARE(QApplication::palette().color(QPalette::Text), theme.palette.lightText);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), theme.palette.primary);
        QCOMPARE(QApplication::font(), theme.text.bodyMedium.font());
    }
};

QTEST_MAIN(AppThemeTest)
#include "app_theme_test.moc"
