#pragma once

#include <string_view>

// The text of seed/demo_catalogue.json, compiled into the program by the build (see
// devserver/cmake/embed_file.cmake), so the demo catalogue travels with the binary.
[[nodiscard]] std::string_view devDemoCatalogueJson();
