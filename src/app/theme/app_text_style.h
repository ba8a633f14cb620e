#pragma once

#include <QColor>
#include <QFont>

// Which face a text style is set in: the platform's sans-serif with Cyrillic glyphs, or the console
// face ("Consolas" where the machine has it, another monospace face otherwise).
enum class AppFontFamily { sans, mono };

// One text style of the theme. Sizes and letter spacing are in logical units (device-independent
// pixels); `lineHeight` is a multiple of the size, 0 meaning the font's own line spacing.
struct AppTextStyle {
    qreal size = 14;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal lineHeight = 0;
    QColor color;
    AppFontFamily family = AppFontFamily::sans;

    [[nodiscard]] QFont font() const;
    // The height of one line: size × lineHeight, or the font's line spacing without a multiple.
    [[nodiscard]] qreal lineBoxHeight() const;

    [[nodiscard]] AppTextStyle withColor(const QColor& c) const;
    [[nodiscard]] AppTextStyle withSize(qreal s) const;
    [[nodiscard]] AppTextStyle withWeight(int w) const;
    [[nodiscard]] AppTextStyle withFamily(AppFontFamily f) const;

    // The families tried in order for each face.
    [[nodiscard]] static QStringList families(AppFontFamily family);
    // Sets a possibly fractional pixel size (QFont only takes whole pixel sizes directly).
    static void setPixelSize(QFont& font, qreal pixels);
};
