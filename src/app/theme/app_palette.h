#pragma once

#include <QColor>

// Every named colour of the dark theme, defined once. Component styles derive from these.
struct AppPalette {
    QColor seed;
    QColor primary;
    QColor onPrimary; // text on filled primary surfaces
    QColor surface;
    QColor secondary;
    QColor error;
    QColor background; // page background
    QColor lightText;
    QColor mutedText;
    QColor card;     // card colour, translucent
    QColor cardBase; // the card colour's opaque base, used where no card colour is given
    QColor queued;   // amber of queued work
    QColor divider;
};
