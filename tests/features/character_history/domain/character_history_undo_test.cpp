/*
 * Feeds hand-written history entries to CharacterHistoryUndoRules and compares the answers with
 * expected ones. One table test checks inverseOf(), which turns a single entry into the change
 * that takes it back, or into nothing. The other test checks undoableEntries(), which picks the
 * ids from a newest-first list that may still offer an undo, given the commands waiting in the
 * queue. Entries are built from JSON through CharacterHistoryEntry::fromJson, so the field names
 * in the literals have to match what that parser reads.
 */
#include "features/character_history/domain/character_history_undo.h"

#include <QTest>

// QTest::addColumn and QFETCH need the column type to be a metatype; this declares the optional as
// one.
Q_DECLARE_METATYPE(std::optional<CharacterHistoryUndo>)

// Which history entries may be taken back, and how.
class CharacterHistoryUndoTest : public QObject {
    Q_OBJECT

    static CharacterHistoryEntry entry(qint64 id, const char* type, const char* payload, const char* changes)
    {
        // The versions follow from the id, so entries with neighbouring ids form an unbroken
        // chain: entry 5 goes from version 5 to 6, entry 6 from 6 to 7.
        const Json json{{"id", id},
                        {"type", type},
                        {"payload", Json::parse(payload)},
                        {"changes", Json::parse(changes)},
                        {"version_before", id},
                        {"version_after", id + 1}};
        // The parser's result is dereferenced unchecked, so the literals passed in must form an
        // entry it accepts.
        return *CharacterHistoryEntry::fromJson(json);
    }

    static CharacterHistoryEntry hp(qint64 id, int from, int to)
    {
        const std::string changes =
            R"([{"field":"current_hp","from":)" + std::to_string(from) + R"(,"to":)" + std::to_string(to) + "}]";
        // The payload's value stays 0 whatever `to` is; the real numbers are in the changes alone.
        // hp(5, 20, 15) yields a change from 20 to 15.
        return entry(id, "update_gameplay", R"({"field":"current_hp","value":0})", changes.c_str());
    }

    static PendingSyncCommand queued(const char* type, const char* payload)
    {
        PendingSyncCommand command;
        // The id is the type and payload joined, so two commands with equal type and payload would
        // share one. The calls here queue a single command at a time.
        command.commandId = QString::fromLatin1(type) + QString::fromLatin1(payload);
        command.type = QString::fromLatin1(type);
        command.payloadJson = QString::fromLatin1(payload);
        command.targetId = 7;
        return command;
    }

    static CharacterHistoryUndo gameplay(const char* field, Json value)
    {
        // kind, source and itemId keep the struct's defaults, and inverseOf() compares them too,
        // so a gameplay undo is expected to leave them untouched.
        CharacterHistoryUndo undo;
        undo.field = QString::fromLatin1(field);
        undo.value = std::move(value);
        return undo;
    }

private Q_SLOTS:
    // The first five rows have an inverse. Each later row expects none, and apart from the one
    // thing its name tells is close to an entry that would have one.
    void inverseOf_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<std::optional<CharacterHistoryUndo>>("expected");

        const auto row = [](const char* name, const char* type, const char* payload, const char* changes,
                            std::optional<CharacterHistoryUndo> expected) {
            QTest::addRow("%s", name) << QString::fromLatin1(type) << QString::fromLatin1(payload)
                                      << QString::fromUtf8(changes) << expected;
        };
        // The value to restore comes from the change's `from`: 26, not the 20 in the payload.
        row("hit points", "update_gameplay", R"({"field":"current_hp","value":20})",
            R"([{"field":"current_hp","from":26,"to":20}])", gameplay("current_hp", 26));
        row("temporary hit points", "update_gameplay", R"({"field":"temp_hp","value":0})",
            R"([{"field":"temp_hp","from":5,"to":0}])", gameplay("temp_hp", 5));
        // The payload mentions level 1 only, yet the undo carries the whole old map, with level 2
        // at 0.
        row("spell slots", "update_gameplay", R"({"field":"used_spell_slots","value":{"1":2}})",
            R"([{"field":"used_spell_slots","from":{"1":1,"2":0},"to":{"1":2,"2":0}}])",
            gameplay("used_spell_slots", Json{{"1", 1}, {"2", 0}}));
        row("death saves", "update_gameplay", R"({"field":"death_saves","value":{"successes":1,"failures":0}})",
            R"([{"field":"death_saves","from":{"successes":0,"failures":0},"to":{"successes":1,"failures":0}}])",
            gameplay("death_saves", Json{{"successes", 0}, {"failures", 0}}));
        // An equipment undo has no field or value. Toggling the same item again is the inverse, so
        // source and item id are enough.
        CharacterHistoryUndo bow;
        bow.kind = CharacterHistoryUndo::Kind::equipment;
        bow.source = QStringLiteral("base");
        bow.itemId = 10;
        row("one item", "toggle_equipment", R"({"source":"base","item_id":10})",
            R"([{"field":"equipped","source":"base","item_id":10,"from":false,"to":true}])", bow);

        row("a value clamped to what it was", "update_gameplay", R"({"field":"current_hp","value":99})", R"([])",
            std::nullopt);
        row("a field the sheet does not write", "update_gameplay", R"({"field":"experience","value":9})",
            R"([{"field":"experience","from":1,"to":9}])", std::nullopt);
        row("a change of another field than the payload's", "update_gameplay", R"({"field":"temp_hp","value":3})",
            R"([{"field":"current_hp","from":1,"to":9}])", std::nullopt);
        // The old value is the text "26", not a number. The rule is stricter here than the sheet's
        // updateGameplay, which reads text as a number.
        row("an old value of the wrong shape", "update_gameplay", R"({"field":"current_hp","value":3})",
            R"([{"field":"current_hp","from":"26","to":3}])", std::nullopt);
        row("no old value", "update_gameplay", R"({"field":"used_spell_slots","value":{}})",
            R"([{"field":"used_spell_slots","to":{}}])", std::nullopt);
        // One toggle moved two items. Toggling 24 again would take it off but leave 22 off as
        // well, so no single command restores the old state.
        row("armour swap", "toggle_equipment", R"({"source":"base","item_id":24})",
            R"([{"field":"equipped","source":"base","item_id":24,"from":false,"to":true},
                {"field":"equipped","source":"base","item_id":22,"from":true,"to":false}])",
            std::nullopt);
        row("an item without its id", "toggle_equipment", R"({"source":"base","item_id":24})",
            R"([{"field":"equipped","source":"base","from":false,"to":true}])", std::nullopt);
        // This row and the freeform and damage rows carry a current_hp change that would be
        // undoable under update_gameplay; the command type rules it out.
        row("long rest", "rest", R"({"type":"long"})", R"([{"field":"current_hp","from":3,"to":30}])", std::nullopt);
        row("freeform edit", "freeform", R"({"current_hp":3})", R"([{"field":"current_hp","from":30,"to":3}])",
            std::nullopt);
        row("level-up", "level_up", R"({"level":4})", R"([{"field":"hit_points","from":35,"to":46}])", std::nullopt);
        row("damage from elsewhere", "apply_damage", R"({"amount":3})", R"([{"field":"current_hp","from":9,"to":6}])",
            std::nullopt);
    }
    void inverseOf()
    {
        QFETCH(QString, type);
        QFETCH(QString, payload);
        QFETCH(QString, changes);
        QFETCH(std::optional<CharacterHistoryUndo>, expected);
        // Unlike entry(), this leaves out both versions, so the dereference below also relies on
        // the parser accepting an entry without them.
        const Json json{{"id", 1},
                        {"type", type.toStdString()},
                        {"payload", Json::parse(payload.toStdString())},
                        {"changes", Json::parse(changes.toStdString())}};
        const std::optional<CharacterHistoryUndo> undo =
            CharacterHistoryUndoRules::inverseOf(*CharacterHistoryEntry::fromJson(json));
        // QCOMPARE leaves the function on a mismatch, so past this line `expected` holds a value
        // whenever `undo` does.
        QCOMPARE(undo.has_value(), expected.has_value());
        if (undo) {
            QCOMPARE(int(undo->kind), int(expected->kind));
            QCOMPARE(undo->field, expected->field);
            // Dumps keep the number 26 apart from the text "26" and show both values when the row
            // fails.
            QCOMPARE(QString::fromStdString(undo->value.dump()), QString::fromStdString(expected->value.dump()));
            QCOMPARE(undo->source, expected->source);
            QCOMPARE(undo->itemId, expected->itemId);
        }
    }

    // Newest first: a later change of the same thing, on the server or still queued, overtakes an
    // earlier one; changes of other things do not.
    void overtakenChangesAreNotOffered()
    {
        const QList<CharacterHistoryEntry> history{
            entry(6, "update_gameplay", R"({"field":"temp_hp","value":4})", R"([{"field":"temp_hp","from":0,"to":4}])"),
            hp(5, 20, 15),
            entry(4, "update_gameplay", R"({"field":"used_spell_slots","value":{"1":1}})",
                  R"([{"field":"used_spell_slots","from":{"1":0},"to":{"1":1}}])"),
            hp(3, 26, 20),
            entry(2, "toggle_equipment", R"({"source":"base","item_id":10})",
                  R"([{"field":"equipped","source":"base","item_id":10,"from":false,"to":true}])"),
            entry(1, "rest", R"({"type":"long"})", R"([{"field":"current_hp","from":3,"to":26}])"),
        };
        // 6, 5, 4 and 2 are the latest changes of temporary hit points, hit points, slots and
        // equipment. 3 is overtaken by 5, and 1 is a rest, which has no inverse.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(history, {}), (QSet<qint64>{6, 5, 4, 2}));

        // Queued commands overtake what they would change.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(
                     history, {queued("update_gameplay", R"({"field":"current_hp","value":1})")}),
                 (QSet<qint64>{6, 4, 2}));
        // The queued toggle is for item 3 while entry 2 toggled item 10; entry 2 still drops out,
        // because equipment counts as one thing.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(
                     history, {queued("toggle_equipment", R"({"source":"base","item_id":3})")}),
                 (QSet<qint64>{6, 5, 4}));
        // A rest counts against hit points, temporary hit points and slots alike, even a short
        // one. Equipment is out of its reach, so 2 stays.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(history, {queued("rest", R"({"type":"short"})")}),
                 (QSet<qint64>{2}));
        // With an unreadable payload the field is unknown, so the command counts against each
        // gameplay field.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(history, {queued("update_gameplay", "not json")}),
                 (QSet<qint64>{2}));
        // A command type that touches none of the undoable things leaves the set as it was with an
        // empty queue.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(history, {queued("gain_experience", R"({"amount":5})")}),
                 (QSet<qint64>{6, 5, 4, 2}));

        // A later rest restores hit points: the change before it is history.
        const QList<CharacterHistoryEntry> rested{
            entry(9, "rest", R"({"type":"short"})", R"([{"field":"current_hp","from":15,"to":22}])"),
            hp(8, 20, 15),
        };
        // 9 has no inverse itself, but its recorded current_hp change still overtakes 8, so
        // nothing is left.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(rested, {}), QSet<qint64>{});

        // Any later equipment change overtakes an earlier one, even of another item.
        const QList<CharacterHistoryEntry> swapped{
            entry(12, "toggle_equipment", R"({"source":"base","item_id":24})",
                  R"([{"field":"equipped","source":"base","item_id":24,"from":false,"to":true},
                      {"field":"equipped","source":"base","item_id":22,"from":true,"to":false}])"),
            entry(11, "toggle_equipment", R"({"source":"base","item_id":10})",
                  R"([{"field":"equipped","source":"base","item_id":10,"from":false,"to":true}])"),
        };
        // 12 moved two items and has no inverse, yet it still overtakes 11, although item 10 is
        // not among its changes.
        QCOMPARE(CharacterHistoryUndoRules::undoableEntries(swapped, {}), QSet<qint64>{});
    }
};

// No widget is created here, so the application object without a GUI is enough.
QTEST_GUILESS_MAIN(CharacterHistoryUndoTest)
#include "character_history_undo_test.moc"
