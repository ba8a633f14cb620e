#include "app/navigation/modal_overlay.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The dim colour laid over the pages while a modal surface is open (black at 54 %).
const QColor BarrierColor(0, 0, 0, 138);
// Space kept free around a dialog, as a dialog never touches the window's edges.
constexpr int DialogHorizontalInset = 40;
constexpr int DialogVerticalInset = 24;
constexpr qreal SheetCornerRadius = 28.0;

// The body of a bottom sheet: its background with rounded upper corners, and the content.
class SheetFrame : public QWidget {
public:
    SheetFrame(QWidget* content, QColor background, QWidget* parent)
        : QWidget(parent)
        , m_background(background)
    {
        setObjectName(QStringLiteral("bottomSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_background.alpha() == 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Only the upper corners are rounded: the lower ones run past the widget and are clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, SheetCornerRadius), SheetCornerRadius, SheetCornerRadius);
        painter.fillPath(path, m_background);
    }

private:
    QColor m_background;
};

} // namespace

ModalOverlay::ModalOverlay(Kind kind, QWidget* surface, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_surface(surface)
{
    setObjectName(kind == Kind::dialog ? QStringLiteral("dialogOverlay") : QStringLiteral("bottomSheetOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    m_returnFocus = QApplication::focusWidget();
    if (parent) {
        setGeometry(parent->rect());
    }

    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    m_slide.setDuration(slideMilliseconds);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this]() {
        place();
        update();
    });
}

ModalOverlay::~ModalOverlay()
{
    // The surface dies with the overlay: its destruction must not call back into a half-destroyed overlay.
    if (m_surface) {
        disconnect(m_surface, nullptr, this, nullptr);
    }
    // An overlay torn down with its navigator still releases whoever awaits its answer.
    m_completer.complete(QVariant());
}

ModalOverlay* ModalOverlay::dialog(QWidget* surface, const DialogOptions& options, QWidget* parent)
{
    auto* overlay = new ModalOverlay(Kind::dialog, surface, parent);
    overlay->m_dismissible = options.barrierDismissible;
    // A dialog is drawn inside the window, over the barrier, rather than as a window of its own.
    surface->setParent(overlay, Qt::Widget);
    if (!surface->testAttribute(Qt::WA_TranslucentBackground)) {
        surface->setAutoFillBackground(true);
    }
    overlay->m_frame = surface;
    if (auto* dialog = qobject_cast<QDialog*>(surface)) {
        connect(dialog, &QDialog::finished, overlay,
                [overlay](int code) { overlay->finish(code == QDialog::Rejected ? QVariant() : QVariant(code)); });
    }
    connect(surface, &QObject::destroyed, overlay, [overlay]() { overlay->finish(QVariant()); });
    overlay->place();
    overlay->show();
    overlay->raise();
    surface->show();
    overlay->m_slide.start();
    return overlay;
}

ModalOverlay* ModalOverlay::bottomSheet(QWidget* content, const BottomSheetOptions& options, QWidget* parent)
{
    auto* overlay = new ModalOverlay(Kind::bottomSheet, content, parent);
    overlay->m_dismissible = options.dismissible;
    overlay->m_heightFactor = options.heightFactor;
    overlay->m_maxHeightFactor = options.maxHeightFactor;
    overlay->m_frame = new SheetFrame(content, options.background, overlay);
    connect(content, &QObject::destroyed, overlay, [overlay]() { overlay->finish(QVariant()); });
    overlay->place();
    overlay->show();
    overlay->raise();
    overlay->m_frame->show();
    overlay->m_slide.start();
    return overlay;
}

void ModalOverlay::finish(QVariant result)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_slide.stop();
    m_completer.complete(std::move(result));
    // The keyboard user goes on where they were: the control that opened the overlay, when it is
    // still there to take the focus (otherwise Qt moves it on as usual when the overlay hides).
    QWidget* focused = QApplication::focusWidget();
    if ((focused == nullptr || focused == this || isAncestorOf(focused)) && m_returnFocus &&
        m_returnFocus->isVisible() && m_returnFocus->isEnabled() && !isAncestorOf(m_returnFocus)) {
        m_returnFocus->setFocus(Qt::TabFocusReason);
    }
    hide();
    Q_EMIT finished(this);
    deleteLater();
}

void ModalOverlay::dismiss()
{
    if (!m_dismissible || m_finished) {
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(m_surface.data())) {
        // The dialog's own rejection path runs, so it sees itself closed as with its escape key.
        dialog->reject();
        if (m_finished) {
            return;
        }
    }
    finish(QVariant());
}

ModalOverlay* ModalOverlay::containing(const QWidget* widget)
{
    for (QObject* o = const_cast<QWidget*>(widget); o; o = o->parent()) {
        if (auto* overlay = qobject_cast<ModalOverlay*>(o)) {
            return overlay;
        }
    }
    return nullptr;
}

QRect ModalOverlay::surfaceGeometry() const
{
    if (!m_frame) {
        return {};
    }
    const QRect area = rect();
    if (m_kind == Kind::dialog) {
        const QSize room(std::max(0, area.width() - 2 * DialogHorizontalInset),
                         std::max(0, area.height() - 2 * DialogVerticalInset));
        QSize size = m_frame->sizeHint().expandedTo(m_frame->minimumSizeHint());
        size = size.boundedTo(m_frame->maximumSize()).boundedTo(room).expandedTo(m_frame->minimumSize());
        return QRect(
            QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), size);
    }
    int height = 0;
    if (m_heightFactor) {
        height = int(std::lround(area.height() * *m_heightFactor));
    } else {
        const QLayout* layout = m_frame->layout();
        height =
            layout && layout->hasHeightForWidth() ? layout->heightForWidth(area.width()) : m_frame->sizeHint().height();
        height = std::min(height, int(std::lround(area.height() * m_maxHeightFactor)));
    }
    height = std::clamp(height, 0, area.height());
    return QRect(area.x(), area.bottom() + 1 - height, area.width(), height);
}

void ModalOverlay::place()
{
    if (!m_frame) {
        return;
    }
    QRect geometry = surfaceGeometry();
    if (m_kind == Kind::bottomSheet) {
        const double shown = m_slide.state() == QAbstractAnimation::Running ? m_slide.currentValue().toDouble() : 1.0;
        geometry.translate(0, int(std::lround((1.0 - shown) * geometry.height())));
    }
    m_frame->setGeometry(geometry);
}

void ModalOverlay::paintEvent(QPaintEvent*)
{
    const double shown = m_slide.state() == QAbstractAnimation::Running ? m_slide.currentValue().toDouble() : 1.0;
    QColor color = BarrierColor;
    color.setAlphaF(BarrierColor.alphaF() * shown);
    QPainter(this).fillRect(rect(), color);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event)
{
    // Clicks that reach the overlay never go on to the pages below.
    event->accept();
    if (m_frame && !m_frame->geometry().contains(event->position().toPoint())) {
        dismiss();
    }
}

void ModalOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalOverlay::resizeEvent(QResizeEvent*)
{
    place();
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // The controls that take Tab focus inside the overlay, in the focus chain's order.
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->focusProxy() == nullptr && !chain.contains(w)) {
            chain.append(w);
        }
    }
    if (chain.isEmpty()) {
        return true;
    }
    QWidget* current = QApplication::focusWidget();
    while (current != nullptr && !chain.contains(current) && current != this && isAncestorOf(current)) {
        // A control inside a focused composite (a spin box's line edit) counts as the composite.
        current = current->parentWidget();
    }
    const qsizetype at = chain.indexOf(current);
    const qsizetype count = chain.size();
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ModalOverlay::event(QEvent* event)
{
    // The surface's size hint changed (its content grew or shrank): place it again.
    if (event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::event(event);
}
