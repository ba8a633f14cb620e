#pragma once

class QWidget;

// Puts the Tab order of a screen back into reading order after parts of it were built later.
//
// Qt tabs through controls in the order they joined the window, so a part rebuilt after the rest
// (a sheet's section, a list filled when its data arrives) comes after the controls that stand
// below it. This walks `root` the way its layouts place things (boxes in their order, top to
// bottom or left to right; the content of scroll areas; the children of a widget without a layout
// in their order) and chains its Tab-focusable controls in that order. A lazily built list is one
// stop, followed by its rows.
namespace EHTabOrder {

void followLayout(QWidget* root);

} // namespace EHTabOrder
