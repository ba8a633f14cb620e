/*
 * Prints characters to real PDF files and reads those files back with poppler's tools, so the
 * checks apply to the finished document and not to the writer's own account of it. Character JSON
 * from the fixture, sometimes extended by the builders here, becomes a CharacterDetail, is written
 * into one temporary folder shared by the slots, and returns as text, a page count or a font
 * table. Failed writes, overwriting and the naming of files are covered too. Qt Test runs
 * initTestCase first, and a slot with a _data partner runs once per row.
 */
#include "features/character_sheet/character_fixture.h"
#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_pdf.h"
#include "features/character_sheet/presentation/pdf_reading.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

using pdfreading::layoutText;
using pdfreading::pagesOf;
using pdfreading::runTool;

// Trims the text and turns each run of whitespace, line breaks included, into one space. Column
// padding or a wrapped line in the extracted text then can't hide a phrase from contains().
QString collapsed(const QString& text)
{
    return text.simplified();
}

// The demo wizard with a spell book as a level-5 caster keeps it: cantrips and three spell levels.
Json fullSpellBook()
{
    Json c = fixture::character();
    const std::vector<std::pair<std::string, int>> spells = {
        {"Свет", 0},        {"Волшебная рука", 0}, {"Луч холода", 0},        {"Волшебная стрела", 1},
        {"Щит", 1},         {"Усыпление", 1},      {"Обнаружение магии", 1}, {"Туманный шаг", 2},
        {"Невидимость", 2}, {"Огненный шар", 3},   {"Контрзаклинание", 3},   {"Полёт", 3}};
    // Ids count up from here, so the twelve added spells get 100 to 111 and stay distinct from one
    // another.
    int id = 100;
    for (const auto& [name, level] : spells) {
        c["spells"].push_back({{"id", id++}, {"name", name}, {"level", level}, {"description", "Описание."}});
    }
    // Level 3 slots are described in two places, and the used count must agree in both: 2 total
    // minus 0 used leaves 2 available.
    c["spell_slot_rows"]["3"] = {{"total", 2}, {"used", 0}, {"available", 2}};
    c["used_spell_slots"]["3"] = 0;
    c["features"].push_back({{"id", 40},
                             {"name", "Традиция воплощения"},
                             {"description", "Заклинания школы воплощения обходят союзников в зоне действия, "
                                             "а заговоры этой школы наносят половину урона даже при успешном "
                                             "спасброске цели."}});
    return c;
}

// A character whose story runs over several pages: numbered words, so that a lost line shows.
Json longStory(int words)
{
    Json c = fixture::character();
    QStringList text;
    for (int i = 1; i <= words; ++i) {
        text << QStringLiteral("слово%1").arg(i);
    }
    c["background"] = text.join(QLatin1Char(' ')).toStdString();
    return c;
}

} // namespace

// The printed sheet, written to a real file and read back with poppler's tools.
class CharacterSheetPdfTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and is removed with it. Files stay from slot to slot, so a
    // slot that needs its own file picks its own name.
    QTemporaryDir m_dir;

    // Returns the path of the written file, or an empty string after logging the error, so callers
    // check for empty before reading. On failure the pages argument is left untouched; on success
    // it gets the count the writer reports, which callers compare with the file's own.
    QString write(const CharacterDetail& character, const QString& name, int* pages = nullptr)
    {
        const QString path = m_dir.filePath(name);
        CharacterSheetPdf pdf(character);
        if (!pdf.write(path)) {
            qWarning() << "write failed:" << pdf.errorString();
            return {};
        }
        if (pages != nullptr) {
            *pages = pdf.pageCount();
        }
        return path;
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the other slots, so a missing tool shows up once and not
    // as a string of unreadable sheets.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is needed; scripts/install-deps installs it");
    }

    void holdsEverySectionOfTheCharacter_data()
    {
        QTest::addColumn<QString>("characterJson");
        QTest::addColumn<int>("maxPages");
        QTest::addRow("level-5 wizard") << QString::fromUtf8(fixture::characterText()) << 2;
        QTest::addRow("level-5 wizard with a full spell book") << QString::fromStdString(fullSpellBook().dump()) << 2;
    }

    void holdsEverySectionOfTheCharacter()
    {
        QFETCH(QString, characterJson);
        QFETCH(int, maxPages);
        const CharacterDetail c = CharacterDetail::fromJson(Json::parse(characterJson.toStdString()));
        int pages = 0;
        const QString path = write(c, QStringLiteral("sheet.pdf"), &pages);
        QVERIFY(!path.isEmpty());
        // Compares two separate counts: the one read from the file and the one the writer
        // reported.
        QCOMPARE(pagesOf(path), pages);
        QVERIFY2(pages >= 1 && pages <= maxPages, qPrintable(QStringLiteral("%1 pages").arg(pages)));

        const QString text = layoutText(path);
        QVERIFY(!text.isEmpty());
        QCOMPARE(pdfreading::missingFromSheet(c, text), QStringList());
        const QString flat = collapsed(text);
        // Only the part before the first " / " is looked for; a string without that separator is
        // used whole.
        QVERIFY(flat.contains(CharacterSheetFormat::raceAndClasses(c).section(QStringLiteral(" / "), 0, 0)));
        // The texts the fixture has are all there to be found, not skipped as absent.
        for (const std::optional<QString>& story : {c.background, c.personalityTraits, c.ideals, c.bonds, c.flaws}) {
            QVERIFY(story && !story->isEmpty());
        }
        // Both markers take the same number, so this is the last page's footer: two pages give
        // "Страница 2 из 2".
        QVERIFY(flat.contains(QStringLiteral("Страница %1 из %1").arg(pages)));
    }

    void embedsTheFontsItUses()
    {
        const QString path = write(CharacterDetail::fromJson(fixture::character()), QStringLiteral("fonts.pdf"));
        QVERIFY(!path.isEmpty());
        const QStringList lines =
            runTool(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A heading and a separator line, then one line per font whose "emb" column says yes or no.
        QVERIFY(lines.size() > 2);
        for (const QString& line : lines.mid(2)) {
            // Columns are counted from the end because a font type such as "CID TrueType" contains
            // a space itself. A line ends with emb, sub, uni and the two numbers of the object ID,
            // so in "yes yes no 12 0" the fifth from the end is emb.
            const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY2(columns.size() >= 5 && columns.at(columns.size() - 5) == QStringLiteral("yes"), qPrintable(line));
        }
    }

    void longTextContinuesOnTheNextPages()
    {
        // Must be enough text for at least three pages, or the check on the page count below
        // fails.
        constexpr int words = 2500;
        int pages = 0;
        const QString path = write(CharacterDetail::fromJson(longStory(words)), QStringLiteral("story.pdf"), &pages);
        QVERIFY(!path.isEmpty());
        QVERIFY2(pages > 2, qPrintable(QString::number(pages)));
        QCOMPARE(pagesOf(path), pages);
        // Every word is there, in order, across the page breaks (the footers in between).
        const QString text = layoutText(path);
        const QRegularExpression word(QStringLiteral("слово(\\d+)"));
        int expected = 1;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const int n = it.next().captured(1).toInt();
            // Stops at the first lost, repeated or swapped word: if 42 follows 40, n is 42 while
            // expected is 41.
            QCOMPARE(n, expected);
            ++expected;
        }
        // The loop alone would accept a story cut short. Ending at word 2400 leaves expected at
        // 2401, not 2501.
        QCOMPARE(expected, words + 1);
        for (int page = 1; page <= pages; ++page) {
            QVERIFY(text.contains(QStringLiteral("Страница %1 из %2").arg(page).arg(pages)));
        }
        // Each page the story goes on to says whose section it is.
        const QString last = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"),
                                      QString::number(pages), QStringLiteral("-layout"), path, QStringLiteral("-")});
        // The -f and -l options limited the output to the last page. Trimming drops the layout's
        // leading blanks, so the heading has to be the first text there.
        QVERIFY2(last.trimmed().startsWith(QStringLiteral("Бэкграунд и сведения (продолжение)")),
                 qPrintable(last.left(80)));
    }

    void bareCharacterGivesOnePage()
    {
        // An empty JSON object has to load without error, and the sheet then prints a placeholder
        // for the name.
        int pages = 0;
        const QString path = write(CharacterDetail::fromJson(Json::object()), QStringLiteral("bare.pdf"), &pages);
        QVERIFY(!path.isEmpty());
        QCOMPARE(pages, 1);
        const QString flat = collapsed(layoutText(path));
        QVERIFY(flat.contains(QStringLiteral("Без имени")));
        QVERIFY(flat.contains(QStringLiteral("Характеристики и спасброски")));
        // No section is printed empty.
        QVERIFY(!flat.contains(QStringLiteral("Заклинания")));
        QVERIFY(!flat.contains(QStringLiteral("Инвентарь")));
    }

    // Three ways for a path to be unusable: its parent doesn't exist, it is itself a folder, or
    // its parent is a plain file.
    void unwritableTargetFailsAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("target"); // relative to the test's folder
        QTest::addRow("missing folder") << "missing/folder/sheet.pdf";
        QTest::addRow("a folder") << "existing-folder";
        QTest::addRow("under a plain file") << "plain.txt/sheet.pdf";
    }

    void unwritableTargetFailsAndLeavesNothing()
    {
        QFETCH(QString, target);
        // Runs again for each row, which does no harm: mkpath succeeds when the folder is already
        // there, and reopening the file just leaves it empty.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("existing-folder")));
        QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Earlier slots may have left their sheets here, so the listing is compared before and
        // after instead of being expected to be empty.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        CharacterSheetPdf pdf(CharacterDetail::fromJson(fixture::character()));
        QVERIFY(!pdf.write(m_dir.filePath(target)));
        QVERIFY(!pdf.errorString().isEmpty());
        // A failed write reports no pages at all, even though the character itself could be
        // printed.
        QCOMPARE(pdf.pageCount(), 0);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("existing-folder"))).isDir());
    }

    // The order matters: the long sheet goes first, so that anything left of it under the shorter
    // one would show in the page count or the text.
    void rewritingReplacesTheFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("again.pdf"));
        CharacterSheetPdf first(CharacterDetail::fromJson(longStory(2500)));
        QVERIFY(first.write(path));
        CharacterSheetPdf second(CharacterDetail::fromJson(fixture::character()));
        QVERIFY(second.write(path));
        QCOMPARE(pagesOf(path), second.pageCount());
        // The trailing space ties the search to the story's first word, so that "слово10" wouldn't
        // match.
        QVERIFY(!layoutText(path).contains(QStringLiteral("слово1 ")));
    }

    void fileNameIsSafeOnEverySystem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addRow("plain name") << "Элара Звёздный Свет"
                                    << "Элара Звёздный Свет.pdf";
        // Five characters each become an underscore, the colon, both angle brackets, the slash and
        // the question mark, while the « » quotes stay.
        QTest::addRow("refused characters") << "Мирра: «Тень» <2/3>?"
                                            << "Мирра_ «Тень» _2_3__.pdf";
        QTest::addRow("line breaks and tabs") << "Брат\n\tАларик"
                                              << "Брат Аларик.pdf";
        QTest::addRow("dots and spaces at the ends") << "  ..Зуко.. "
                                                     << "Зуко.pdf";
        QTest::addRow("empty") << ""
                               << "Персонаж.pdf";
        // A name made up only of refused characters gets the default name, not a row of
        // underscores.
        QTest::addRow("nothing usable") << "???"
                                        << "Персонаж.pdf";
        // Windows reserves "con" even with an extension, so the underscore goes before ".pdf".
        QTest::addRow("device name") << "con"
                                     << "con_.pdf";
        // The limit of 100 characters applies to the name alone; with ".pdf" the result has 104.
        QTest::addRow("long name") << QString(150, QChar(u'я')) << QString(100, QChar(u'я')) + ".pdf";
    }

    void fileNameIsSafeOnEverySystem()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QCOMPARE(CharacterSheetPdf::fileNameFor(name), fileName);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The expected path is built from the same system lookup, so the check holds on any
        // machine. Only strings are compared and nothing is written to the documents folder.
        QCOMPARE(CharacterSheetPdf::defaultPathFor(name), QDir(documents).filePath(fileName));
    }
};

// Supplies main() with the application object. The .moc include after it is needed because a
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(CharacterSheetPdfTest)
#include "character_sheet_pdf_test.moc"
