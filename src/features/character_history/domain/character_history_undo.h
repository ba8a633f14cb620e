#pragma once

#include "core/json/json.h"
#include "core/storage/pending_sync_command.h"
#include "features/character_history/domain/character_history_entry.h"

#include <QSet>
#include <QStringList>

#include <optional>

// How to take back one accepted gameplay change: the same gameplay write the sheet makes, with the
// value from before the change ("update_gameplay" of the field), or the same item toggled again.
struct CharacterHistoryUndo {
    enum class Kind { gameplay, equipment };

    Kind kind = Kind::gameplay;
    // gameplay: the field and the value it had before.
    QString field;
    Json value;
    // equipment: the item toggled back.
    QString source;
    qint64 itemId = 0;

    bool operator==(const CharacterHistoryUndo& other) const = default;
};

// Which history entries can be taken back.
//
// Only a gameplay change whose inverse is plain: hit points, temporary hit points, used spell
// slots and death saves set back to the value they had (one field changed, its old value of the
// right shape), or one item put on or taken off toggled again (exactly one item changed). Rests,
// level-ups, freeform edits and anything else are never offered.
//
// And only while it is still the last word on what it changed: a later entry of the history that
// changed the same thing (any kind: a rest restores hit points, an edit may change anything), or a
// command of the character still in the local queue that would, overtakes it. Equipment counts as
// one thing: putting on armour takes other armour off, so toggling an older item back after any
// later equipment change could undo more than it says.
class CharacterHistoryUndoRules {
public:
    // What undoing `entry` would write, if its inverse is plain (overtaking is not looked at).
    [[nodiscard]] static std::optional<CharacterHistoryUndo> inverseOf(const CharacterHistoryEntry& entry);

    // The things an entry changed, and the things a queued command may change.
    [[nodiscard]] static QSet<QString> thingsChangedBy(const CharacterHistoryEntry& entry);
    [[nodiscard]] static QSet<QString> thingsTouchedBy(const PendingSyncCommand& command);

    // Ids of the entries that may be undone now. `newestFirst` is the history as the server lists
    // it (every entry newer than the oldest one given must be there); `queued` are the queue's rows
    // of the same character.
    [[nodiscard]] static QSet<qint64> undoableEntries(const QList<CharacterHistoryEntry>& newestFirst,
                                                      const QList<PendingSyncCommand>& queued);
};
