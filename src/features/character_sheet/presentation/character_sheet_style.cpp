/*
 * Builds the style from the dark theme on the first call and returns the same constant object from
 * then on.
 */
#include "features/character_sheet/presentation/character_sheet_style.h"

const CharacterSheetStyle& CharacterSheetStyle::standard()
{
    static const CharacterSheetStyle style = [] {
        const AppTheme& theme = AppTheme::dark();
        CharacterSheetStyle s;
        s.primary = theme.palette.primary;
        s.lightText = theme.palette.lightText;
        s.mutedText = theme.palette.mutedText;
        // Alpha runs to 255: 38 is about 15 % white.
        s.spentMark = QColor(255, 255, 255, 38);
        s.emptyMark = QColor(255, 255, 255, 20);
        s.tileFill = QColor(0, 0, 0, 56);
        s.tileBorder = QColor(255, 255, 255, 22);
        return s;
    }();
    return style;
}
