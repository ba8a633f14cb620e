#pragma once

#include "dev_json.h"

#include <cstdint>

// A stored character: its owner, its version (raised by one with every accepted change) and its
// state (see DevCharacterSheet for the keys).
struct DevCharacterRow {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::int64_t version = 0;
    Json state;
};
