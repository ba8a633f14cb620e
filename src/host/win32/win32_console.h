#pragma once

namespace win32 {

// The program is a GUI program, so Windows gives it no console of its own. Started from a command
// prompt, it writes to that prompt's console (--help, --version, failures of the command line and
// anything logged); started under a debugger with no console, it opens a new one. Started from the
// desktop, no console appears.
//
// A standard stream that the parent already connected (a pipe or a file given by the starting
// process) keeps its connection; only a stream with nowhere to go is opened on the console.
void connectConsole();

} // namespace win32
