/*
 * Shows one text bar over the lower edge of its parent and hides it after a delay. `showMessage`
 * sets the text before `place`, because the height depends on how the text wraps, and then hands
 * `dismiss` to the clock. The object in `m_stay` stands for the running delay, so replacing or
 * resetting it drops the old call.
 */
#include "app/navigation/snack_bar.h"

#include "app/navigation/transient_clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
// A light bar on the dark theme, as inverse surface and its text.
const QColor BarColor(0xDD, 0xE5, 0xE3);
const QColor TextColor(0x10, 0x1A, 0x1F);
constexpr int HorizontalPadding = 16;
constexpr int VerticalPadding = 14;
} // namespace

SnackBar::SnackBar(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_clock(&TransientClock::real())
{
    setObjectName(QStringLiteral("snackBar"));
    setAccessibleName(QStringLiteral("snackBar"));
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, TextColor);
    m_label->setPalette(palette);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(HorizontalPadding, VerticalPadding, HorizontalPadding, VerticalPadding);
    layout->addWidget(m_label);

    hide();
}

SnackBar::~SnackBar() = default;

void SnackBar::setClock(TransientClock* clock)
{
    // Only messages shown from now on count on the new clock.
    m_clock = clock ? clock : &TransientClock::real();
}

void SnackBar::showMessage(const QString& text, std::chrono::milliseconds duration)
{
    m_label->setText(text);
    m_label->setAccessibleName(text);
    place();
    show();
    raise();
    // A new message starts its own time; the dismissal of the one it replaces is cancelled.
    m_stay = std::make_unique<QObject>();
    // The bar owns the context object, so destroying the bar also cancels the call that captured
    // `this`.
    m_clock->callAfter(duration, m_stay.get(), [this] { dismiss(); });
}

void SnackBar::dismiss()
{
    m_stay.reset();
    m_label->clear();
    hide();
}

QString SnackBar::text() const
{
    // Visibility is asked relative to the parent, so a message still counts as shown while the
    // window itself is hidden.
    return isVisibleTo(parentWidget()) ? m_label->text() : QString();
}

void SnackBar::place()
{
    if (!parentWidget()) {
        return;
    }
    const QRect area = parentWidget()->rect();
    const int height = std::min(area.height(), layout()->hasHeightForWidth() ? layout()->heightForWidth(area.width())
                                                                             : sizeHint().height());
    // `QRect::bottom()` is one less than the true edge: in a parent 600 high, a bar of 48 starts
    // at 599 + 1 - 48 = 552.
    setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), BarColor);
}
