/*
 * Sets rows of text down a page from a moving cursor and starts a new page when the next line does
 * not fit. row() wraps the cells, asks ensure() for room before each line and draws at the cursor;
 * paragraph() is a row of one cell. Without a painter the same steps run but nothing is drawn and
 * the device turns no page, so a dry run still counts pages. newPage() decorates the page it
 * leaves, so finish() must be called once at the end for the last one.
 */
#include "features/character_sheet/presentation/pdf_page_flow.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Lines are set a little apart from each other for reading on paper.
constexpr qreal lineSpacing = 1.18;

// A cell laid out into lines of its width. Line breaks in the text are kept.
std::unique_ptr<QTextLayout> layOut(const PdfTextCell& cell, QPaintDevice* device)
{
    QString text = cell.text;
    // QTextLayout does not break at a newline character, but it does at a line separator.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(text, cell.font, device);
    QTextOption option(cell.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        // The width is kept at 1 or more, so a cell with no room still gets a valid line width.
        line.setLineWidth(std::max<qreal>(1, cell.width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

} // namespace

PdfPageFlow::PdfPageFlow(QPagedPaintDevice& device, QPainter* painter, const QRectF& content)
    : m_device(device)
    , m_painter(painter)
    , m_content(content)
    , m_y(content.top())
{
}

qreal PdfPageFlow::mm(qreal millimetres) const
{
    // An inch is 25.4 mm, so 10 mm at 300 dots per inch is about 118 units.
    return millimetres * m_device.logicalDpiY() / 25.4;
}

qreal PdfPageFlow::pt(qreal points) const
{
    return points * m_device.logicalDpiY() / 72.0;
}

void PdfPageFlow::advance(qreal height)
{
    // Stops at the bottom edge, so a gap at the end of a page does not start a new one; the next
    // ensure() does.
    m_y = std::min(m_y + height, m_content.bottom());
}

bool PdfPageFlow::ensure(qreal height)
{
    // At the top of a page the answer is always to stay: a block taller than the page would not
    // fit on the next one either and would leave an empty page behind.
    if (m_y + height <= m_content.bottom() || atPageTop()) {
        return false;
    }
    newPage();
    return true;
}

void PdfPageFlow::newPage()
{
    if (m_painter != nullptr) {
        if (m_decoration) {
            // The decoration has to come before the device turns the page, since the painter then
            // draws on the new one.
            m_decoration(*m_painter, m_page);
        }
        m_device.newPage();
    }
    ++m_page;
    // Page number and cursor are set before the continuation runs, so what it sets starts at the
    // top of the new page.
    m_y = m_content.top();
    if (m_continuation) {
        // A copy: the continuation may set another one while it runs.
        const std::function<void()> continuation = m_continuation;
        continuation();
    }
}

void PdfPageFlow::finish()
{
    if (m_painter != nullptr && m_decoration) {
        m_decoration(*m_painter, m_page);
    }
}

qreal PdfPageFlow::lineHeight(const QFont& font) const
{
    // Measuring against the device gives heights in its own resolution instead of the screen's.
    return QFontMetricsF(font, &m_device).height() * lineSpacing;
}

qreal PdfPageFlow::rowHeight(const QList<PdfTextCell>& cells) const
{
    qreal height = 0;
    for (const PdfTextCell& cell : cells) {
        const std::unique_ptr<QTextLayout> layout = layOut(cell, &m_device);
        qreal cellHeight = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            cellHeight += layout->lineAt(i).height() * lineSpacing;
        }
        height = std::max(height, cellHeight);
    }
    return height;
}

void PdfPageFlow::row(const QList<PdfTextCell>& cells, qreal gapAfter)
{
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    int lines = 0;
    for (const PdfTextCell& cell : cells) {
        layouts.push_back(layOut(cell, &m_device));
        lines = std::max(lines, layouts.back()->lineCount());
    }
    // Works line by line across all cells, so a long row can go on over the page. Cells with fewer
    // lines are skipped once they run out, and each band is as high as its tallest line.
    for (int i = 0; i < lines; ++i) {
        qreal band = 0;
        for (const auto& layout : layouts) {
            if (i < layout->lineCount()) {
                band = std::max(band, layout->lineAt(i).height() * lineSpacing);
            }
        }
        ensure(band);
        if (m_painter != nullptr) {
            for (std::size_t c = 0; c < layouts.size(); ++c) {
                if (i >= layouts[c]->lineCount()) {
                    continue;
                }
                const QTextLine line = layouts[c]->lineAt(i);
                m_painter->setPen(cells[int(c)].color);
                // The line was laid out at its own height in the cell; it is drawn at the cursor.
                line.draw(m_painter, QPointF(cells[int(c)].x, m_y - line.y()));
            }
        }
        m_y += band;
    }
    advance(gapAfter);
}

void PdfPageFlow::paragraph(const QString& text, const QFont& font, const QColor& color, qreal gapAfter, qreal indent)
{
    // The indent is taken off the width as well, so the right edge stays at the content's edge.
    row({PdfTextCell{text, font, color, m_content.left() + indent, m_content.width() - indent}}, gapAfter);
}
