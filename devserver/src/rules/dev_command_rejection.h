#pragma once

#include <string>

// Why the server refused a sync command: a reason code the client records ("INVALID_PAYLOAD",
// "CHARACTER_NOT_FOUND" ...) and a Russian text for the user.
struct DevCommandRejection {
    std::string reason;
    std::string message;
};
