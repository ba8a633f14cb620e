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
    if (const QPixmap& behind = blurredBackdrop(); !behind.isNull()) {
        p.drawPixmap(0, 0, behind);
    }
    p.drawPixmap(0, 0, panel);
    p.setRenderHint(QPainter::Antialiasing);
    paintFeedback(p, shape);
}

const QPixmap& EHGlassCard::blurredBackdrop()
{
    EHShellScaffold* shell = nullptr;
    for (QWidget* w = parentWidget(); w && !shell; w = w->parentWidget()) {
        shell = qobject_cast<EHShellScaffold*>(w);
    }
    if (!shell || m_style.backdropBlurRadius <= 0) {
        m_backdrop = QPixmap();
        m_backdropKey.clear();
        return m_backdrop;
    }
    const QRect area(mapTo(shell, QPoint(0, 0)), size());
    const QString key = shell->backdropKey() +
                        QStringLiteral("|%1,%2,%3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    if (key != m_backdropKey || m_backdrop.isNull()) {
        constexpr qreal scale = 0.5;
        QImage image = shell->backdrop(area, scale);
        ImageBlur::gaussian(image, ImageBlur::sigmaForRadius(m_style.backdropBlurRadius) * scale);
        // Scaled back up and cut to the panel's shape here, once, so that a repaint is one copy.
        const qreal dpr = devicePixelRatioF();
        QImage shaped(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shaped.setDevicePixelRatio(dpr);
        shaped.fill(Qt::transparent);
        {
            QPainter painter(&shaped);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), image);
            // Clearing the four cut corners costs far less than clipping the whole copy to the shape.
            QPainterPath corners;
            corners.addRect(QRectF(rect()));
            corners = corners.subtracted(shapePath());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillPath(corners, Qt::transparent);
        }
        m_backdrop = QPixmap::fromImage(std::move(shaped));
        m_backdropKey = key;
        ++m_backdropRenders;
    }
    return m_backdrop;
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
