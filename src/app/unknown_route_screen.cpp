#include "app/unknown_route_screen.h"

#include <QLabel>
#include <QVBoxLayout>

const QString UnknownRouteScreen::text = QStringLiteral("Неизвестный маршрут");

namespace {
// The theme's page background and light text.
const QColor PageColor(0x07, 0x10, 0x15);
const QColor TextColor(0xF4, 0xF0, 0xE8);
} // namespace

UnknownRouteScreen::UnknownRouteScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("unknownRouteScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PageColor);
    palette.setColor(QPalette::WindowText, TextColor);
    setPalette(palette);

    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("unknownRouteText"));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
