#pragma once

#include <optional>

namespace win32 {

// The user's choice between light and dark applications ("AppsUseLightTheme" in the current
// user's personalisation settings); empty when the value cannot be read (Windows before the
// setting existed, or a policy that removed it).
[[nodiscard]] std::optional<bool> appsUseLightTheme();

// Asks the window manager for the dark title bar on `window` (an HWND) exactly when the user
// chose dark applications. Without a readable setting the title bar is left as it is.
void applyTitleBarTheme(void* window);

// Whether `message` (an MSG received by a top-level window) says that the user's theme or the
// window colours changed, so that the title bar should follow.
[[nodiscard]] bool isThemeChange(const void* message);

} // namespace win32
