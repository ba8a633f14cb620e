#include "shared/ui/eh_shell_scaffold.h"

#include "shared/log_background/background_log_layer.h"
#include "shared/log_background/terminal_log_overlay.h"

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
