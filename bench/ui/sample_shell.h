#pragma once

#include <QString>

#include <vector>

class AppLogController;
class EHShellScaffold;
class QWidget;

// A shell with sample content made of the shared components (a sign-in style panel, a titled card
// with a badge, buttons, fields, a choice card), used to look at them and to time repaints.
namespace uisample {

// Fills the log to its capacity with lines of every kind, some longer than any window.
void fillLog(AppLogController& log, int count);

// The shell at `width` × `height` with the sample content; the caller owns it.
EHShellScaffold* buildShell(AppLogController& log, int width, int height);

// A small shell holding one titled card with a badge, to see the narrow header arrangement.
EHShellScaffold* buildCardShell(AppLogController& log, int width, int height);

// A shell whose page is a grid of `cards` titled cards with a badge and a line of text (four to a
// row), all visible at 1280 × 720 up to twelve: the cost of glass panels as a screen fills.
EHShellScaffold* buildCardGridShell(AppLogController& log, int width, int height, int cards);

// One roster-style card (title, subtitle, badge), as the long lists show them.
QWidget* rosterCard(int index);

// Runs the event loop for `ms` milliseconds, so that posted work and animations settle.
void settle(int ms);

// The value at fraction `p` (0 to 1) of the sorted values.
double percentile(std::vector<double> values, double p);

} // namespace uisample
