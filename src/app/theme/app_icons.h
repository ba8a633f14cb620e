#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Icons are glyphs of the Material Icons font compiled into the application (resource
// ":/theme/fonts/MaterialIcons-Regular.ttf"), named by their Material names ("login", "person_add",
// "notifications_active"...). Names in the built-in table map to their code points; any other name
// is drawn as text, which the font's ligatures turn into the glyph of that name.
class AppIcons {
public:
    // The family name of the registered icon font; registers it on first use. Empty when the font
    // could not be loaded (the resource is missing).
    [[nodiscard]] static QString family();
    [[nodiscard]] static QFont font(qreal pixelSize);

    // The text to draw for an icon name: its code point when known, else the name itself.
    [[nodiscard]] static QString glyph(const QString& name);
    // The code point of a known name, or 0.
    [[nodiscard]] static char32_t codePoint(const QString& name);

    // Draws the icon centred in `rect`, `pixelSize` tall, in `color`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, qreal pixelSize, const QColor& color);
    [[nodiscard]] static QPixmap pixmap(const QString& name, qreal pixelSize, const QColor& color,
                                        qreal devicePixelRatio = 1.0);
    // A QIcon for standard widgets (tool buttons, menus) with normal and disabled colours.
    [[nodiscard]] static QIcon icon(const QString& name, const QColor& color, qreal pixelSize = 24,
                                    const QColor& disabledColor = QColor());
};
