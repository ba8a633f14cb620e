/*
 * Builds a static page with one centred label, taking its colours and font from the shared dark
 * theme.
 */
#include "app/unknown_route_screen.h"

#include "app/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

const QString UnknownRouteScreen::text = QStringLiteral("Неизвестный маршрут");

UnknownRouteScreen::UnknownRouteScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("unknownRouteScreen"));
    const AppTheme& theme = AppTheme::dark();
    // A plain child widget does not paint its own Window colour unless this is set, so without it
    // the background chosen below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.palette.background);
    palette.setColor(QPalette::WindowText, theme.text.bodyLarge.color);
    setPalette(palette);

    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("unknownRouteText"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme.text.bodyLarge.font());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
