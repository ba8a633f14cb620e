#pragma once

// Style structs of the painted components. Each component takes its style in its constructor and
// reads every metric and colour from it; `AppTheme::dark()` builds the only instances.

#include "app/theme/app_text_style.h"

#include <QColor>
#include <QMargins>
#include <QPointF>

#include <array>
#include <optional>

struct EHGlassCardStyle {
    qreal cut = 18;
    qreal backdropBlurRadius = 3; // what lies behind the panel, blurred in both directions
    QMargins inset{20, 20, 20, 20};
    QColor fill;               // mixed toward white by 8 %, at 82 %
    QColor fillHighlighted;    // mixed toward white by 12 %, at 82 %
    QColor outline;            // white at 10 %
    QColor outlineHighlighted; // primary at 24 %
    qreal outlineWidth = 1;
    QColor shadow; // black at 28 %
    QPointF shadowOffset{0, 16};
    qreal shadowBlurRadius = 36; // blur radius in the usual box-shadow sense (sigma ≈ 0.58 × radius)
};

// The theme's plain card role, for panels that are not glass cards (the standard widgets' frames and
// list panels): the translucent card colour, no elevation, rounded corners and a faint outline.
struct AppCardRoleStyle {
    QColor color; // #162229 at 74 %
    qreal elevation = 0;
    qreal cornerRadius = 28;
    QColor outline; // primary at 12 %
    qreal outlineWidth = 1;
};

struct EHCardStyle {
    EHGlassCardStyle glass;
    AppTextStyle title;    // title large
    AppTextStyle subtitle; // body medium
    int subtitleGap = 6;
    int contentGap = 18;
    int trailingGap = 12;
    int wideFrom = 420; // card width from which the trailing item stands beside the header
};

struct EHChoiceCardStyle {
    EHGlassCardStyle glass;
    QColor hoverOverlay;
    QColor pressedOverlay;
    QColor focusOutline;
};

struct EHButtonStyle {
    QColor background; // transparent for outlined buttons
    QColor foreground; // text and icon
    QColor outline;    // transparent for filled buttons
    qreal outlineWidth = 0;
    QColor disabledBackground;
    QColor disabledForeground;
    QColor disabledOutline;
    QColor hoverOverlay;
    QColor pressedOverlay;
    QColor focusOutline;
    qreal radius = 20;
    int minHeight = 56;
    int horizontalPadding = 24;
    AppTextStyle text;
    int iconSize = 18;
    int iconGap = 10;
};

struct EHStatusBadgeStyle {
    QColor fill;    // black at 18 %
    QColor outline; // white at 8 %
    qreal outlineWidth = 1;
    QMargins padding{12, 8, 12, 8};
    QMargins compactPadding{10, 6, 10, 6};
    AppTextStyle text; // label medium in the console face
    QColor labelColor; // white at 44 %
    QColor valueColor; // primary unless a colour is given
};

struct EHTextFieldStyle {
    QColor fill;           // white at 4.5 %
    QColor outline;        // primary at 10 %
    QColor focusedOutline; // primary
    QColor disabledFill;
    QColor disabledOutline;
    QColor errorOutline;
    qreal outlineWidth = 1;
    qreal focusedOutlineWidth = 1;
    qreal radius = 20;
    int inset = 18;
    int height = 64;
    AppTextStyle text;          // typed text
    AppTextStyle label;         // resting label, muted
    AppTextStyle floatingLabel; // label above the text once the field has focus or text
    QColor disabledText;
    QColor selection;
    QColor cursor;
    int floatingLabelTop = 10;
    QChar obscuringCharacter{0x2022};
};

struct EHTextLinkStyle {
    AppTextStyle text; // primary, 14, weight 700, letter spacing 0.2
    QColor disabledText;
    QColor hoverOverlay;
    QColor pressedOverlay;
    QColor focusOutline;
    QMargins padding{12, 8, 12, 8};
    qreal radius = 20;
    int minHeight = 40;
};

struct EHProgressIndicatorStyle {
    QColor color;
    QColor track; // transparent: no track
    qreal diameter = 36;
    qreal strokeWidth = 4;
    int periodMs = 1333;
};

struct TerminalLogStyle {
    AppTextStyle text; // console face, 11.5, letter spacing 0.1, line height 1.0
    int rowHeight = 16;
    int maxLines = 160;
    int reservedHeight = 28; // the height taken by the vertical insets before rows are counted
    int horizontalInset = 10;
    int verticalInset = 14;
    std::array<QColor, 6> kindColors; // by AppLogKind order
    qreal newestOpacity = 0.92;
    qreal olderOpacity = 0.74;
    qreal overallOpacity = 0.68;
    int crossFadeMs = 180;
    int edgeFadeWidth = 48; // long lines fade out over this width at the right edge
};

// A soft glow disc placed against the edges of the background; each coordinate is optional like an
// edge anchor (left/top from the top-left corner, right/bottom from the opposite edges).
struct GlowOrbStyle {
    qreal diameter = 0;
    QColor color;
    std::optional<qreal> left;
    std::optional<qreal> top;
    std::optional<qreal> right;
    std::optional<qreal> bottom;
};

struct BackgroundLogStyle {
    std::array<QColor, 3> gradient; // top-left to bottom-right
    qreal gridStep = 40;
    qreal gridLineWidth = 1;
    QColor gridColor; // white at 3.5 %
    std::array<GlowOrbStyle, 3> orbs;
    qreal orbBlurRadius = 80;
    qreal orbSpread = 18;
};

struct EHShellStyle {
    BackgroundLogStyle background;
    QColor veilTop;    // black at 18 %
    QColor veilBottom; // black at 42 %
    qreal backdropBlurSigma = 6;
    TerminalLogStyle terminal;
};
