/*
 * Turns icon names into text in the icon font and paints that text directly or into pixmaps and
 * icons. `icon` calls `pixmap`, which calls `paint`, and `paint` takes its font from `font` and
 * its text from `glyph`. The font is registered on the first call of `family`, and the name table
 * is built on the first lookup; both are kept in function statics from then on.
 */
#include "app/theme/app_icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser. Referencing it here
// also keeps the linker from dropping the compiled font out of the static library.
static void initThemeResources()
{
    Q_INIT_RESOURCE(theme_fonts);
}

namespace {

struct NamedGlyph {
    const char* name;
    char32_t codePoint;
};

// Code points of the glyphs the screens use, from the font's own name table.
constexpr NamedGlyph knownGlyphs[] = {
    {"add", 0xe145},
    {"arrow_back", 0xe5c4},
    {"arrow_forward", 0xe5c8},
    {"auto_awesome", 0xe65f},
    {"backpack", 0xf19c},
    {"bolt", 0xea0b},
    {"casino", 0xeb40},
    {"check", 0xe5ca},
    {"check_circle", 0xe86c},
    {"chevron_left", 0xe5cb},
    {"chevron_right", 0xe5cc},
    {"close", 0xe5cd},
    {"cloud_off", 0xe2c1},
    {"dark_mode", 0xe51c},
    {"delete", 0xe872},
    {"download", 0xf090},
    {"edit", 0xe3c9},
    {"error", 0xe000},
    {"error_outline", 0xe001},
    {"event", 0xe878},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"favorite", 0xe87d},
    {"group", 0xe7ef},
    {"help_outline", 0xe8fd},
    {"history", 0xe889},
    {"hourglass_empty", 0xe88b},
    {"info", 0xe88e},
    {"info_outline", 0xe88f},
    {"lock", 0xe897},
    {"login", 0xea77},
    {"logout", 0xe9ba},
    {"mail", 0xe158},
    {"menu", 0xe5d2},
    {"more_vert", 0xe5d4},
    {"nightlight_round", 0xef5e},
    {"notifications", 0xe7f4},
    {"notifications_active", 0xe7f7},
    {"notifications_none", 0xe7f5},
    {"person", 0xe7fd},
    {"person_add", 0xe7fe},
    {"play_arrow", 0xe037},
    {"refresh", 0xe5d5},
    {"remove", 0xe15b},
    {"save", 0xe161},
    {"schedule", 0xe8b5},
    {"search", 0xe8b6},
    {"send", 0xe163},
    {"settings", 0xe8b8},
    {"shield", 0xe9e0},
    {"star", 0xe838},
    {"sync", 0xe627},
    {"sync_problem", 0xe629},
    {"upgrade", 0xf0fb},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"warning", 0xe002},
    {"wifi_off", 0xe648},
};

// Builds the hash once from the array, so a lookup doesn't scan the list. A new icon only needs a
// row in `knownGlyphs`; if a name appeared twice, the later row would win.
const QHash<QString, char32_t>& glyphTable()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (const NamedGlyph& g : knownGlyphs) {
            t.insert(QString::fromLatin1(g.name), g.codePoint);
        }
        return t;
    }();
    return table;
}

} // namespace

QString AppIcons::family()
{
    // A failure is kept as well: when loading yields an empty name, later calls return it without
    // trying again.
    static const QString loaded = [] {
        // The resource must be registered before the font's path below can be opened.
        initThemeResources();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/theme/fonts/MaterialIcons-Regular.ttf"));
        if (id < 0) {
            return QString();
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return loaded;
}

QFont AppIcons::font(qreal pixelSize)
{
    QFont f(family());
    // Stops Qt from taking missing glyphs from another font, which would put a foreign symbol in
    // the icon's place.
    f.setStyleStrategy(QFont::NoFontMerging);
    // QFont takes only whole pixel sizes above zero, so 17.6 becomes 18 and 0.3 is raised to 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

char32_t AppIcons::codePoint(const QString& name)
{
    return glyphTable().value(name, 0);
}

QString AppIcons::glyph(const QString& name)
{
    const char32_t cp = codePoint(name);
    // 0 is the table's default for an unknown name, so no icon may be listed with code point 0.
    if (cp == 0) {
        return name;
    }
    return QString::fromUcs4(&cp, 1);
}

void AppIcons::paint(QPainter& painter, const QRectF& rect, const QString& name, qreal pixelSize, const QColor& color)
{
    if (name.isEmpty()) {
        return;
    }
    // Saving and restoring keeps the icon's font and pen from leaking into the caller's later
    // drawing.
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(name));
    painter.restore();
}

QPixmap AppIcons::pixmap(const QString& name, qreal pixelSize, const QColor& color, qreal devicePixelRatio)
{
    const int side = std::max(1, int(std::ceil(pixelSize)));
    // The buffer is in device pixels while drawing stays in logical ones: a side of 24 at a ratio
    // of 1.5 gives 36 × 36 pixels, still painted as 24 × 24.
    QPixmap pm(QSize(side, side) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it must be cleared before the glyph is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, side, side), name, pixelSize, color);
    return pm;
}

QIcon AppIcons::icon(const QString& name, const QColor& color, qreal pixelSize, const QColor& disabledColor)
{
    QIcon icon;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    icon.addPixmap(pixmap(name, pixelSize, color, dpr), QIcon::Normal);
    // Without a disabled colour no such pixmap is added, and Qt derives the disabled look from the
    // normal one.
    if (disabledColor.isValid()) {
        icon.addPixmap(pixmap(name, pixelSize, disabledColor, dpr), QIcon::Disabled);
    }
    return icon;
}
