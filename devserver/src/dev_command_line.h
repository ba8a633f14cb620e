#pragma once

#include "dev_server_options.h"

#include <string>
#include <vector>

// Command-line options of emberhall-devserver.
class DevCommandLine {
public:
    struct Result {
        DevServerOptions options;
        bool help = false;
        // Set when the arguments are unusable; the program prints it with the usage and exits.
        std::string error;
    };

    // The arguments without the program name.
    [[nodiscard]] static Result parse(const std::vector<std::string>& arguments);
    [[nodiscard]] static std::string usage();
    // True for a name the update client accepts: no folders, no "..", none of " % & | < > ^.
    [[nodiscard]] static bool isPlainFileName(const std::string& name);
};
