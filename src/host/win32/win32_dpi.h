#pragma once

namespace win32 {

// Makes the process per-monitor DPI aware (version 2), so that the window is laid out for each
// monitor's own scale and its title bar scales with it. The manifest already asks for it; this
// covers a build that runs without the manifest. Returns whether the process is aware that way.
bool ensurePerMonitorDpiAwareness();

} // namespace win32
