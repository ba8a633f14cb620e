/*
 * Builds the widget scaffolding the lobby screens share: a centring page, an error page with a
 * retry button, and a glass card on the shell. The functions keep no state; layouts give the
 * widgets their parents, so a returned page belongs to whatever the caller puts it in.
 */
#include "features/campaigns/presentation/lobby_pages.h"

#include "app/theme/app_theme.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_text.h"

#include <QVBoxLayout>

namespace lobbypages {

namespace {

constexpr int pagePadding = 24;

} // namespace

QWidget* centred(QWidget* child)
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    // Equal stretches above and below share the spare height, which centres the child vertically.
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// The label starts empty; the caller keeps the returned pointer and fills it in when a load fails.
// The page owns the label, so the pointer is valid only while the page lives.
ErrorPage errorPage(const QString& name, QObject* receiver, std::function<void()> retry)
{
    const AppTheme& theme = AppTheme::dark();
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    auto* text = new EHText(QString(), theme.text.bodyLarge.withColor(theme.palette.error));
    text->setObjectName(name + QStringLiteral("Error"));
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addSpacing(12);
    auto* button = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::primary);
    button->setObjectName(name + QStringLiteral("Retry"));
    button->setIconName(QStringLiteral("refresh"));
    button->setAction(receiver, std::move(retry));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return {centred(box), text};
}

void placeInPanel(QWidget* screen, AppLogController* log, QWidget* content, const QString& panelName)
{
    auto* card = new EHGlassCard();
    card->setObjectName(panelName);
    card->setHighlighted(true);
    card->setInset(20);
    card->setContent(content);
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addWidget(card);
    auto* shell = new EHShellScaffold(log, screen);
    shell->setContent(page);
    // Installs the layout of `screen` itself, so the screen must not have one yet.
    auto* screenLayout = new QVBoxLayout(screen);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);
}

} // namespace lobbypages
