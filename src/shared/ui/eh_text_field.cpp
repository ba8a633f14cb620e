/*
 * Paints a line edit in two layers: a cached picture of panel, outline and label, then QLineEdit's
 * own text and cursor on top. The style and palette set up in the constructor keep QLineEdit from
 * painting a background over that picture. Focus, text, error, enabled state and label feed both
 * the cache key and the drawing, and a change to one of them schedules a repaint.
 */
#include "shared/ui/eh_text_field.h"

#include "shared/ui/eh_text_field_proxy_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

EHTextField::EHTextField(const QString& label, QWidget* parent, const EHTextFieldStyle& style)
    : QLineEdit(parent)
    , m_style(style)
{
    setStyle(EHTextFieldProxyStyle::instance());
    setFrame(false);
    // The macOS focus ring would appear around the outline that paintChrome already draws for
    // focus.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(style.text.font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The typed text sits below the floating label; QLineEdit adds about 2 units on each side.
    const int side = std::max(0, style.inset - 2);
    setTextMargins(side, style.floatingLabelTop + 10, side, 2);
    applyPalette();
    setLabel(label);
    // The label's position depends on whether there is text, so a change made from code must
    // repaint the whole field too.
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
}

void EHTextField::applyPalette()
{
    QPalette pal = palette();
    // A transparent base lets the panel painted beforehand show through behind the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, m_style.text.color);
    // Must follow the call above, which sets the text colour for all colour groups, the disabled
    // one included.
    pal.setColor(QPalette::Disabled, QPalette::Text, m_style.disabledText);
    pal.setColor(QPalette::Highlight, m_style.selection);
    pal.setColor(QPalette::HighlightedText, m_style.text.color);
    pal.setColor(QPalette::PlaceholderText, m_style.label.color);
    setPalette(pal);
}

void EHTextField::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    update();
}

void EHTextField::setPasswordMode(bool password)
{
    // Leaving password mode resets the input method hints to none, dropping hints set elsewhere.
    setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    // Input methods must not learn or correct a password.
    setInputMethodHints(
        password ? (Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase)
                 : Qt::ImhNone);
}

void EHTextField::setHasError(bool hasError)
{
    m_hasError = hasError;
    update();
}

bool EHTextField::isLabelFloating() const
{
    return hasFocus() || !text().isEmpty();
}

QSize EHTextField::sizeHint() const
{
    return QSize(280, m_style.height);
}

QSize EHTextField::minimumSizeHint() const
{
    return QSize(2 * m_style.inset + 40, m_style.height);
}

void EHTextField::paintEvent(QPaintEvent* event)
{
    // Panel, outline and label are one picture per state; QLineEdit draws the text and cursor over it.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(isEnabled())
                            .arg(hasFocus())
                            .arg(m_hasError)
                            .arg(isLabelFloating())
                            .arg(m_label);
    {
        // The block ends this painter before QLineEdit opens its own, since a widget can have one
        // active painter at a time.
        QPainter p(this);
        m_chrome.paint(p, key, size(), devicePixelRatioF(), [this](QPainter& painter) { paintChrome(painter); });
    }
    QLineEdit::paintEvent(event);
}

void EHTextField::paintChrome(QPainter& p)
{
    const bool enabled = isEnabled();
    const bool focused = hasFocus() && enabled;
    const qreal outlineWidth = focused ? m_style.focusedOutlineWidth : m_style.outlineWidth;
    const qreal half = outlineWidth / 2;
    // A stroke is centred on its path, so insetting by half its width keeps it inside the widget:
    // a width of 2 insets by 1.
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath shape;
    shape.addRoundedRect(r, m_style.radius, m_style.radius);
    p.fillPath(shape, enabled ? m_style.fill : m_style.disabledFill);
    QColor outline = m_style.outline;
    // Disabled wins over error and error over focus, though a focused field with an error keeps
    // the focused outline width.
    if (!enabled) {
        outline = m_style.disabledOutline;
    } else if (m_hasError) {
        outline = m_style.errorOutline;
    } else if (focused) {
        outline = m_style.focusedOutline;
    }
    p.strokePath(shape, QPen(outline, outlineWidth));

    if (m_label.isEmpty()) {
        return;
    }
    const bool floating = isLabelFloating();
    const AppTextStyle& st = floating ? m_style.floatingLabel : m_style.label;
    const QFont font = st.font();
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, width() - 2 * m_style.inset);
    // At rest the glyph box is centred: height 56, ascent 12 and descent 4 put the baseline at 28
    // + 4 = 32, so the text spans 20 to 36.
    const qreal baseline =
        floating ? m_style.floatingLabelTop + fm.ascent() : height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0;
    p.setFont(font);
    p.setPen(isEnabled() ? st.color : m_style.disabledText);
    p.drawText(QPointF(m_style.inset, baseline), shown);
}

void EHTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void EHTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

void EHTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}
