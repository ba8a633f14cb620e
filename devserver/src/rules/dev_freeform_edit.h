#pragma once

#include "dev_json.h"

// The freeform edit of a character: every member of the payload that is present replaces the
// matching part of the stored state, without the rules of creation or level-up. The whole payload
// is checked first; any fault refuses the edit with 422 and Russian field texts (a class list
// that does not match the character's classes with "CHARACTER_CLASSES_MISMATCH"), so an edit is
// applied whole or not at all. Armour class, attacks of weapons and the other derived values are
// recomputed from the new state when it is read.
class DevFreeformEdit {
public:
    // The new state; throws DevApiError.
    [[nodiscard]] static Json apply(const Json& payload, const Json& state);
};
