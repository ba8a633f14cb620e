#pragma once

#include "core/json/json.h"

#include <optional>
#include <string_view>

// Reading JSON text that comes from outside the program (answers of the server, stored texts, the
// older installation's preferences file).
//
// Copying, printing and comparing a JSON value recurse into its nesting, so a text nested tens of
// thousands of levels deep would overflow the stack long after it was parsed. No text the program
// reads nests more than a handful of levels (a character sheet or a rules catalogue about eight), so
// anything deeper than `maxDepth` is refused before a value is built.
namespace jsonparse {

// Arrays and objects nested inside one another, the outermost counting as one.
inline constexpr int maxDepth = 64;

enum class Problem {
    Malformed, // not JSON text
    TooDeep,   // JSON, but nested deeper than allowed
};

// The value of `text`, or the reason it was refused. Never throws for bad input.
struct Outcome {
    std::optional<Json> value;
    std::optional<Problem> problem;
};

[[nodiscard]] Outcome parse(std::string_view text, int depthLimit = maxDepth);

// True when the arrays and objects of `text` nest deeper than `depthLimit`. Brackets inside strings
// do not count. For text that is not JSON the answer only bounds what a parser would build from it.
[[nodiscard]] bool nestsDeeperThan(std::string_view text, int depthLimit);

} // namespace jsonparse
