#include "host/win32/win32_dpi.h"

#include <windows.h>

namespace win32 {
namespace {

// The calls exist from Windows 10 version 1703 on; they are looked up at run time so that the
// program still starts on an earlier Windows 10, where the manifest's older setting applies.
using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SameContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);

template <typename Function> Function lookUp(HMODULE library, const char* name)
{
    // The documented way of calling a function that may be missing: its address has the type of
    // its declaration.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

} // namespace

bool ensurePerMonitorDpiAwareness()
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) {
        return false;
    }
    const auto current = lookUp<GetContext>(user32, "GetThreadDpiAwarenessContext");
    const auto same = lookUp<SameContext>(user32, "AreDpiAwarenessContextsEqual");
    const auto set = lookUp<SetContext>(user32, "SetProcessDpiAwarenessContext");
    if (!current || !same || !set) {
        return false;
    }
    if (same(current(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        return true;
    }
    return set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE;
}

} // namespace win32
