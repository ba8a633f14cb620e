#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;

// One piece of text of a printed row: where it stands across the page and how it is set. Its lines
// wrap within `width`.
struct PdfTextCell {
    QString text;
    QFont font;
    QColor color;
    qreal x = 0;
    qreal width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Top-to-bottom layout of printed pages. Content is placed at a cursor that moves down the page; a
// block that does not fit in what is left of the page starts the next one. Text is placed line by
// line, so a long text continues on the next page instead of being cut.
//
// The same layout runs twice: first without a painter, only to count the pages (the footer says
// "page n of m"), then with one. Every measure comes from the device, so both runs break the pages
// at the same places.
class PdfPageFlow {
public:
    // Paints the footer (or anything else that belongs to every page) when a page is finished.
    using PageDecoration = std::function<void(QPainter& painter, int page)>;

    // `painter` is null for the counting run. `content` is the part of each page the cursor uses.
    PdfPageFlow(QPagedPaintDevice& device, QPainter* painter, const QRectF& content);

    void setPageDecoration(PageDecoration decoration) { m_decoration = std::move(decoration); }
    // Placed at the top of every page started from now on, before the content that continues
    // there (the title of a section that goes on, a table's header). Empty for none.
    void setContinuation(std::function<void()> continuation) { m_continuation = std::move(continuation); }

    [[nodiscard]] QPainter* painter() const { return m_painter; }
    [[nodiscard]] QPagedPaintDevice& device() const { return m_device; }
    [[nodiscard]] const QRectF& content() const { return m_content; }
    [[nodiscard]] qreal y() const { return m_y; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] qreal remaining() const { return m_content.bottom() - m_y; }
    [[nodiscard]] bool atPageTop() const { return m_y <= m_content.top(); }

    // Device units per millimetre and per point of the device.
    [[nodiscard]] qreal mm(qreal millimetres) const;
    [[nodiscard]] qreal pt(qreal points) const;

    // Moves the cursor down; at the bottom of a page the rest of the move is dropped.
    void advance(qreal height);
    // Starts the next page unless `height` fits below the cursor (or the cursor is at the top of a
    // page already, where waiting would not help). True when a page was started.
    bool ensure(qreal height);
    void newPage();
    // Finishes the last page.
    void finish();

    // Places cells side by side, line by line: line n of every cell stands on one baseline band, and
    // a page break may fall between two bands. The cursor ends below the last band plus `gapAfter`.
    void row(const QList<PdfTextCell>& cells, qreal gapAfter = 0);
    // A single cell spanning the content width from `indent`.
    void paragraph(const QString& text, const QFont& font, const QColor& color, qreal gapAfter = 0, qreal indent = 0);

    // The height `cells` take when set as one row (without any page break).
    [[nodiscard]] qreal rowHeight(const QList<PdfTextCell>& cells) const;
    // The height of one line of `font`.
    [[nodiscard]] qreal lineHeight(const QFont& font) const;

private:
    QPagedPaintDevice& m_device;
    QPainter* m_painter;
    QRectF m_content;
    qreal m_y;
    int m_page = 1;
    PageDecoration m_decoration;
    std::function<void()> m_continuation;
};
