#include "shared/ui/eh_glass_card.h"

#include "shared/ui/eh_glass_card_shadow.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/utils/image_blur.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

EHGlassCard::EHGlassCard(QWidget* parent, const EHGlassCardStyle& style)
    : QWidget(parent)
    , m_style(style)
    , m_layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_layout->setContentsMargins(style.inset);
    m_layout->setSpacing(0);
    syncShadow();
}

EHGlassCard::~EHGlassCard()
{
    delete m_shadow.data();
}

void EHGlassCard::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
        m_content->hide();
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
    }
}

void EHGlassCard::setInset(const QMargins& inset)
{
    m_layout->setContentsMargins(inset);
    insetChanged();
}

QMargins EHGlassCard::inset() const
{
    return m_layout->contentsMargins();
}

void EHGlassCard::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted) {
        return;
    }
    m_highlighted = highlighted;
    update();
}

QColor EHGlassCard::fillColor() const
{
    return m_highlighted ? m_style.fillHighlighted : m_style.fill;
}

EHChamferBorder EHGlassCard::border() const
{
    const QColor outline = m_highlighted ? m_style.outlineHighlighted : m_style.outline;
    return EHChamferBorder(m_style.cut, EHBorderSide::solid(outline, m_style.outlineWidth));
}

const QPainterPath& EHGlassCard::shapePath()
{
    return m_paths.path(QRectF(rect()), m_style.cut);
}

void EHGlassCard::paintFeedback(QPainter&, const QPainterPath&) {}

void EHGlassCard::paintEvent(QPaintEvent*)
{
    const QPainterPath& shape = shapePath();
    const QString key = m_highlighted ? QStringLiteral("highlighted") : QStringLiteral("plain");
    const QPixmap& panel = m_panel.get(key, size(), devicePixelRatioF(), [this, &shape](QPainter& p) {
        p.fillPath(shape, fillColor());
        const EHChamferBorder outline = border();
        if (outline.side().paints()) {
            QPen pen(outline.side().color, outline.side().width);
            pen.setJoinStyle(Qt::MiterJoin);
            p.strokePath(m_paths.path(outline.strokeRect(QRectF(rect())), outline.cut()), pen);
        }
    });
    QPainter p(this);
    paintBackdrop(p, shape);
    p.drawPixmap(0, 0, panel);
    p.setRenderHint(QPainter::Antialiasing);
    paintFeedback(p, shape);
}

EHShellScaffold* EHGlassCard::shell() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* shell = qobject_cast<EHShellScaffold*>(w)) {
            return shell;
        }
    }
    return nullptr;
}

void EHGlassCard::paintBackdrop(QPainter& p, const QPainterPath& shape)
{
    EHShellScaffold* page = m_style.backdropBlurRadius > 0 ? shell() : nullptr;
    if (!page) {
        return;
    }
    const EHShellScaffold::GlassBackdrop backdrop =
        page->glassBackdrop(ImageBlur::sigmaForRadius(m_style.backdropBlurRadius));
    // The shell's picture, shifted so that this panel's place on the page lines up, fills the
    // panel's shape: a copy with anti-aliased cut corners, whatever the panel's position.
    const QPoint offset = mapTo(page, QPoint(0, 0));
    const qreal dpr = backdrop.current.devicePixelRatio();
    QTransform placed;
    placed.translate(-offset.x(), -offset.y());
    placed.scale(1.0 / dpr, 1.0 / dpr);
    const auto fill = [&](const QImage& picture) {
        QBrush brush(picture);
        brush.setTransform(placed);
        p.fillPath(shape, brush);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!backdrop.previous.isNull()) {
        fill(backdrop.previous);
        p.setOpacity(backdrop.progress);
    }
    fill(backdrop.current);
    p.restore();
}

bool EHGlassCard::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        syncShadow();
        break;
    default:
        break;
    }
    return handled;
}

void EHGlassCard::syncShadow()
{
    QWidget* parent = parentWidget();
    if (m_shadow && m_shadow->parentWidget() != parent) {
        delete m_shadow.data();
    }
    if (!parent || isWindow()) {
        return;
    }
    if (!m_shadow) {
        m_shadow = new EHGlassCardShadow(m_style, parent);
        m_shadow->setHidden(true);
    }
    m_shadow->follow(geometry());
    m_shadow->stackUnder(this);
    m_shadow->setHidden(isHidden());
}
