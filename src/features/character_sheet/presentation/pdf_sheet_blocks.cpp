/*
 * Places the headings, table headers and value boxes of the printed sheet by measuring text
 * against the flow's device and moving the flow's cursor. Measuring and cursor moves run with or
 * without a painter, and only the drawing is skipped, so the counting run breaks pages where the
 * painted one does. The flow holds one continuation at a time: heading, subheading and tableHeader
 * each replace it, and a page break runs the latest. heading has to come before the other two in a
 * section, because the repeated title is read from m_section.
 */
#include "features/character_sheet/presentation/pdf_sheet_blocks.h"

#include "app/theme/app_text_style.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

using namespace pdfpalette;

QFont pdfpalette::face(qreal points, int weight)
{
    QFont font;
    font.setFamilies(AppTextStyle::families(AppFontFamily::sans));
    // Lets Qt fall back to some other sans-serif face when none of the families is installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

PdfSheetBlocks::PdfSheetBlocks(PdfPageFlow& flow)
    : m_flow(flow)
{
}

PdfSheetBlocks::~PdfSheetBlocks()
{
    m_flow.setContinuation({});
}

void PdfSheetBlocks::hairline(qreal y, const QColor& colour, qreal thickness)
{
    if (QPainter* p = m_flow.painter()) {
        p->setPen(QPen(colour, mm(thickness)));
        p->drawLine(QPointF(left(), y), QPointF(left() + width(), y));
    }
}

void PdfSheetBlocks::heading(const QString& title)
{
    // What ends the previous section must not carry its title onto the next page.
    m_flow.setContinuation({});
    const QFont font = face(11.5, 700);
    const qreal height = m_flow.lineHeight(font) + mm(2.5);
    // Asks for the gap, the title with its rule and three 9 pt lines in one go. The break, if
    // there is one, comes before anything is placed.
    m_flow.ensure(mm(5) + height + 3 * m_flow.lineHeight(face(9)));
    // Read after ensure: on a page just started the gap would only push the title down.
    if (!m_flow.atPageTop()) {
        m_flow.advance(mm(5));
    }
    m_flow.paragraph(title, font, accent);
    // The rule is drawn 0.3 mm below the title without moving the cursor; the 2.5 mm advance then
    // clears it.
    hairline(m_flow.y() + mm(0.3), accent, 0.35);
    m_flow.advance(mm(2.5));
    m_section = title;
    // Installed last, so a break inside the title itself does not print the title as continued.
    m_flow.setContinuation([this] { continued(); });
}

void PdfSheetBlocks::continued()
{
    m_flow.paragraph(m_section + QStringLiteral(" (продолжение)"), face(9, 700), accent, mm(1.5));
}

void PdfSheetBlocks::subheading(const QString& title)
{
    // Drops the header of a table placed earlier in the section, which must not reappear above
    // this group. The section title still does.
    m_flow.setContinuation([this] { continued(); });
    const QFont font = face(9.5, 700);
    m_flow.ensure(m_flow.lineHeight(font) + 2 * m_flow.lineHeight(face(9)));
    m_flow.paragraph(title, font, ink, mm(0.8));
}

void PdfSheetBlocks::tableHeader(const QList<PdfTextCell>& cells)
{
    m_flow.ensure(m_flow.rowHeight(cells) + 2 * m_flow.lineHeight(face(9)));
    placeTableHeader(cells);
    // A table that goes on over a page break gets its header again.
    m_flow.setContinuation([this, cells] {
        // The callback owns a copy of `cells`, so the caller's list may be gone when the page
        // breaks.
        continued();
        placeTableHeader(cells);
    });
}

// Checks for no room itself: tableHeader has done so, and in a continuation the cursor is near the
// top of a new page.
void PdfSheetBlocks::placeTableHeader(const QList<PdfTextCell>& cells)
{
    m_flow.row(cells, mm(0.6));
    hairline(m_flow.y(), rule, 0.3);
    m_flow.advance(mm(1));
}

void PdfSheetBlocks::boxes(const QList<PdfBox>& items, int perLine)
{
    const qreal gap = mm(3);
    const qreal pad = mm(1.8);
    // `perLine` must be at least 1, being both the divisor here and the step of the loop below.
    // With 4 boxes on 180 mm, three gaps take 9 mm and each box gets 42.75 mm, of which 39.15 mm
    // is left inside the padding.
    const qreal boxWidth = (width() - gap * (perLine - 1)) / perLine;
    const qreal inner = boxWidth - 2 * pad;
    const QFont labelFont = face(7.5, 600);
    const QFont valueFont = face(12, 700);
    const QFont noteFont = face(7.5);
    const QFont figureFont = face(10, 700);
    // The rectangle is practically endless downwards, so only the width limits the text and the
    // result is its full wrapped height.
    const auto textHeight = [this](const QString& text, const QFont& font, qreal w) {
        return QFontMetricsF(font, &m_flow.device())
            .boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, text)
            .height();
    };
    for (int start = 0; start < items.size(); start += perLine) {
        // The last line may be shorter: 7 items at 3 per line give 3, 3 and 1, and the single box
        // keeps its normal width.
        const QList<PdfBox> line = items.mid(start, perLine);
        // Values of one line stand at one height, below the tallest label.
        qreal labelHeight = 0;
        for (const PdfBox& box : line) {
            labelHeight = std::max(labelHeight, textHeight(box.label, labelFont, inner));
        }
        qreal height = 0;
        for (const PdfBox& box : line) {
            const qreal figureWidth =
                box.figure.isEmpty() ? 0 : QFontMetricsF(figureFont, &m_flow.device()).horizontalAdvance(box.figure);
            // This sum has to match the steps of `y` in the drawing loop below, or text would run
            // out of its frame. The figure narrows the value, which may then wrap onto more lines.
            qreal h = 2 * pad + labelHeight + mm(0.8) + textHeight(box.value, valueFont, inner - figureWidth);
            if (!box.note.isEmpty()) {
                h += mm(0.6) + textHeight(box.note, noteFont, inner);
            }
            height = std::max(height, h);
        }
        m_flow.ensure(height);
        // Taken after ensure, which may have moved the cursor to a new page.
        const qreal top = m_flow.y();
        for (int i = 0; i < line.size(); ++i) {
            QPainter* p = m_flow.painter();
            if (p == nullptr) {
                // Leaves only the drawing loop; the advance below still runs in the counting run.
                break;
            }
            const PdfBox& box = line.at(i);
            const QRectF frame(left() + i * (boxWidth + gap), top, boxWidth, height);
            p->setPen(QPen(boxBorder, mm(0.25)));
            p->setBrush(boxFill);
            p->drawRoundedRect(frame, mm(1.2), mm(1.2));
            // The painter is shared, so a brush left set would fill shapes drawn later.
            p->setBrush(Qt::NoBrush);
            qreal y = top + pad;
            const qreal x = frame.left() + pad;
            p->setPen(muted);
            p->setFont(labelFont);
            p->drawText(QRectF(x, y, inner, labelHeight), Qt::TextWordWrap, box.label);
            y += labelHeight + mm(0.8);
            qreal figureWidth = 0;
            if (!box.figure.isEmpty()) {
                figureWidth = QFontMetricsF(figureFont, &m_flow.device()).horizontalAdvance(box.figure);
                p->setPen(accent);
                p->setFont(figureFont);
                p->drawText(QRectF(x, y, inner, textHeight(box.figure, figureFont, inner)),
                            Qt::AlignRight | Qt::AlignTop, box.figure);
            }
            const qreal valueHeight = textHeight(box.value, valueFont, inner - figureWidth);
            p->setPen(ink);
            p->setFont(valueFont);
            p->drawText(QRectF(x, y, inner - figureWidth, valueHeight), Qt::TextWordWrap, box.value);
            y += valueHeight + mm(0.6);
            if (!box.note.isEmpty()) {
                p->setPen(muted);
                p->setFont(noteFont);
                p->drawText(QRectF(x, y, inner, textHeight(box.note, noteFont, inner)), Qt::TextWordWrap, box.note);
            }
        }
        m_flow.advance(height + mm(2.5));
    }
}

// Draws at the given point and leaves the cursor alone, as square and hairline do, so the caller
// has to make the room.
void PdfSheetBlocks::mark(qreal x, qreal y, qreal diameter, bool filled, const QColor& colour)
{
    if (QPainter* p = m_flow.painter()) {
        p->setPen(QPen(colour, mm(0.25)));
        p->setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
        p->drawEllipse(QPointF(x, y), diameter / 2, diameter / 2);
        p->setBrush(Qt::NoBrush);
    }
}

void PdfSheetBlocks::square(qreal x, qreal y, qreal side, bool filled)
{
    if (QPainter* p = m_flow.painter()) {
        p->setPen(QPen(accent, mm(0.3)));
        p->setBrush(filled ? QBrush(accent) : QBrush(Qt::NoBrush));
        p->drawRect(QRectF(x, y, side, side));
        p->setBrush(Qt::NoBrush);
    }
}
