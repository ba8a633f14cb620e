#include "shared/ui/eh_shell_scaffold.h"

#include "shared/log_background/background_log_layer.h"
#include "shared/log_background/terminal_log_overlay.h"

#include <QPainter>
#include <QtMath>

EHShellScaffold::EHShellScaffold(AppLogController* log, QWidget* parent, const EHShellStyle& style)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shellScaffold"));
    // The background layer covers every pixel, so nothing under the scaffold needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = new BackgroundLogLayer(this, style.background);
    m_background->setObjectName(QStringLiteral("backgroundLogLayer"));
    m_background->setBackdrop(style.veilTop, style.veilBottom, style.backdropBlurSigma);
    m_overlay = new TerminalLogOverlay(log, this, style.terminal);
    placeLayers();
}

void EHShellScaffold::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->raise();
        content->setGeometry(rect());
        content->show();
    }
    updateGeometry();
}

QImage EHShellScaffold::backdrop(const QRect& area, qreal scale) const
{
    const QSize pixels(qMax(1, qCeil(area.width() * scale)), qMax(1, qCeil(area.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Smoothed: thin text strokes sampled without it break up into dots that the blur cannot hide.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.translate(-area.topLeft());
    p.drawPixmap(QRect(QPoint(0, 0), size()), m_background->scenePixmap());
    m_overlay->paintContent(p);
    return image;
}

QString EHShellScaffold::backdropKey() const
{
    return m_overlay->contentKey() + QStringLiteral("|%1x%2").arg(width()).arg(height());
}

QSize EHShellScaffold::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(1280, 720);
}

QSize EHShellScaffold::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

void EHShellScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void EHShellScaffold::placeLayers()
{
    const QRect all = rect();
    m_background->setGeometry(all);
    m_overlay->setGeometry(all);
    if (m_content) {
        m_content->setGeometry(all);
    }
}
