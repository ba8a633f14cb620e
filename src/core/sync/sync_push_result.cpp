/*
 * Turns the server's answer into three typed lists, all through one template that leaves each
 * element to its own type's fromJson().
 */
#include "core/sync/sync_push_result.h"

#include "core/json/json_read.h"

namespace {

// Keeps the order and any duplicates; no element is skipped.
template <typename Element> QList<Element> readList(const Json& json, std::string_view key)
{
    QList<Element> elements;
    for (const Json& element : jsonread::asList(jsonread::member(json, key))) {
        elements.append(Element::fromJson(element));
    }
    return elements;
}

} // namespace

SyncPushResult SyncPushResult::fromJson(const Json& json)
{
    SyncPushResult result;
    result.accepted = readList<SyncAcceptedCommand>(json, "accepted");
    result.rejected = readList<SyncRejectedCommand>(json, "rejected");
    result.conflicts = readList<SyncConflict>(json, "conflicts");
    return result;
}
