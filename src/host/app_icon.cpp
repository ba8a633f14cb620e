#include "host/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser. Referencing it here
// also keeps the linker from dropping the emblem out of the static library.
static void initEmblemResource()
{
    Q_INIT_RESOURCE(app_emblem);
}

QString AppIcon::emblemResource()
{
    static const bool once = (initEmblemResource(), true);
    (void)once;
    return QStringLiteral(":/app/emberhall.svg");
}

QIcon AppIcon::icon()
{
    QSvgRenderer renderer(emblemResource());
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
