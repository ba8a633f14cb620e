/*
 * Builds a fixed widget tree once, in the constructor: the indicator is centred in a body widget,
 * the body becomes the shell's content, and the shell fills the screen.
 */
#include "app/bootstrap_screen.h"

#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QVBoxLayout>

BootstrapScreen::BootstrapScreen(AppLogController& log, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bootstrapScreen"));

    auto* body = new QWidget();
    auto* progress = new EHProgressIndicator(body);
    progress->setObjectName(QStringLiteral("bootstrapProgress"));
    progress->setAccessibleName(QStringLiteral("bootstrapProgress"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(progress, 0, Qt::AlignCenter);

    auto* shell = new EHShellScaffold(&log, this);
    shell->setContent(body);

    auto* layout = new QVBoxLayout(this);
    // Without this the layout's default margins would leave a gap around the shell.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
}
