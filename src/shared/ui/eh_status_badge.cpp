/*
 * Measures and paints a one-line pill whose text, font and padding serve both the size hint and
 * the drawing, so at its hinted size the value is shown whole. Setters that alter text or inset go
 * through changed(), which refreshes the accessible texts, the geometry and the picture together.
 * Painting goes through a pixmap cache, and paintBadge runs to fill it.
 */
#include "shared/ui/eh_status_badge.h"

#include "shared/ui/eh_accessible.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

EHStatusBadge::EHStatusBadge(const QString& label, const QString& value, QWidget* parent,
                             const EHStatusBadgeStyle& style)
    : QWidget(parent)
    , m_style(style)
    , m_font(style.text.font())
    , m_label(label)
    , m_value(value)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read as its label with the value after it, as the pill shows them.
    EHAccessible::setRole(this, QAccessible::StaticText);
    changed();
}

void EHStatusBadge::setLabel(const QString& label)
{
    m_label = label;
    changed();
}

void EHStatusBadge::setValue(const QString& value)
{
    m_value = value;
    changed();
}

void EHStatusBadge::setValueColor(std::optional<QColor> color)
{
    // The colour affects neither the size nor the accessible texts, so a repaint is enough.
    m_valueColor = color;
    update();
}

QColor EHStatusBadge::valueColor() const
{
    return m_valueColor.value_or(m_style.valueColor);
}

void EHStatusBadge::setCompact(bool compact)
{
    m_compact = compact;
    changed();
}

QString EHStatusBadge::shownValue() const
{
    return m_value.toUpper();
}

QString EHStatusBadge::shownText() const
{
    return m_label + QLatin1Char(' ') + shownValue();
}

void EHStatusBadge::changed()
{
    // A screen reader reads the label as the name and the value after it, in its own case: read
    // in capitals, some readers would spell it letter by letter.
    setAccessibleName(m_label);
    EHAccessible::setValue(this, m_value);
    updateGeometry();
    update();
}

QMargins EHStatusBadge::padding() const
{
    return m_compact ? m_style.compactPadding : m_style.padding;
}

QSize EHStatusBadge::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const QMargins pad = padding();
    // Rounded up, since a hint a fraction too narrow would elide the value: an advance of 61.3
    // asks for 62 plus the padding.
    const int w = int(std::ceil(fm.horizontalAdvance(shownText()))) + pad.left() + pad.right();
    const int h = int(std::ceil(fm.height())) + pad.top() + pad.bottom();
    return QSize(w, h);
}

void EHStatusBadge::paintEvent(QPaintEvent*)
{
    // The key holds what the setters can change; the style is fixed at construction. The separator
    // keeps label "a" with value "bc" apart from "ab" with "c". A new setter that alters the look
    // must add its value here, or an old picture could be shown.
    const QString key = m_label + QChar(u'\x1f') + m_value + QChar(u'\x1f') + valueColor().name(QColor::HexArgb) +
                        QChar(m_compact ? u'c' : u'r');
    QPainter p(this);
    m_cache.paint(p, key, size(), devicePixelRatioF(), [this](QPainter& painter) { paintBadge(painter); });
}

void EHStatusBadge::paintBadge(QPainter& p)
{
    const qreal half = m_style.outlineWidth / 2.0;
    // A stroke is centred on its path, so the pill is drawn in by half the outline: an outline of
    // 2 moves each edge in by 1 and is not clipped.
    const QRectF pill = QRectF(rect()).adjusted(half, half, -half, -half);
    const qreal radius = pill.height() / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(pill, radius, radius);
    p.fillPath(shape, m_style.fill);
    if (m_style.outlineWidth > 0) {
        p.strokePath(shape, QPen(m_style.outline, m_style.outlineWidth));
    }

    const QFontMetricsF fm(m_font);
    const QMargins pad = padding();
    const qreal available = width() - pad.left() - pad.right();
    const QString head = m_label + QLatin1Char(' ');
    const qreal headWidth = fm.horizontalAdvance(head);
    // The label keeps its full width and the value alone is shortened. The lower bound of 0 covers
    // a badge narrower than its label.
    const QString value = fm.elidedText(shownValue(), Qt::ElideRight, std::max<qreal>(0, available - headWidth));
    // Centres ascent and descent together: height 20, ascent 10 and descent 4 give 10 + 3 = 13, so
    // the text spans 3 to 17.
    const qreal baseline = height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0;
    p.setFont(m_font);
    p.setPen(m_style.labelColor);
    p.drawText(QPointF(pad.left(), baseline), head);
    p.setPen(valueColor());
    p.drawText(QPointF(pad.left() + headWidth, baseline), value);
}
