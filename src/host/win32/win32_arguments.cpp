/*
 * Splits the process's UTF-16 command line with the shell's own parser and passes each argument
 * after the program path through one strict UTF-8 conversion.
 */
#include "host/win32/win32_arguments.h"

#include <windows.h>

#include <climits>
#include <shellapi.h>

namespace win32 {

std::string toUtf8(std::wstring_view text)
{
    if (text.empty() || text.size() > std::size_t(INT_MAX)) {
        return {};
    }
    const int length = int(text.size());
    // The first call only measures; WC_ERR_INVALID_CHARS makes a lone surrogate return 0 instead
    // of a replacement character.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), size, nullptr, nullptr) !=
        size) {
        return {};
    }
    return utf8;
}

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        return {};
    }
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i) {
        // A failed conversion still adds an entry, so later arguments keep their positions.
        utf8.push_back(toUtf8(arguments[i]));
    }
    LocalFree(arguments);
    return utf8;
}

} // namespace win32
