/*
 * Derives the styles of the painted components from one dark palette and also applies that palette
 * to the standard Qt widgets. The constructor builds the palette first, then the text styles, then
 * the component styles, which copy values from both. `dark` keeps a single constant instance.
 * `applyTo` translates the same colours into a QPalette and sets the application's style, palette
 * and font, so it needs an existing QApplication.
 */
#include "app/theme/app_theme.h"

#include "app/theme/app_colors.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

using appcolors::black;
using appcolors::lerp;
using appcolors::white;
using appcolors::withOpacity;

namespace {

AppPalette darkPalette()
{
    AppPalette p;
    // QColor ignores the alpha bits of a plain RGB number, so these colours are opaque;
    // translucent ones go through `withOpacity` or `white`.
    p.seed = QColor(0x93E2D5);
    p.primary = QColor(0x93E2D5);
    p.onPrimary = QColor(0x071015);
    p.surface = QColor(0x101A1F);
    p.secondary = QColor(0x27444A);
    p.error = QColor(0xE37D74);
    p.background = QColor(0x071015);
    p.lightText = QColor(0xF4F0E8);
    p.mutedText = QColor(0x98A9AB);
    p.cardBase = QColor(0x162229);
    // Must follow `cardBase`, from which it takes its channels.
    p.card = withOpacity(p.cardBase, 0.74);
    p.queued = QColor(0xD7A35D);
    p.divider = white(0.08);
    return p;
}

// Spacing and line height are neighbouring numbers of the same type, so swapping them still
// compiles. The family stays at the default sans face unless the caller changes it.
AppTextStyle style(qreal size, int weight, qreal letterSpacing, qreal lineHeight, const QColor& color)
{
    AppTextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.lineHeight = lineHeight;
    s.color = color;
    return s;
}

AppTextTheme textTheme(const AppPalette& p)
{
    AppTextTheme t;
    t.displayLarge = style(42, 800, -1.4, 0, p.lightText);
    t.headlineMedium = style(28, 700, -0.5, 0, p.lightText);
    t.titleLarge = style(20, 700, 0, 0, p.lightText);
    t.bodyLarge = style(16, 400, 0, 1.5, p.lightText);
    // 14 × 1.45 gives lines of 20.3 pixels; the styles with 0 use the font's own line spacing.
    t.bodyMedium = style(14, 400, 0, 1.45, p.mutedText);
    t.labelLarge = style(13, 600, 0.3, 0, p.lightText);
    t.labelMedium = style(12, 600, 1.2, 0, p.mutedText);
    return t;
}

EHGlassCardStyle glassCardStyle(const AppPalette& p)
{
    EHGlassCardStyle s;
    // The mix moves the channels and the alpha, and the outer call then replaces the alpha. Red
    // goes from 22 to 22 + (255 - 22) × 0.08, about 41, while the mixed alpha of about 0.76 gives
    // way to 0.82.
    s.fill = withOpacity(lerp(p.card, white(1), 0.08), 0.82);
    s.fillHighlighted = withOpacity(lerp(p.card, white(1), 0.12), 0.82);
    s.outline = white(0.10);
    s.outlineHighlighted = withOpacity(p.primary, 0.24);
    s.shadow = black(0.28);
    return s;
}

EHButtonStyle filledButtonStyle(const AppPalette& p)
{
    EHButtonStyle s;
    s.background = p.primary;
    s.foreground = p.onPrimary;
    s.outline = Qt::transparent;
    s.outlineWidth = 0;
    s.disabledBackground = withOpacity(p.lightText, 0.12);
    s.disabledForeground = withOpacity(p.lightText, 0.38);
    s.disabledOutline = Qt::transparent;
    s.hoverOverlay = withOpacity(p.onPrimary, 0.08);
    s.pressedOverlay = withOpacity(p.onPrimary, 0.14);
    s.focusOutline = p.lightText;
    s.text = style(15, 700, 0.2, 0, p.onPrimary);
    return s;
}

EHButtonStyle outlinedButtonStyle(const AppPalette& p)
{
    // Starting from the filled style keeps metrics such as radius, padding and height equal for
    // both buttons. `disabledForeground` is inherited too, so a change to it in the filled style
    // shows in both.
    EHButtonStyle s = filledButtonStyle(p);
    s.background = Qt::transparent;
    s.foreground = p.primary;
    s.outline = withOpacity(p.primary, 0.26);
    s.outlineWidth = 1;
    s.disabledBackground = Qt::transparent;
    s.disabledOutline = withOpacity(p.lightText, 0.12);
    s.hoverOverlay = withOpacity(p.primary, 0.08);
    s.pressedOverlay = withOpacity(p.primary, 0.14);
    s.focusOutline = p.primary;
    // The text style carries its own colour, separate from `foreground`, so it has to be
    // recoloured as well.
    s.text = s.text.withColor(p.primary);
    return s;
}

TerminalLogStyle terminalStyle()
{
    TerminalLogStyle s;
    s.text = style(11.5, 400, 0.1, 1.0, QColor(0x7FA59E));
    // `style` leaves the sans face, so the console face is set afterwards.
    s.text.family = AppFontFamily::mono;
    // system, auth, navigation, request, response, error
    s.kindColors = {QColor(0x7FA59E), QColor(0x9BC7B1), QColor(0x8BA6A9),
                    QColor(0x8AB7B7), QColor(0x9DBE88), QColor(0xC98D7C)};
    return s;
}

BackgroundLogStyle backgroundStyle(const AppPalette& p)
{
    BackgroundLogStyle s;
    s.gradient = {QColor(0x040B0F), p.surface, QColor(0x152129)};
    s.gridColor = white(0.035);
    GlowOrbStyle topRight;
    topRight.diameter = 320;
    topRight.color = withOpacity(p.primary, 0.16);
    // A negative anchor moves the disc past the edge: with a diameter of 320 and a top of -100,
    // 220 pixels of its height remain inside, before any blur or spread.
    topRight.top = -100;
    topRight.right = -40;
    GlowOrbStyle left;
    left.diameter = 200;
    left.color = withOpacity(p.queued, 0.10);
    left.left = -70;
    left.top = 110;
    GlowOrbStyle bottomLeft;
    bottomLeft.diameter = 260;
    bottomLeft.color = withOpacity(p.queued, 0.08);
    bottomLeft.left = 10;
    bottomLeft.bottom = -110;
    s.orbs = {topRight, left, bottomLeft};
    return s;
}

} // namespace

AppTheme::AppTheme()
    : palette(darkPalette())
    , text(textTheme(palette))
{
    const AppPalette& p = palette;

    cardRole.color = p.card;
    cardRole.outline = withOpacity(p.primary, 0.12);

    // Has to be filled before the two card styles below, which take copies; a later change to
    // `glassCard` wouldn't reach them.
    glassCard = glassCardStyle(p);

    card.glass = glassCard;
    card.title = text.titleLarge;
    card.subtitle = text.bodyMedium;

    choiceCard.glass = glassCard;
    choiceCard.hoverOverlay = white(0.04);
    choiceCard.pressedOverlay = withOpacity(p.primary, 0.12);
    choiceCard.focusOutline = withOpacity(p.primary, 0.70);

    primaryButton = filledButtonStyle(p);
    ghostButton = outlinedButtonStyle(p);

    statusBadge.fill = black(0.18);
    statusBadge.outline = white(0.08);
    // Keeps the size, weight and spacing of the label style and changes only the face.
    statusBadge.text = text.labelMedium.withFamily(AppFontFamily::mono);
    statusBadge.labelColor = white(0.44);
    statusBadge.valueColor = p.primary;

    textField.fill = white(0.045);
    textField.outline = withOpacity(p.primary, 0.10);
    textField.focusedOutline = p.primary;
    textField.disabledFill = white(0.02);
    textField.disabledOutline = white(0.05);
    textField.errorOutline = p.error;
    // `bodyLarge` already has size 16; setting it here keeps typed text at 16 if that style
    // changes, whereas the resting label below would follow it.
    textField.text = text.bodyLarge.withSize(16);
    textField.label = text.bodyLarge.withColor(p.mutedText);
    textField.floatingLabel = style(12, 400, 0, 0, p.mutedText);
    textField.disabledText = withOpacity(p.lightText, 0.38);
    textField.selection = withOpacity(p.primary, 0.40);
    textField.cursor = p.primary;

    textLink.text = style(14, 700, 0.2, 0, p.primary);
    textLink.disabledText = withOpacity(p.lightText, 0.38);
    textLink.hoverOverlay = withOpacity(p.primary, 0.08);
    textLink.pressedOverlay = withOpacity(p.primary, 0.14);
    textLink.focusOutline = withOpacity(p.primary, 0.70);

    progressIndicator.color = p.primary;
    progressIndicator.track = Qt::transparent;

    shell.background = backgroundStyle(p);
    shell.veilTop = black(0.18);
    shell.veilBottom = black(0.42);
    shell.terminal = terminalStyle();
}

const AppTheme& AppTheme::dark()
{
    // Built on the first call; C++ guarantees that this happens once even when several threads
    // arrive together.
    static const AppTheme theme;
    return theme;
}

void AppTheme::applyTo(QApplication& app) const
{
    // Fusion draws its widgets from the palette, which native styles may partly ignore. If it
    // can't be created, the current style stays. `setStyle` takes ownership of the object, and it
    // runs before `setPalette` because changing the style can reset the palette.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    const AppPalette& p = palette;
    QPalette qp;
    // Without a colour group, `setColor` sets the active, inactive and disabled groups together.
    qp.setColor(QPalette::Window, p.background);
    qp.setColor(QPalette::WindowText, p.lightText);
    qp.setColor(QPalette::Base, p.surface);
    qp.setColor(QPalette::AlternateBase, p.cardBase);
    qp.setColor(QPalette::Text, p.lightText);
    qp.setColor(QPalette::PlaceholderText, p.mutedText);
    qp.setColor(QPalette::Button, p.secondary);
    qp.setColor(QPalette::ButtonText, p.lightText);
    qp.setColor(QPalette::BrightText, p.error);
    qp.setColor(QPalette::Highlight, p.primary);
    qp.setColor(QPalette::HighlightedText, p.onPrimary);
    qp.setColor(QPalette::Link, p.primary);
    qp.setColor(QPalette::LinkVisited, p.primary);
    qp.setColor(QPalette::ToolTipBase, p.surface);
    qp.setColor(QPalette::ToolTipText, p.lightText);
    // `lighter(130)` multiplies the HSV value by 1.3, here from 74 to about 96, for the bright
    // side of bevels.
    qp.setColor(QPalette::Light, p.secondary.lighter(130));
    qp.setColor(QPalette::Midlight, p.secondary);
    qp.setColor(QPalette::Mid, p.cardBase);
    qp.setColor(QPalette::Dark, p.background);
    qp.setColor(QPalette::Shadow, QColor(0, 0, 0));
    const QColor disabledText = withOpacity(p.lightText, 0.38);
    // These must come after the calls without a group, which would otherwise overwrite the
    // disabled colours.
    qp.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    qp.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    qp.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    app.setPalette(qp);
    // A QFont holds neither colour nor line height, so widgets get only the face, size, weight and
    // spacing of `bodyMedium`; their text colour comes from the palette.
    app.setFont(text.bodyMedium.font());
}
