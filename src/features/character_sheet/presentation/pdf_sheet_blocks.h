#pragma once

#include "features/character_sheet/presentation/pdf_page_flow.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// The print palette: dark ink on white, a muted ink for labels, the theme's teal darkened until it
// reads on paper, and light greys for rules and box fills.
namespace pdfpalette {
inline const QColor ink{0x1C, 0x23, 0x26};
inline const QColor muted{0x5D, 0x6B, 0x70};
inline const QColor accent{0x1F, 0x66, 0x5E};
inline const QColor rule{0xBF, 0xC9, 0xCC};
inline const QColor boxFill{0xF2, 0xF6, 0xF6};
inline const QColor boxBorder{0xC9, 0xD3, 0xD5};

// The theme's sans-serif face (Cyrillic included) at a size in points.
[[nodiscard]] QFont face(qreal points, int weight = 400);
} // namespace pdfpalette

// A labelled value in a framed box: label over value, with an optional note under it and an
// optional figure at the right of the value.
struct PdfBox {
    QString label;
    QString value;
    QString note;
    QString figure;
};

// The building blocks of the printed sheet, placed on one PdfPageFlow: section headings that come
// back at the top of each page their section continues on, tables whose header does too, framed
// value boxes, rules, and the small marks a player ticks at the table. Painting calls do nothing in
// the flow's counting run.
class PdfSheetBlocks {
public:
    explicit PdfSheetBlocks(PdfPageFlow& flow);
    // The continuations refer to these blocks: they end with them.
    ~PdfSheetBlocks();
    PdfSheetBlocks(const PdfSheetBlocks&) = delete;
    PdfSheetBlocks& operator=(const PdfSheetBlocks&) = delete;

    [[nodiscard]] PdfPageFlow& flow() const { return m_flow; }
    [[nodiscard]] qreal mm(qreal v) const { return m_flow.mm(v); }
    [[nodiscard]] qreal left() const { return m_flow.content().left(); }
    [[nodiscard]] qreal width() const { return m_flow.content().width(); }

    // A section title with a rule under it. It is never left alone at the foot of a page: it moves
    // to the next page with room for a few lines of what follows.
    void heading(const QString& title);
    // A group title within the section.
    void subheading(const QString& title);
    // A table's column titles (one cell each) with a rule under them.
    void tableHeader(const QList<PdfTextCell>& cells);
    // Boxes side by side, `perLine` to a line; every box of a line takes the height of the tallest.
    void boxes(const QList<PdfBox>& items, int perLine);

    // A thin rule across the content at `y`.
    void hairline(qreal y, const QColor& colour, qreal thickness = 0.2);
    // A small round mark, filled or hollow, centred on (x, y).
    void mark(qreal x, qreal y, qreal diameter, bool filled, const QColor& colour);
    // A small square, filled (equipped) or hollow (can be equipped), with its top-left at (x, y).
    void square(qreal x, qreal y, qreal side, bool filled);

private:
    // The title of the section that goes on, at the top of a new page.
    void continued();
    void placeTableHeader(const QList<PdfTextCell>& cells);

    PdfPageFlow& m_flow;
    QString m_section;
};
