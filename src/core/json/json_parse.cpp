/*
 * Turns text into a JSON value in two steps: a byte scan measures the nesting first, and only text
 * within the limit reaches the parser. A refusal comes back as a Problem beside an empty value.
 */
#include "core/json/json_parse.h"

namespace jsonparse {

bool nestsDeeperThan(std::string_view text, int depthLimit)
{
    // One pass over the bytes: far cheaper than the parse it guards, and it never builds anything.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // The escaped byte is skipped as well, so a \" inside a string does not end it and
                // a bracket after it stays uncounted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > depthLimit) {
                return true;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

Outcome parse(std::string_view text, int depthLimit)
{
    if (nestsDeeperThan(text, depthLimit)) {
        return {std::nullopt, Problem::TooDeep};
    }
    // With exceptions turned off, bad text yields a discarded value, which must be caught before
    // it is handed out.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return {std::nullopt, Problem::Malformed};
    }
    return {std::move(value), std::nullopt};
}

} // namespace jsonparse
