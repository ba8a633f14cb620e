/*
 * Paints a push button by hand and derives its size from its label and icon. The setters store a
 * value and then ask for a new layout, a repaint or both. Painting builds a key from the current
 * look and goes through a pixmap cache, with paintButton doing the drawing. Pressed, hovered and
 * focus states are read from the EHClickable child, whose change signal schedules the repaint.
 */
#include "shared/ui/eh_button.h"

#include "app/theme/app_icons.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

EHButton::EHButton(const QString& label, EHButtonVariant variant, QWidget* parent)
    : EHButton(label, variant, AppTheme::dark().primaryButton, AppTheme::dark().ghostButton, parent)
{
}

EHButton::EHButton(const QString& label, EHButtonVariant variant, EHButtonStyle primaryStyle, EHButtonStyle ghostStyle,
                   QWidget* parent)
    : QAbstractButton(parent)
    , m_primaryStyle(std::move(primaryStyle))
    , m_ghostStyle(std::move(ghostStyle))
    , m_variant(variant)
    , m_click(new EHClickable(this))
{
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments.
    connect(m_click, &EHClickable::changed, this, qOverload<>(&QWidget::update));
    setLabel(label);
    applySizePolicy();
}

const EHButtonStyle& EHButton::buttonStyle() const
{
    // Any variant other than primary gets the ghost style.
    return m_variant == EHButtonVariant::primary ? m_primaryStyle : m_ghostStyle;
}

void EHButton::setLabel(const QString& label)
{
    setText(label);
    // Each label change overwrites the accessible name, including one set from outside.
    setAccessibleName(label);
    updateGeometry();
    update();
}

void EHButton::setIconName(const QString& name)
{
    m_iconName = name;
    updateGeometry();
    update();
}

void EHButton::setVariant(EHButtonVariant variant)
{
    m_variant = variant;
    // The two styles may differ in font, padding and icon size, so the size hint can change too.
    updateGeometry();
    update();
}

void EHButton::setExpanded(bool expanded)
{
    m_expanded = expanded;
    applySizePolicy();
}

void EHButton::applySizePolicy()
{
    // Preferred still fills a column; Expanding also takes the spare width of a row.
    setSizePolicy(m_expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

int EHButton::contentWidth() const
{
    const EHButtonStyle& st = buttonStyle();
    const QFontMetricsF fm(st.text.font());
    qreal w = fm.horizontalAdvance(text());
    if (!m_iconName.isEmpty()) {
        // The gap counts only between an icon and a label: icon 18, gap 10 and a label of 60.2
        // give 88.2, rounded up to 89, while the icon alone gives 18.
        w += st.iconSize + (text().isEmpty() ? 0 : st.iconGap);
    }
    return int(std::ceil(w));
}

QSize EHButton::sizeHint() const
{
    const EHButtonStyle& st = buttonStyle();
    return QSize(contentWidth() + 2 * st.horizontalPadding, st.minHeight);
}

QSize EHButton::minimumSizeHint() const
{
    const EHButtonStyle& st = buttonStyle();
    // The button may shrink to its paddings plus one icon, with the label elided; a shorter size
    // hint wins.
    return QSize(std::min(sizeHint().width(), 2 * st.horizontalPadding + st.iconSize), st.minHeight);
}

void EHButton::paintEvent(QPaintEvent*)
{
    // The whole button is one picture per look; it changes only with its state, label or icon.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(int(m_variant))
                            .arg(isEnabled())
                            .arg(m_click->isPressed())
                            .arg(m_click->isHovered())
                            .arg(m_click->showsFocusRing())
                            .arg(m_iconName, text());
    QPainter p(this);
    // Whatever paintButton reads that can change must be in the key, the size or the pixel ratio,
    // or a stale picture could be shown. The styles are left out because they are set only at
    // construction.
    m_cache.paint(p, key, size(), devicePixelRatioF(), [this](QPainter& painter) { paintButton(painter); });
}

void EHButton::paintButton(QPainter& p)
{
    const EHButtonStyle& st = buttonStyle();
    const bool enabled = isEnabled();

    const QRectF bounds = QRectF(rect());
    const qreal half = st.outlineWidth / 2.0;
    // The pen is centred on the path, so half its width is kept inside the widget: an outline of 2
    // insets the path by 1.
    const QRectF shapeRect = bounds.adjusted(half, half, -half, -half);
    const qreal radius = std::min(st.radius, std::min(shapeRect.width(), shapeRect.height()) / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, radius, radius);

    const QColor background = enabled ? st.background : st.disabledBackground;
    if (background.alpha() > 0) {
        p.fillPath(shape, background);
    }
    if (enabled) {
        // Pressed is tested first, so it wins when the button is also hovered.
        if (m_click->isPressed()) {
            p.fillPath(shape, st.pressedOverlay);
        } else if (m_click->isHovered()) {
            p.fillPath(shape, st.hoverOverlay);
        }
    }
    const QColor outline = enabled ? st.outline : st.disabledOutline;
    if (st.outlineWidth > 0 && outline.alpha() > 0) {
        // Stroked after the fills, which would otherwise cover its inner half.
        p.setPen(QPen(outline, st.outlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    if (m_click->showsFocusRing()) {
        QPainterPath ring;
        const QRectF r = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
        ring.addRoundedRect(r, radius - 1, radius - 1);
        p.setPen(QPen(st.focusOutline, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }

    // Icon and label as one centred row; the label is elided when the row does not fit.
    const QColor foreground = enabled ? st.foreground : st.disabledForeground;
    const QFont font = st.text.font();
    const QFontMetricsF fm(font);
    const qreal available = bounds.width() - 2 * st.horizontalPadding;
    const bool hasIcon = !m_iconName.isEmpty();
    // Must follow the same rule as contentWidth, or a button at its hinted width would elide its
    // label.
    const qreal iconPart = hasIcon ? st.iconSize + (text().isEmpty() ? 0 : st.iconGap) : 0;
    const QString label = fm.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, available - iconPart));
    const qreal labelWidth = fm.horizontalAdvance(label);
    // Width 200, icon part 28 and label 72 start the row at 50.
    qreal x = bounds.left() + (bounds.width() - iconPart - labelWidth) / 2.0;
    const qreal centreY = bounds.center().y();
    if (hasIcon) {
        AppIcons::paint(p, QRectF(x, centreY - st.iconSize / 2.0, st.iconSize, st.iconSize), m_iconName, st.iconSize,
                        foreground);
        x += iconPart;
    }
    p.setFont(font);
    p.setPen(foreground);
    // drawText takes the baseline: centre 28, ascent 12 and descent 4 give 32, so the text spans
    // 20 to 36.
    const qreal baseline = centreY + (fm.ascent() - fm.descent()) / 2.0;
    p.drawText(QPointF(x, baseline), label);
}
