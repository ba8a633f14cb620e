#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The process command line split by the Windows rules, without the program path, each argument
// in UTF-8. An argument that is not valid UTF-16 (a lone surrogate) becomes empty rather than a
// guess; no command line gives no arguments.
[[nodiscard]] std::vector<std::string> commandLineArguments();

// `text` in UTF-8; empty when it is not valid UTF-16.
[[nodiscard]] std::string toUtf8(std::wstring_view text);

} // namespace win32
