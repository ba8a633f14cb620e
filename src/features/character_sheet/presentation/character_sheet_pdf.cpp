/*
 * Prints one character into a PDF in two passes over the same sections: the first only counts
 * pages, the second draws them with a footer that needs the total. write() wraps render() in a
 * QSaveFile, so a page count of 0 or a failed commit leaves the target file untouched. The file
 * name functions stand apart from this and turn a character's name into a suggested path.
 */
#include "features/character_sheet/presentation/character_sheet_pdf.h"

#include "features/character_sheet/presentation/character_sheet_pdf_sections.h"
#include "features/character_sheet/presentation/pdf_page_flow.h"
#include "features/character_sheet/presentation/pdf_sheet_blocks.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>

using namespace pdfpalette;

namespace {

// Device resolution of the document: fine enough for the drawn marks; text and rules are vectors.
constexpr int dotsPerInch = 300;
// Page margins in millimetres; the footer stands in the bottom margin.
constexpr qreal marginSide = 14;
constexpr qreal marginTop = 13;
// The footer rule stands 5 mm below the content and its text 1 mm lower, which leaves 11 mm for
// the text line and the paper edge.
constexpr qreal marginBottom = 17;

} // namespace

CharacterSheetPdf::CharacterSheetPdf(CharacterDetail character)
    : m_character(std::move(character))
{
}

int CharacterSheetPdf::render(QPdfWriter& writer)
{
    // Resolution and page layout must be set before anything is measured, as width() and height()
    // below depend on both. The writer's own margins are zero, so the page rectangle is the full
    // sheet and the margins are taken off by hand.
    writer.setResolution(dotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(m_character.name);
    writer.setCreator(QStringLiteral("Emberhall"));

    // 300 / 25.4 is about 11.8 units per millimetre, so the 14 mm side margin is about 165 units.
    const qreal unitsPerMm = dotsPerInch / 25.4;
    const QRectF page(0, 0, writer.width(), writer.height());
    const QRectF content = page.adjusted(marginSide * unitsPerMm, marginTop * unitsPerMm, -marginSide * unitsPerMm,
                                         -marginBottom * unitsPerMm);

    // First the pages are counted, so that every footer can say how many there are.
    PdfPageFlow counting(writer, nullptr, content);
    // The null painter makes this a dry run. Writer and content rectangle must be the same as in
    // the drawing pass, or the total could differ from the pages drawn.
    CharacterSheetPdfSections(m_character, counting).print();
    const int total = counting.page();

    QPainter painter;
    if (!painter.begin(&writer)) {
        m_pages = 0;
        return 0;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    PdfPageFlow flow(writer, &painter, content);
    const QString name = m_character.name;
    // Holds flow by reference, which works because flow lives until render() returns; the other
    // values are copied.
    flow.setPageDecoration([&flow, content, total, name](QPainter& p, int pageNumber) {
        const qreal y = content.bottom() + flow.mm(5);
        p.setPen(QPen(rule, flow.mm(0.2)));
        p.drawLine(QPointF(content.left(), y), QPointF(content.right(), y));
        const QFont font = face(7.5);
        p.setFont(font);
        p.setPen(muted);
        const QRectF band(content.left(), y + flow.mm(1), content.width(), QFontMetricsF(font, p.device()).height());
        p.drawText(band, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Emberhall · ") + name);
        p.drawText(band, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Страница %1 из %2").arg(pageNumber).arg(total));
    });
    CharacterSheetPdfSections(m_character, flow).print();
    flow.finish();
    // The document counts only if the painter ended well; otherwise the result is 0, which write()
    // takes as failure.
    const bool ended = painter.end();
    m_pages = ended ? flow.page() : 0;
    return m_pages;
}

bool CharacterSheetPdf::write(const QString& path)
{
    m_error.clear();
    m_pages = 0;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("не удалось открыть файл для записи (%1)").arg(file.errorString());
        return false;
    }
    {
        // The inner block destroys the writer before commit(), so nothing still writes to the file
        // when it replaces the old one.
        QPdfWriter writer(&file);
        if (render(writer) == 0) {
            file.cancelWriting();
            m_error = QStringLiteral("не удалось сформировать документ");
            return false;
        }
    }
    if (!file.commit()) {
        // render() has already stored its count, so it is cleared again: no document was saved.
        m_pages = 0;
        m_error = QStringLiteral("не удалось записать файл (%1)").arg(file.errorString());
        return false;
    }
    return true;
}

QString CharacterSheetPdf::fileNameFor(const QString& characterName)
{
    // Characters Windows refuses in file names, and control characters, become "_".
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    QString safe;
    // simplified() first trims the ends and turns tabs and line breaks into single spaces, so
    // these do not become "_".
    for (const QChar c : characterName.simplified()) {
        safe += (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c)) ? QChar(u'_') : c;
    }
    // Cut before the trimming below, since the cut itself can leave a space or dot at the end.
    safe.truncate(100);
    // Windows drops trailing dots and spaces; a leading dot hides the file elsewhere.
    while (!safe.isEmpty() && (safe.endsWith(u'.') || safe.endsWith(u' '))) {
        safe.chop(1);
    }
    while (!safe.isEmpty() && (safe.startsWith(u'.') || safe.startsWith(u' '))) {
        safe.remove(0, 1);
    }
    if (safe.isEmpty() || safe.count(u'_') == safe.size()) {
        safe = QStringLiteral("Персонаж");
    }
    // Device names stay reserved on Windows whatever extension follows them.
    static const QStringList reserved = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        }
        return names;
    }();
    // Only a whole name matches, in any case: "con" becomes "con_.pdf", while "Conan" stays.
    if (reserved.contains(safe, Qt::CaseInsensitive)) {
        safe += u'_';
    }
    return safe + QStringLiteral(".pdf");
}

// Only joins the path; neither the folder nor the file is created here.
QString CharacterSheetPdf::defaultPathFor(const QString& characterName)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(fileNameFor(characterName));
}
