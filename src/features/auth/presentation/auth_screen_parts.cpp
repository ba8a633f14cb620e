/*
 * Builds the widgets that the sign-in screens have in common and keeps no state between calls. A
 * screen calls buildFrame first and puts its title and card into the column layout it returns; the
 * panel heading goes into the layout of the panel inside that card.
 */
#include "features/auth/presentation/auth_screen_parts.h"

#include "app/theme/app_theme.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace authscreen {

namespace {
constexpr qreal pageTitleSize = 34;
constexpr int pagePadding = 24;
constexpr int titleToPanel = 28;
} // namespace

QVBoxLayout* buildFrame(QWidget* screen, AppLogController* log, int maxColumnWidth)
{
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addStretch(1);

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("authColumn"));
    column->setMaximumWidth(maxColumnWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The weights 1, 100 and 1 give the column nearly the whole row until it reaches its maximum
    // width. In a row of 1020 with a limit of 460, its share would be 1000, so it stops at 460 and
    // the side stretches take 280 each.
    row->addWidget(column, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);

    auto* scroll = new EHScrollArea();
    scroll->setContent(page);

    auto* shell = new EHShellScaffold(log, screen);
    shell->setContent(scroll);

    // This installs the layout on the screen itself. A QWidget holds only one layout, so
    // buildFrame must run once per screen, on a screen that has none yet.
    auto* screenLayout = new QVBoxLayout(screen);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);
    return columnLayout;
}

void addPageTitle(QVBoxLayout* column, const QString& title, const QString& subtitle)
{
    const AppTheme& theme = AppTheme::dark();
    auto* titleText = new EHText(title, theme.text.displayLarge.withSize(pageTitleSize));
    titleText->setObjectName(QStringLiteral("pageTitle"));
    auto* subtitleText = new EHText(subtitle, theme.text.bodyLarge.withColor(theme.palette.primary));
    subtitleText->setObjectName(QStringLiteral("pageSubtitle"));
    column->addWidget(titleText);
    column->addSpacing(6);
    column->addWidget(subtitleText);
    column->addSpacing(titleToPanel);
}

void addPanelHeading(QVBoxLayout* panel, const QString& heading, const QString& caption)
{
    const AppTheme& theme = AppTheme::dark();
    auto* headingText = new EHText(heading, theme.text.titleLarge);
    headingText->setObjectName(QStringLiteral("panelHeading"));
    auto* captionText = new EHText(caption, theme.text.bodyMedium.withColor(theme.palette.primary));
    captionText->setObjectName(QStringLiteral("panelCaption"));
    panel->addWidget(headingText);
    panel->addSpacing(4);
    panel->addWidget(captionText);
    panel->addSpacing(20);
}

// The line starts empty and without a parent; the caller must add it to a layout. Its accessible
// name is the fixed object name, so it does not change with the message shown.
EHText* statusLine(const QString& objectName)
{
    auto* line = new EHText(QString(), AppTheme::dark().text.bodyMedium);
    line->setObjectName(objectName);
    line->setAccessibleName(objectName);
    return line;
}

} // namespace authscreen
