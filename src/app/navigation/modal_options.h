#pragma once

#include <QColor>

#include <optional>

// How a dialog sits over the window.
struct DialogOptions {
    // Whether a click on the dim area around the dialog (or the escape key) closes it without an answer.
    bool barrierDismissible = true;
};

// How a modal bottom sheet sits over the window.
struct BottomSheetOptions {
    // The sheet's background; a transparent colour leaves the drawing to the content.
    QColor background = QColor(0x10, 0x1A, 0x1F);
    // A fixed share of the window height; without it the sheet takes its content's height up to
    // `maxHeightFactor` of the window.
    std::optional<double> heightFactor;
    double maxHeightFactor = 9.0 / 16.0;
    // Whether a click above the sheet (or the escape key) closes it without an answer.
    bool dismissible = true;
};
