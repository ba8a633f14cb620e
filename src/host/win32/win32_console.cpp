#include "host/win32/win32_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace win32 {
namespace {

// Whether the C runtime has a working handle behind `stream` (a GUI program starts without one
// unless its parent passed a pipe, a file or its console).
bool isConnected(std::FILE* stream)
{
    const int descriptor = _fileno(stream);
    if (descriptor < 0) {
        return false;
    }
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle != intptr_t(-1) && handle != intptr_t(-2);
}

void openOnConsole(std::FILE* stream, bool force)
{
    if (!force && isConnected(stream)) {
        return;
    }
    std::FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) == 0) {
        // Unbuffered like a console stream of a console program, so that output interleaves with
        // the prompt in the order it was written.
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

} // namespace

void connectConsole()
{
    bool opened = false;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole()) {
            return;
        }
        opened = true;
    }
    // A console of our own replaces whatever the streams had; an attached one only fills the gaps.
    openOnConsole(stdout, opened);
    openOnConsole(stderr, opened);
    // The C++ streams sit on the C streams: clear the failure they recorded while nothing was
    // connected, so that they write again.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
}

} // namespace win32
