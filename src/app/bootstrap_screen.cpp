#include "app/bootstrap_screen.h"

#include "app/app_scope.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QVBoxLayout>

BootstrapScreen::BootstrapScreen(AppScope& scope, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bootstrapScreen"));

    auto* body = new QWidget();
    auto* progress = new EHProgressIndicator(body);
    progress->setObjectName(QStringLiteral("bootstrapProgress"));
    progress->setAccessibleName(QStringLiteral("bootstrapProgress"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(progress, 0, Qt::AlignCenter);

    auto* shell = new EHShellScaffold(&scope.appLogControllerProvider(), this);
    shell->setContent(body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
}
