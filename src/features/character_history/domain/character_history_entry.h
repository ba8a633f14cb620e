#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One value a change moved: {"field", "from", "to"}. Inventory changes also name the item
// ("source", "item_id", "name"); "from" and "to" are whatever the server sent (null when absent).
struct CharacterHistoryChange {
    QString field;
    Json from;
    Json to;
    std::optional<QString> source;
    std::optional<qint64> itemId;
    std::optional<QString> itemName;

    // Nothing when the element is not an object or has no text "field".
    [[nodiscard]] static std::optional<CharacterHistoryChange> fromJson(const Json& json);
};

// One entry of a character's change history, as the server keeps it: an accepted sync command
// (its wire type, id and payload), a freeform edit ("freeform") or a finished level-up
// ("level_up"), with the versions before and after it, the device it came from and what it changed.
struct CharacterHistoryEntry {
    static const QString freeformType; // "freeform"
    static const QString levelUpType;  // "level_up"

    qint64 id = 0;
    QString type;
    std::optional<QString> commandId;
    Json payload = Json::object();
    QList<CharacterHistoryChange> changes;
    qint64 versionBefore = 0;
    qint64 versionAfter = 0;
    QString clientId;
    QString deviceName;
    std::optional<QDateTime> occurredAt;

    // Read leniently; an element that is not an object, or has no type, is not an entry (nothing).
    // Changes that are not readable are left out of the entry.
    [[nodiscard]] static std::optional<CharacterHistoryEntry> fromJson(const Json& json);
    // "2024-05-01T10:00:00Z" and its variants (fractions, offsets); nothing for anything else.
    [[nodiscard]] static std::optional<QDateTime> parseTime(const Json& value);
};

// One page of the history, newest first, and where it stands among the pages.
struct CharacterHistoryPage {
    QList<CharacterHistoryEntry> entries;
    qint64 currentPage = 1;
    qint64 perPage = 0;
    qint64 total = 0;
    qint64 lastPage = 1;
    // Elements of "data" that were not entries and were left out.
    int skipped = 0;

    [[nodiscard]] bool hasMore() const noexcept { return currentPage < lastPage; }
};
