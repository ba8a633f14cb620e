/*
 * Lays out and paints plain text in one style, with optional wrapping and eliding. layoutFor() is
 * the centre: size hints, line counts and drawing all get their heights or lines from it, and it
 * remembers the result for one width. Setters must drop what they make stale: the layout by
 * setting its width to -1, the cached picture by forgetPicture(), and the geometry where the size
 * can change.
 */
#include "shared/ui/eh_text.h"

#include "shared/ui/eh_accessible.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

EHText::EHText(const QString& text, const AppTextStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_font(style.font())
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Painted text: a screen reader reads it as text (its name is the text itself).
    EHAccessible::setRole(this, QAccessible::StaticText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    textChanged();
}

void EHText::setText(const QString& text)
{
    if (m_text == text) {
        return;
    }
    m_text = text;
    textChanged();
}

void EHText::setTextStyle(const AppTextStyle& style)
{
    m_style = style;
    m_font = style.font();
    textChanged();
}

void EHText::setColor(const QColor& color)
{
    if (m_style.color == color) {
        return;
    }
    m_style.color = color;
    // The picture holds the old colour and must go; the line layout does not depend on colour and
    // is kept.
    forgetPicture();
    update();
}

void EHText::setWordWrap(bool wrap)
{
    if (m_wrap == wrap) {
        return;
    }
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    // Parent layouts ask for a height by width only if the policy says so, so the flag has to
    // follow the wrapping.
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    textChanged();
}

void EHText::setElide(bool elide)
{
    m_elide = elide;
    forgetPicture();
    update();
}

void EHText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Alignment is part of the laid-out lines, so they are redone; -1 matches no real width. The
    // size stays the same, so the geometry is not touched.
    m_layoutWidth = -1;
    forgetPicture();
    update();
}

void EHText::forgetPicture()
{
    m_picture.clear();
}

void EHText::textChanged()
{
    setAccessibleName(m_text);
    m_layoutWidth = -1;
    forgetPicture();
    updateGeometry();
    update();
}

qreal EHText::lineBox() const
{
    if (m_style.lineHeight > 0) {
        // The line height is a factor of the font size: 14 at 1.5 gives a box of 21. Zero or less
        // falls back to the font's own spacing.
        return m_style.size * m_style.lineHeight;
    }
    return QFontMetricsF(m_font).lineSpacing();
}

qreal EHText::layoutFor(qreal width) const
{
    // Only the last width is remembered. A size hint may leave the layout at another width, so
    // code that reads m_layout must first call this for the width it needs.
    if (m_layoutWidth == width) {
        return m_layoutHeight;
    }
    m_layout.clearLayout();
    QString laidOut = m_text;
    // QTextLayout does not break at a newline character, but does at a line separator. The
    // replacement is one for one, so the length stays the same.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout.setText(laidOut);
    m_layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(m_wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
    m_layout.setTextOption(option);
    const qreal box = lineBox();
    qreal y = 0;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid()) {
            break;
        }
        if (m_wrap) {
            // A widget not yet sized may pass 0, so the line gets at least one unit.
            line.setLineWidth(std::max<qreal>(1.0, width));
        } else {
            // No line can hold more columns than the whole text, so unwrapped lines end only at
            // separators.
            line.setNumColumns(int(m_text.size()));
        }
        // The glyphs sit centred in their line box, as in the style's line height.
        line.setPosition(QPointF(0, y + (box - line.height()) / 2.0));
        // Lines advance by the box, not by the glyph height: three lines with a box of 21 make 63.
        y += box;
    }
    m_layout.endLayout();
    m_layoutWidth = width;
    // An empty text keeps the height of one line, so filling it later with a single line does not
    // shift its surroundings.
    m_layoutHeight = m_text.isEmpty() ? box : y;
    return m_layoutHeight;
}

int EHText::lineCountForWidth(int width) const
{
    layoutFor(width);
    return m_layout.lineCount();
}

int EHText::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width)));
}

QSize EHText::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    qreal natural = 0;
    for (const QString& part : m_text.split(QLatin1Char('\n'))) {
        natural = std::max(natural, fm.horizontalAdvance(part));
    }
    // Rounding up and one spare unit keep a fraction of a pixel from wrapping the text at its own
    // hint: 61.3 becomes 63.
    const int w = int(std::ceil(natural)) + 1;
    if (!m_wrap) {
        return QSize(w, int(std::ceil(lineBox())));
    }
    return QSize(w, heightForWidth(w));
}

QSize EHText::minimumSizeHint() const
{
    if (!m_wrap) {
        if (m_elide) {
            return QSize(int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("…")))) + 1,
                         int(std::ceil(lineBox())));
        }
        return sizeHint();
    }
    // Wrapped text may shrink to 48 units or its natural width if that is less; the height for the
    // real width comes from heightForWidth().
    return QSize(std::min(sizeHint().width(), 48), int(std::ceil(lineBox())));
}

void EHText::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty()) {
        return;
    }
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    // Laying glyphs out and blending them costs several times a copy of their picture, and a text
    // on a glass panel repaints with the panel (at every step of the log's cross-fade).
    if (qreal(width()) * height() * dpr * dpr > maxPicturePixels) {
        // The limit counts device pixels: 400 by 300 at a ratio of 2 is 480000. Above it the text
        // is drawn directly and no picture is kept.
        drawText(p);
        return;
    }
    m_picture.paint(p, QString(), size(), dpr, [this](QPainter& painter) { drawText(painter); });
}

void EHText::drawText(QPainter& p) const
{
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_style.color);
    const qreal h = layoutFor(width());
    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter) {
        // Negative when the text is taller than the widget: 60 in 40 gives -10, cutting both ends
        // equally.
        top = (height() - h) / 2.0;
    } else if (m_alignment & Qt::AlignBottom) {
        top = height() - h;
    }
    // A single unwrapped line was laid out without a width to align in, so eliding and horizontal
    // alignment are worked out here.
    if (!m_wrap && m_layout.lineCount() == 1) {
        const QTextLine line = m_layout.lineAt(0);
        if (line.naturalTextWidth() > width() && m_elide) {
            p.setFont(m_font);
            const QFontMetricsF fm(m_font);
            const QString elided = fm.elidedText(m_text, Qt::ElideRight, width());
            // The painter draws the shortened text at the baseline the layout would use, so
            // eliding does not move it vertically.
            const qreal baseline = top + line.y() + line.ascent();
            p.drawText(QPointF(0, baseline), elided);
            return;
        }
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter) {
            x = (width() - line.naturalTextWidth()) / 2.0;
        } else if (m_alignment & Qt::AlignRight) {
            x = width() - line.naturalTextWidth();
        }
        // The lower bound keeps the start of a too wide line visible, whatever the alignment.
        m_layout.draw(&p, QPointF(std::max<qreal>(0, x), top));
        return;
    }
    // Wrapped lines were already aligned within the widget's width by layoutFor().
    m_layout.draw(&p, QPointF(0, top));
}
