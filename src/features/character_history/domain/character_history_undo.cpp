/*
 * Decides which history entries can be taken back and what the undo would write. inverseOf looks
 * at one entry alone, while undoableEntries also compares it with everything newer, from the queue
 * and from the history. That comparison works on sets of "things", which thingsChangedBy derives
 * from recorded changes and thingsTouchedBy guesses broadly from a queued command's type. The
 * rules hold no state, but the history must be passed newest first.
 */
#include "features/character_history/domain/character_history_undo.h"

#include "core/json/json_read.h"

namespace {

// One shared name for every equipment field, so a change of any of them overlaps with a change of
// any other.
const QString equipmentThing = QStringLiteral("equipment");

const QString currentHp = QStringLiteral("current_hp");
const QString tempHp = QStringLiteral("temp_hp");
const QString usedSpellSlots = QStringLiteral("used_spell_slots");
const QString deathSaves = QStringLiteral("death_saves");

// The four fields a rest may restore.
const QSet<QString>& restoredByRest()
{
    static const QSet<QString> fields{currentHp, tempHp, usedSpellSlots, deathSaves};
    return fields;
}

// Floats and booleans are refused, so 20 passes and 20.0 does not.
bool isWholeNumber(const Json& value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

// The value a field had before is something the sheet's own write of that field would send.
bool isRestorableValue(const QString& field, const Json& value)
{
    if (field == currentHp || field == tempHp) {
        return isWholeNumber(value);
    }
    if (field == usedSpellSlots) {
        if (!value.is_object()) {
            return false;
        }
        // An empty object passes the loop and is restorable: it means no slots were recorded as
        // used.
        for (const auto& [level, count] : value.items()) {
            if (!isWholeNumber(count)) {
                return false;
            }
        }
        return true;
    }
    if (field == deathSaves) {
        return value.is_object() && isWholeNumber(jsonread::member(value, "successes")) &&
               isWholeNumber(jsonread::member(value, "failures"));
    }
    // Any other field has no plain inverse here, which makes its update_gameplay entry impossible
    // to undo.
    return false;
}

QString thingOf(const QString& field)
{
    if (field == QLatin1String("equipped") || field == QLatin1String("item_count") ||
        field == QLatin1String("inventory")) {
        return equipmentThing;
    }
    return field;
}

} // namespace

std::optional<CharacterHistoryUndo> CharacterHistoryUndoRules::inverseOf(const CharacterHistoryEntry& entry)
{
    // An undo carries a single field or a single item, so an entry with no change or with several
    // is refused. The check also makes constFirst below valid.
    if (entry.changes.size() != 1) {
        return std::nullopt;
    }
    const CharacterHistoryChange& change = entry.changes.constFirst();
    if (entry.type == QLatin1String("update_gameplay")) {
        const Json& field = jsonread::member(entry.payload, "field");
        // The field the command asked for must be the one that was recorded as changed: a payload
        // naming "temp_hp" beside a change of "current_hp" gives no undo.
        if (!field.is_string() || QString::fromStdString(field.get<std::string>()) != change.field ||
            !isRestorableValue(change.field, change.from)) {
            return std::nullopt;
        }
        CharacterHistoryUndo undo;
        undo.kind = CharacterHistoryUndo::Kind::gameplay;
        undo.field = change.field;
        undo.value = change.from;
        return undo;
    }
    if (entry.type == QLatin1String("toggle_equipment")) {
        // The undo of a toggle carries no target state, only the item, so it is the inverse only
        // of a real flip such as true to false. Equal or non-boolean values are refused.
        if (change.field != QLatin1String("equipped") || !change.source || change.source->isEmpty() || !change.itemId ||
            !change.from.is_boolean() || !change.to.is_boolean() || change.from.get<bool>() == change.to.get<bool>()) {
            return std::nullopt;
        }
        CharacterHistoryUndo undo;
        undo.kind = CharacterHistoryUndo::Kind::equipment;
        undo.source = *change.source;
        undo.itemId = *change.itemId;
        return undo;
    }
    return std::nullopt;
}

QSet<QString> CharacterHistoryUndoRules::thingsChangedBy(const CharacterHistoryEntry& entry)
{
    QSet<QString> things;
    for (const CharacterHistoryChange& change : entry.changes) {
        things.insert(thingOf(change.field));
    }
    return things;
}

QSet<QString> CharacterHistoryUndoRules::thingsTouchedBy(const PendingSyncCommand& command)
{
    const QString& type = command.type;
    if (type == QLatin1String("update_gameplay")) {
        // With exceptions turned off, malformed text gives a discarded value instead of throwing.
        const Json payload = Json::parse(command.payloadJson.toStdString(), nullptr, false);
        const Json& field = jsonread::member(payload, "field");
        if (field.is_string()) {
            return {thingOf(QString::fromStdString(field.get<std::string>()))};
        }
        // A payload that cannot be read may change any of them.
        return restoredByRest();
    }
    if (type == QLatin1String("rest")) {
        return restoredByRest();
    }
    // Either command claims both hit point fields, so a queued heal also blocks the undo of a
    // temp_hp change.
    if (type == QLatin1String("apply_damage") || type == QLatin1String("heal")) {
        return {currentHp, tempHp};
    }
    if (type == QLatin1String("toggle_equipment") || type == QLatin1String("add_item") ||
        type == QLatin1String("remove_item")) {
        return {equipmentThing};
    }
    // inverseOf never offers experience, so this thing blocks no undo.
    if (type == QLatin1String("gain_experience")) {
        return {QStringLiteral("experience")};
    }
    // A command of a type this program does not know may change anything it can undo.
    QSet<QString> all = restoredByRest();
    // The set is a copy, so adding equipment leaves the shared one of restoredByRest unchanged.
    all.insert(equipmentThing);
    return all;
}

QSet<qint64> CharacterHistoryUndoRules::undoableEntries(const QList<CharacterHistoryEntry>& newestFirst,
                                                        const QList<PendingSyncCommand>& queued)
{
    // Collects what newer commands and entries have changed. With an empty queue and entries 3
    // (current_hp), 2 (temp_hp) and 1 (current_hp), all single valid changes, 3 and 2 can be
    // undone and 1 is overtaken by 3. A queued heal would block all three.
    QSet<QString> changedLater;
    for (const PendingSyncCommand& command : queued) {
        changedLater.unite(thingsTouchedBy(command));
    }
    QSet<qint64> undoable;
    for (const CharacterHistoryEntry& entry : newestFirst) {
        const QSet<QString> things = thingsChangedBy(entry);
        if (inverseOf(entry) && !things.intersects(changedLater)) {
            undoable.insert(entry.id);
        }
        // Added after the test, or each entry would overtake itself, and added for entries that
        // cannot be undone too, since they still overtake older ones.
        changedLater.unite(things);
    }
    return undoable;
}
