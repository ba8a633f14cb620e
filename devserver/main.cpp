// emberhall-devserver: the local backend. See devserver/README.md for the options.
#include "dev_command_line.h"
#include "http/dev_server.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace {

// Global because a signal handler gets no context argument through which it could reach the
// server.
std::atomic<bool> stopRequested{false};

extern "C" void onSignal(int)
{
    stopRequested = true;
}

} // namespace

int main(int argc, char** argv)
{
    // Help is looked at before the error, so "--help --bogus" prints the usage and exits with 0.
    // Unusable options exit with 2, a failure while starting or running with 1.
    auto parsed = DevCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::cout << DevCommandLine::usage();
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "emberhall-devserver: " << parsed.error << "\n\n" << DevCommandLine::usage();
        return 2;
    }
    parsed.options.output = &std::cout;

    try {
        DevServer server(parsed.options);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // A signal handler may only set a flag; this thread turns the flag into a clean stop.
        std::atomic<bool> finished{false};
        std::thread watcher([&server, &finished] {
            // Looks every 50 ms and calls stop() again on each round until run() has returned, so
            // stop() must bear repeated calls.
            while (!finished) {
                if (stopRequested) {
                    server.stop();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        try {
            server.run();
        } catch (...) {
            // The watcher uses `server` and `finished` by reference and must be joined before they
            // go out of scope; destroying a std::thread that is still joinable would end the
            // program.
            finished = true;
            watcher.join();
            throw;
        }
        finished = true;
        watcher.join();
        std::cout << "emberhall-devserver stopped" << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "emberhall-devserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
