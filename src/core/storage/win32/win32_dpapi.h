#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The outcome of a DPAPI call: the bytes it returned, or the system error code when it failed.
struct DpapiResult {
    std::string bytes;
    unsigned long error = 0;

    [[nodiscard]] bool ok() const { return error == 0; }
};

// Seals `plain` with the current user's DPAPI key: no prompt, not machine-wide, so only this user
// on this machine can open it. `description` is stored with the sealed bytes, readable to anyone.
[[nodiscard]] DpapiResult dpapiProtect(std::string_view plain, const wchar_t* description);

// Opens bytes sealed by dpapiProtect for this user.
[[nodiscard]] DpapiResult dpapiUnprotect(std::string_view sealed);

} // namespace win32
