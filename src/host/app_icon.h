#pragma once

#include <QIcon>
#include <QString>

// The program's emblem as the window icon: the same vector drawing the desktop entry and the
// Windows executable show, rendered at the sizes title bars, task bars and switchers ask for.
namespace AppIcon {

// ":/app/emberhall.svg"
[[nodiscard]] QString emblemResource();

// Rendered here rather than through the SVG icon engine plug-in, so the icon never depends on a
// plug-in being installed next to the program.
[[nodiscard]] QIcon icon();

} // namespace AppIcon
