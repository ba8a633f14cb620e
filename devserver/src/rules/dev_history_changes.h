#pragma once

#include "dev_json.h"

// What a change did to a stored character state, as the history keeps it: a list of
// {"field", "from", "to"} in the order of the state's keys. A field missing on one side reads as
// null there. The inventory is told item by item: {"field": "equipped", "source", "item_id",
// "name", "from", "to"} for an item put on or taken off, {"field": "item_count", ...} for an item
// gained, spent or dropped (0 when absent). The running level-up's bookkeeping is left out: it
// changes nothing on the sheet.
class DevHistoryChanges {
public:
    [[nodiscard]] static Json between(const Json& before, const Json& after);
    // Equal as JSON values, whatever the order of object members and whether a whole number is
    // written as an integer or a real.
    [[nodiscard]] static bool same(const Json& a, const Json& b);

private:
    static void inventoryChanges(const Json& before, const Json& after, Json& changes);
};
