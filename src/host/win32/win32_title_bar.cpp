#include "host/win32/win32_title_bar.h"

// clang-format off
#include <windows.h>
#include <dwmapi.h>
// clang-format on

#include <cwchar>

namespace win32 {
namespace {

// The window attribute of the dark title bar: 20 from Windows 10 version 2004 on, 19 before it
// (versions 1809 to 1909). Older headers name neither.
constexpr DWORD darkTitleBarAttribute = 20;
constexpr DWORD darkTitleBarAttributeBefore2004 = 19;

} // namespace

std::optional<bool> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value != 0;
}

void applyTitleBarTheme(void* window)
{
    const std::optional<bool> light = appsUseLightTheme();
    if (!light || !window) {
        return;
    }
    const HWND handle = static_cast<HWND>(window);
    const BOOL dark = *light ? FALSE : TRUE;
    if (FAILED(DwmSetWindowAttribute(handle, darkTitleBarAttribute, &dark, sizeof(dark)))) {
        DwmSetWindowAttribute(handle, darkTitleBarAttributeBefore2004, &dark, sizeof(dark));
    }
}

bool isThemeChange(const void* message)
{
    const MSG* msg = static_cast<const MSG*>(message);
    if (!msg) {
        return false;
    }
    switch (msg->message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
    case WM_THEMECHANGED:
        return true;
    case WM_SETTINGCHANGE:
        // Switching between light and dark applications is announced under this name.
        return msg->lParam != 0 &&
               std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"ImmersiveColorSet") == 0;
    default:
        return false;
    }
}

} // namespace win32
