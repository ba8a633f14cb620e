#pragma once

#include "app/theme/app_theme.h"

#include <QColor>

// The colours and metrics every part of the character sheet shares, named once.
struct CharacterSheetStyle {
    QColor primary;
    QColor teal{0x93, 0xE2, 0xD5};   // available slots, death-save successes, equipped items
    QColor danger{0xE0, 0x6A, 0x6A}; // health, death-save failures
    QColor amber{0xD7, 0xA3, 0x5D};  // pending level-ups
    QColor lightText;
    QColor mutedText;
    QColor spentMark;  // a used slot
    QColor emptyMark;  // an unmarked death save
    QColor tileFill;   // tiles and boxes inside a section card
    QColor tileBorder; // their outline
    int sectionSpacing = 16;
    int cardInset = 20;
    int tileGap = 12;
    int tileCut = 10;
    int slotAnimationMs = 140;
    int tabAnimationMs = 180;

    [[nodiscard]] static const CharacterSheetStyle& standard();
};
