/*
 * Builds inventory tiles from entries with an empty callback and compares the description lines
 * they return for a given width. The table rows use short paragraphs at width 600, so the
 * paragraph rules decide the result; the last test uses 300, so that wrapping and cutting come
 * into play.
 */
#include "features/character_sheet/presentation/inventory_entry_tile.h"

#include <QTest>

Q_DECLARE_METATYPE(QStringList)

// An inventory tile's description: each shown line is one line of text, at most three of them,
// and the tile is tall enough for them.
class InventoryEntryTileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void descriptionLines_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("short") << "Топор с широким лезвием." << 600 << QStringList{"Топор с широким лезвием."};
        QTest::addRow("two paragraphs") << "Первый абзац.\nВторой абзац." << 600
                                        << QStringList{"Первый абзац.", "Второй абзац."};
        // The line holding two spaces counts as blank too, so four source lines give two shown
        // ones.
        QTest::addRow("blank lines dropped") << "Первый.\n\n  \nВторой." << 600 << QStringList{"Первый.", "Второй."};
        // The third line takes all the text that is left, joined by a space: "Три." and "Четыре."
        // share it.
        QTest::addRow("many paragraphs cut on the third line")
            << "Один.\nДва.\nТри.\nЧетыре." << 600 << QStringList{"Один.", "Два.", "Три. Четыре."};
    }
    void descriptionLines()
    {
        QFETCH(QString, description);
        QFETCH(int, width);
        QFETCH(QStringList, expected);
        CharacterInventoryEntry entry;
        entry.item.name = QStringLiteral("Флакон кислоты");
        entry.item.description = description;
        const InventoryEntryTile tile(entry, [] {});
        QCOMPARE(tile.descriptionLines(width), expected);
    }

    // A long wrapped text never hands a line break to a single line's box.
    void aLongDescriptionWrapsIntoSeparateLines()
    {
        CharacterInventoryEntry entry;
        entry.item.name = QStringLiteral("Acid (vial)");
        entry.item.description = QStringLiteral(
            "As an action, you can splash the contents of this vial onto a creature within 5 feet of you or throw "
            "the vial up to 20 feet, shattering it on impact.\nOn a hit, the target takes 2d6 acid damage.");
        const InventoryEntryTile tile(entry, [] {});
        const QStringList lines = tile.descriptionLines(300);
        QCOMPARE(lines.size(), InventoryEntryTile::maxDescriptionLines);
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
        }
        // U+2026 is the ellipsis: the last line must show that text was cut off.
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
    }
};

// Qt needs an application object with GUI support before fonts and widgets can be used.
QTEST_MAIN(InventoryEntryTileTest)
#include "inventory_entry_tile_test.moc"
