/*
 * Checks the lookups that turn class names and avatar indexes into picture paths, and the renderer
 * that turns those paths into pixmaps. The lookup tests compare against tables written out here,
 * including inputs that must find nothing. The drawing test then takes its paths from the lookups
 * themselves, so a table entry without a drawable picture fails. The last tests cover pixel
 * ratios, the render cache and paths that must yield no picture.
 */
#include "shared/widgets/asset_pictures.h"
#include "shared/widgets/character_imagery.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <limits>

namespace {

// The share of pixels that are not fully transparent.
double coverage(const QPixmap& pixmap)
{
    // One known format for all pictures, whatever the pixmap's own; a pixel with any alpha above 0
    // counts as painted, faint edges included.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    // An empty image would give 0 / 0, so the caller rules out null pixmaps first. For a 28x28
    // emblem, a share of 0.2 means at least 157 of 784 pixels.
    return double(painted) / double(image.width() * image.height());
}

} // namespace

// Each slot with a matching _data slot runs once per row added there.
class CharacterImageryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classIconAssetFindsEveryKey_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("asset");
        // A null string marks rows where the lookup must return no value.
        const QString none;
        const struct {
            const char* stem;
            std::initializer_list<const char*> keys;
        } rows[] = {
            {"artificer", {"artificer", "изобретатель"}},
            {"barbarian", {"barbarian", "варвар"}},
            {"bard", {"bard", "бард"}},
            {"cleric", {"cleric", "жрец", "клирик"}},
            {"druid", {"druid", "друид"}},
            {"fighter", {"fighter", "воин", "боец"}},
            {"monk", {"monk", "монах"}},
            {"paladin", {"paladin", "паладин"}},
            {"ranger", {"ranger", "следопыт", "рейнджер"}},
            {"rogue", {"rogue", "плут", "вор"}},
            {"sorcerer", {"sorcerer", "чародей"}},
            {"warlock", {"warlock", "колдун", "чернокнижник"}},
            {"wizard", {"wizard", "волшебник", "маг"}},
        };
        for (const auto& row : rows) {
            for (const char* key : row.keys) {
                // Keys may be Cyrillic and need UTF-8 decoding; the file stems are plain ASCII.
                // The key doubles as the row name, so a failure shows which one broke.
                QTest::addRow("%s", key) << QString::fromUtf8(key)
                                         << QStringLiteral("icons/classes/%1.png").arg(QLatin1String(row.stem));
            }
        }
        // Case and outer whitespace must not matter, in either language.
        QTest::addRow("Russian, capitalised, spaces around")
            << QStringLiteral(" Жрец ") << QStringLiteral("icons/classes/cleric.png");
        QTest::addRow("English in capitals") << QStringLiteral("WIZARD") << QStringLiteral("icons/classes/wizard.png");
        QTest::addRow("tab and newline around")
            << QStringLiteral("\tВоин\n") << QStringLiteral("icons/classes/fighter.png");
        QTest::addRow("outside the table") << QStringLiteral("necromancer") << none;
        // Both words are keys on their own, but the whole text has to match one key, so nothing is
        // found.
        QTest::addRow("two classes in one text") << QStringLiteral("Воин / Маг") << none;
        // Only the outer whitespace is dropped; removing the inner space as well would wrongly
        // yield "warlock".
        QTest::addRow("inner spaces are kept") << QStringLiteral("war lock") << none;
        QTest::addRow("empty") << QString() << none;
        QTest::addRow("spaces only") << QStringLiteral("   ") << none;
    }

    void classIconAssetFindsEveryKey()
    {
        QFETCH(QString, className);
        QFETCH(QString, asset);
        const auto found = classIconAsset(className);
        if (asset.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            // The placeholder equals no real path, so a missing entry fails with a readable
            // message.
            QCOMPARE(found.value_or(QStringLiteral("<none>")), asset);
        }
    }

    void avatarTableInOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("race");
        QTest::addColumn<QString>("asset");
        // Each pair is the race key and the stem of its file name. They differ for gnome, owlin
        // and tiefling, and both spellings are compared letter for letter.
        const char* const races[][2] = {
            {"human", "human"},   {"elf", "elf"},     {"dwarf", "dwarf"},     {"gnome", "ghnome"},
            {"tabaxi", "tabaxi"}, {"owlin", "owlyn"}, {"kenku", "kenku"},     {"dragonborn", "dragonborn"},
            {"panda", "panda"},   {"orc", "orc"},     {"halfelf", "halfelf"}, {"tiefling", "tifling"}};
        int index = 0;
        for (const auto& race : races) {
            // The index runs on across races, two pictures each: elf is the second race, so elf_1
            // is 2 and elf_2 is 3. Twelve races give 0 to 23.
            for (int n = 1; n <= 2; ++n, ++index) {
                QTest::addRow("%d", index)
                    << index << QString::fromLatin1(race[0])
                    << QStringLiteral("icons/races/%1_%2.png").arg(QLatin1String(race[1])).arg(n);
            }
        }
    }

    void avatarTableInOrder()
    {
        QFETCH(int, index);
        QFETCH(QString, race);
        QFETCH(QString, asset);
        const LocalAvatarOption& option = localAvatarOptions().at(size_t(index));
        // An option's stored index must equal its position, and the lookup by index below must
        // agree with the list; reordering the table breaks this.
        QCOMPARE(option.index, index);
        QCOMPARE(option.raceKey, race);
        QCOMPARE(option.assetPath, asset);
        QCOMPARE(avatarAssetByIndex(index).value_or(QString()), asset);
    }

    void avatarIndexOutsideTheTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addRow("-1") << -1;
        // The first index past the end, as the table's last is 23.
        QTest::addRow("24") << 24;
        QTest::addRow("1000") << 1000;
        // Negating this value overflows, so it also exercises the extreme end of the negative
        // range.
        QTest::addRow("lowest int") << std::numeric_limits<int>::min();
    }

    void avatarIndexOutsideTheTable()
    {
        QFETCH(int, index);
        QVERIFY(!avatarAssetByIndex(index));
    }

    // Every name the tables hand out is a picture the program can draw, and it covers a real part
    // of its field (a broken drawing renders empty).
    void everyPictureIsDrawn_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QSize>("small");
        QTest::addColumn<QSize>("large");
        QTest::addColumn<double>("minimumCoverage");
        QSet<QString> emblems;
        for (const char* name : {"artificer", "barbarian", "bard", "cleric", "druid", "fighter", "monk", "paladin",
                                 "ranger", "rogue", "sorcerer", "warlock", "wizard"}) {
            // value() throws if a class has no emblem, so a gap in the lookup cannot pass
            // unnoticed.
            emblems.insert(classIconAsset(QString::fromLatin1(name)).value());
        }
        // The set drops duplicates, so 13 also proves that no two classes share an emblem.
        QCOMPARE(emblems.size(), 13);
        for (const QString& emblem : emblems) {
            // Emblems are round-badge sized, and leave the corners of their square free.
            QTest::addRow("%s", qPrintable(emblem)) << emblem << QSize(28, 28) << QSize(200, 200) << 0.2;
        }
        // At 150x200 a minimum of 0.99 allows at most 300 of 30000 pixels to be fully transparent.
        for (const LocalAvatarOption& option : localAvatarOptions()) {
            // Portraits fill their whole frame.
            QTest::addRow("%s", qPrintable(option.assetPath))
                << option.assetPath << QSize(40, 53) << QSize(150, 200) << 0.99;
        }
    }

    void everyPictureIsDrawn()
    {
        QFETCH(QString, asset);
        QFETCH(QSize, small);
        QFETCH(QSize, large);
        QFETCH(double, minimumCoverage);
        QVERIFY2(AssetPictures::exists(asset), qPrintable(asset));
        for (const QSize size : {small, large}) {
            // With a ratio of 1.0 device pixels equal logical ones, so the pixmap's size can be
            // compared with the requested size directly.
            const QPixmap picture = AssetPictures::pixmap(asset, size, 1.0, AssetPictures::Scaling::fit);
            QVERIFY(!picture.isNull());
            QCOMPARE(picture.size(), size);
            QVERIFY2(coverage(picture) >= minimumCoverage,
                     qPrintable(QStringLiteral("%1 at %2: %3").arg(asset).arg(size.width()).arg(coverage(picture))));
        }
    }

    // The same path is drawn at two ratios, then asked for again to see which requests cause a new
    // rendering.
    void picturesAreSharpAtEveryRatioAndCachedPerSize()
    {
        const QString asset = QStringLiteral("icons/races/elf_1.png");
        const QPixmap one = AssetPictures::pixmap(asset, QSize(90, 120), 1.0);
        const QPixmap two = AssetPictures::pixmap(asset, QSize(90, 120), 2.0);
        QCOMPARE(one.size(), QSize(90, 120));
        QCOMPARE(two.size(), QSize(180, 240)); // drawn at the device's pixels, not scaled up
        QCOMPARE(two.devicePixelRatio(), 2.0);

        // Read after both ratios have been drawn, so repeating them must add nothing. Only the
        // difference counts, since other tests in this process render too.
        const int before = AssetPictures::renderCount();
        (void)AssetPictures::pixmap(asset, QSize(90, 120), 1.0);
        (void)AssetPictures::pixmap(asset, QSize(90, 120), 2.0);
        QCOMPARE(AssetPictures::renderCount(), before);
        (void)AssetPictures::pixmap(asset, QSize(91, 120), 1.0);
        // One pixel more in width is a different cache entry, so exactly one new rendering is due.
        QCOMPARE(AssetPictures::renderCount(), before + 1);
    }

    void unknownPicturesDrawNothing_data()
    {
        QTest::addColumn<QString>("asset");
        // Has the form of a real portrait path, but names a race that is not in the avatar table.
        QTest::addRow("missing") << QStringLiteral("icons/races/goblin_1.png");
        QTest::addRow("empty") << QString();
        // A path that climbs out of the picture folder must be refused, whether or not it names an
        // existing file.
        QTest::addRow("outside the pictures") << QStringLiteral("../theme/fonts/MaterialIcons-Regular.ttf");
    }

    void unknownPicturesDrawNothing()
    {
        QFETCH(QString, asset);
        QVERIFY(!AssetPictures::exists(asset));
        // An unknown picture gives a null pixmap, not a blank one of the requested size.
        QVERIFY(AssetPictures::pixmap(asset, QSize(40, 40), 1.0).isNull());
    }
};

// Supplies the application object that QPixmap needs. The class is declared in a .cpp, so its moc
// output has to be included after it.
QTEST_MAIN(CharacterImageryTest)
#include "character_imagery_test.moc"
