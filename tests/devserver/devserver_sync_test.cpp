/*
 * Sends command batches to /api/sync/push and checks both the answer and the character stored
 * afterwards. Setup gives each test a fresh server with one signed-in user and one sample
 * character at version 1. Commands go out through push, with base versions chosen by the test, or
 * through apply, which first reads the current version so that the command cannot be stale. The
 * checks then read the character back, because a refused command must leave its version and fields
 * as they were. The data-driven tests cover value clamping, equipment refusals and malformed
 * input.
 */
#include "devserver_fixture.h"

#include <QTest>

// The sync push: each command answered on its own (accepted, idempotent, rejected, conflict),
// the gameplay rules of the commands, and malformed commands that never change anything.
class DevServerSyncTest : public QObject {
    Q_OBJECT

    struct Setup {
        // Declared first so that the server exists before the constructor body uses it, and is
        // destroyed last.
        DevServerFixture fixture;
        DevSession session;
        std::int64_t id = 0;

        // Picks one of the sample characters by number and receives its id through the last
        // argument. Expected values in the tests, such as hit points, slots and item ids, depend
        // on that number.
        explicit Setup(int sample) { session = fixture.userWithCharacter("player@example.com", sample, id); }

        Json push(const Json& commands) const
        {
            const auto reply = fixture.post("/api/sync/push", devPushBody(commands), session.token);
            // A request refused as a whole has no per-command lists. It is returned as an object
            // with "status" and "body" instead, so a test that looks for "accepted" there doesn't
            // mistake it for a successful push.
            return reply.status == 200 ? reply.body : Json{{"status", reply.status}, {"body", reply.body}};
        }

        // Pushes one command against the current version and returns the push answer.
        Json apply(const std::string& commandId, const std::string& type, const Json& payload) const
        {
            // The version is read again for every command because each accepted one raises it by
            // one. A test that needs a stale or replayed command must call push with an explicit
            // base version instead.
            const auto version = character()["version"].get<std::int64_t>();
            return push(Json::array({devCommand(commandId, id, version, type, payload)}));
        }

        Json character() const { return fixture.character(id, session.token); }
    };

    // Finds an inventory entry across all groups. Source and id are matched together, since an id
    // is only meaningful within its source: "custom" 1 is not the catalogue's item 1. Returns null
    // when there is no such entry, which the removal test uses to prove that the item is gone.
    static Json entry(const Json& character, const std::string& source, std::int64_t itemId)
    {
        for (const auto& group : character["inventory_groups"]) {
            for (const auto& item : group["entries"]) {
                if (item["source"] == source && item["id"] == itemId) {
                    return item;
                }
            }
        }
        return Json();
    }

private Q_SLOTS:
    void mixedPushAnswersEachCommandAndRaisesVersionOnce()
    {
        Setup setup(0);
        const auto other = setup.fixture.registerUser("other@example.com");
        // A real character owned by someone else, so the "foreign" command below fails on
        // ownership and not because the id is unknown.
        const auto foreign = setup.fixture.server().addSampleCharacter(other.userId, 1);

        // An earlier push accepted "first"; its answer may have been lost on the way back.
        auto answer = setup.push(Json::array(
            {devCommand("first", setup.id, 1, "update_gameplay", {{"field", "current_hp"}, {"value", 20}})}));
        QCOMPARE(answer["accepted"][0]["new_version"].get<int>(), 2);

        // The order matters. The character is at version 2 here: "first" is a replay and leaves it
        // at 2, "second" raises it to 3, and "stale", still based on 2, then conflicts.
        // "malformed" has the right base version 3, so only its payload can be the cause of its
        // rejection.
        answer = setup.push(Json::array({
            devCommand("first", setup.id, 1, "update_gameplay", {{"field", "current_hp"}, {"value", 20}}),
            devCommand("second", setup.id, 2, "update_gameplay", {{"field", "temp_hp"}, {"value", 6}}),
            devCommand("stale", setup.id, 2, "update_gameplay", {{"field", "temp_hp"}, {"value", 9}}),
            devCommand("malformed", setup.id, 3, "update_gameplay", {{"field", "armor"}, {"value", 30}}),
            devCommand("foreign", foreign, 1, "rest", {{"type", "long"}}),
        }));
        QCOMPARE(answer["accepted"].size(), std::size_t(2));
        QCOMPARE(answer["accepted"][0]["command_id"].get<std::string>(), std::string("first"));
        // The replay carries base version 1 while the server is at 2, yet it is accepted and not a
        // conflict. Known command ids must therefore be recognised before versions are compared,
        // otherwise a client that lost an answer could never settle its command.
        QCOMPARE(answer["accepted"][0]["idempotent"].get<bool>(), true);
        // A replay reports the version its first run produced.
        QCOMPARE(answer["accepted"][0]["new_version"].get<int>(), 2);
        QCOMPARE(answer["accepted"][1]["command_id"].get<std::string>(), std::string("second"));
        QCOMPARE(answer["accepted"][1]["idempotent"].get<bool>(), false);
        QCOMPARE(answer["accepted"][1]["new_version"].get<int>(), 3);
        QCOMPARE(answer["accepted"][1]["target_id"].get<std::int64_t>(), setup.id);

        QCOMPARE(answer["conflicts"].size(), std::size_t(1));
        QCOMPARE(answer["conflicts"][0]["command_id"].get<std::string>(), std::string("stale"));
        // The conflict reports version 3, which includes "second" from the same push, not the
        // version 2 the push began with.
        QCOMPARE(answer["conflicts"][0]["server_version"].get<int>(), 3);
        QVERIFY(answer["conflicts"][0]["reason"].is_string());
        QVERIFY(answer["conflicts"][0]["server_snapshot"].is_object());

        QCOMPARE(answer["rejected"].size(), std::size_t(2));
        QCOMPARE(answer["rejected"][0]["command_id"].get<std::string>(), std::string("malformed"));
        QCOMPARE(answer["rejected"][0]["reason"].get<std::string>(), std::string("INVALID_PAYLOAD"));
        QCOMPARE(answer["rejected"][1]["command_id"].get<std::string>(), std::string("foreign"));
        // Another user's character is reported as not found, the same reason as for an id that
        // doesn't exist.
        QCOMPARE(answer["rejected"][1]["reason"].get<std::string>(), std::string("CHARACTER_NOT_FOUND"));

        // Exactly one version higher than before this push, with only "second" applied again.
        const Json c = setup.character();
        QCOMPARE(c["version"].get<int>(), 3);
        // 6 comes from "second". A 9 here would mean the conflicting command had been written all
        // the same.
        QCOMPARE(c["temp_hp"].get<int>(), 6);
        QCOMPARE(c["current_hp"].get<int>(), 20);
        QCOMPARE(setup.fixture.character(foreign, other.token)["version"].get<int>(), 1);
    }

    void refusedCommandIsAcceptedWhenSentAgainRebased()
    {
        Setup setup(0);
        // Raises the version to 2, so the command "b" based on version 1 is out of date.
        setup.apply("a", "update_gameplay", {{"field", "temp_hp"}, {"value", 1}});
        auto answer = setup.push(
            Json::array({devCommand("b", setup.id, 1, "update_gameplay", {{"field", "temp_hp"}, {"value", 2}})}));
        QCOMPARE(answer["conflicts"][0]["server_version"].get<int>(), 2);
        // The client rebases the same command onto the server version.
        answer = setup.push(
            Json::array({devCommand("b", setup.id, 2, "update_gameplay", {{"field", "temp_hp"}, {"value", 2}})}));
        QCOMPARE(answer["accepted"].size(), std::size_t(1));
        // The conflict must not have recorded the id "b". If it had, this second attempt would be
        // answered as a replay and the value 2 would never be stored.
        QCOMPARE(answer["accepted"][0]["idempotent"].get<bool>(), false);
        QCOMPARE(answer["accepted"][0]["new_version"].get<int>(), 3);
    }

    void commandIdsArePerUser()
    {
        Setup setup(0);
        std::int64_t otherCharacter = 0;
        const auto other = setup.fixture.userWithCharacter("second@example.com", 0, otherCharacter);
        // The first user spends the id "shared-id". If ids were remembered for the whole server,
        // the second user's command would come back as idempotent and their character would stay
        // at version 1.
        QCOMPARE(setup.apply("shared-id", "rest", {{"type", "long"}})["accepted"].size(), std::size_t(1));
        const auto reply = setup.fixture.post(
            "/api/sync/push",
            devPushBody(Json::array({devCommand("shared-id", otherCharacter, 1, "rest", {{"type", "long"}})})),
            other.token);
        QCOMPARE(reply.body["accepted"][0]["idempotent"].get<bool>(), false);
        QCOMPARE(setup.fixture.character(otherCharacter, other.token)["version"].get<int>(), 2);
    }

    void gameplayFields_data()
    {
        // "value" and "expected" hold JSON text, which lets one table carry numbers and objects
        // alike. "key" is the character field to read back afterwards.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The cleric (sample 3): 38 maximum hit points, slots 4/3/2 with 2 and 1 used.
        QTest::addRow("hit points above maximum") << "current_hp"
                                                  << "50"
                                                  << "current_hp"
                                                  << "38";
        QTest::addRow("negative hit points") << "current_hp"
                                             << "-5"
                                             << "current_hp"
                                             << "0";
        // A real number with no fraction is accepted and stored as an integer. The fractional 5.5
        // is refused, see malformedCommandsChangeNothing.
        QTest::addRow("integral real") << "current_hp"
                                       << "7.0"
                                       << "current_hp"
                                       << "7";
        QTest::addRow("temporary hit points") << "temp_hp"
                                              << "8"
                                              << "temp_hp"
                                              << "8";
        // Only level 2 exceeds its total, so 9 becomes 3. Levels 1 and 3 stay within 4 and 2 and
        // are kept as sent.
        QTest::addRow("used slots clamped to totals") << "used_spell_slots"
                                                      << R"({"1":3,"2":9,"3":1})"
                                                      << "used_spell_slots"
                                                      << R"({"1":3,"2":3,"3":1})";
        // The value replaces the whole set and isn't merged into it. Level 1 had 2 used and drops
        // to 0 because it was left out, and level 7 vanishes because this character has no slots
        // there.
        QTest::addRow("level without slots ignored, missing level cleared") << "used_spell_slots"
                                                                            << R"({"2":1,"7":1})"
                                                                            << "used_spell_slots"
                                                                            << R"({"1":0,"2":1,"3":0})";
        // Each counter is limited to 3 on its own: failures go from 5 to 3 while successes keep
        // their 2.
        QTest::addRow("death saves clamped") << "death_saves"
                                             << R"({"successes":2,"failures":5})"
                                             << "death_saves"
                                             << R"({"successes":2,"failures":3})";
    }
    void gameplayFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        Setup setup(3);
        // The clamping rows assume this maximum. Checking it first makes a changed sample fail
        // here and not as a puzzling clamp result.
        QCOMPARE(setup.character()["hit_points"].get<int>(), 38);
        const auto answer = setup.apply("g", "update_gameplay",
                                        {{"field", field.toStdString()}, {"value", Json::parse(value.toStdString())}});
        // Out-of-range values are corrected and accepted, not rejected.
        QCOMPARE(answer["accepted"].size(), std::size_t(1));
        const Json c = setup.character();
        // Comparing the serialised text also checks the number type: a stored 7.0 would not match
        // the expected 7.
        QCOMPARE(c[key.toStdString()].dump(), Json::parse(expected.toStdString()).dump());
        QCOMPARE(c["version"].get<int>(), 2);
        // Slot use appears in two places of the character JSON, and both must show the new value.
        if (key == "used_spell_slots") {
            JSON_COMPARE(c["spell_slot_rows"]["2"]["used"], c["used_spell_slots"]["2"]);
        }
    }

    void restsRestoreAsTheRulesSay()
    {
        Setup setup(3);
        // Puts the character in a state where each rest has something to restore. The result stays
        // well below the maximum of 38 after the short rest, so clamping cannot hide a wrong
        // amount of healing.
        setup.apply("hurt", "update_gameplay", {{"field", "current_hp"}, {"value", 5}});
        setup.apply("temp", "update_gameplay", {{"field", "temp_hp"}, {"value", 4}});
        setup.apply("saves", "update_gameplay",
                    {{"field", "death_saves"}, {"value", {{"successes", 1}, {"failures", 2}}}});

        // Short rest: half the level in hit dice (2 x d8 average 5, +2 constitution), saves cleared.
        QCOMPARE(setup.apply("short", "rest", {{"type", "short"}})["accepted"].size(), std::size_t(1));
        Json c = setup.character();
        // Two dice at 5 + 2 each give 14, so 5 rises to 19. The average is used in place of a
        // roll, which keeps the result predictable.
        QCOMPARE(c["current_hp"].get<int>(), 5 + 2 * 7);
        // Temporary hit points and used spell slots survive a short rest and are cleared only by
        // the long one below.
        QCOMPARE(c["temp_hp"].get<int>(), 4);
        QCOMPARE(c["used_spell_slots"]["1"].get<int>(), 2);
        JSON_COMPARE(c["death_saves"], Json({{"successes", 0}, {"failures", 0}}));

        QCOMPARE(setup.apply("long", "rest", {{"type", "long"}})["accepted"].size(), std::size_t(1));
        c = setup.character();
        JSON_COMPARE(c["current_hp"], c["hit_points"]);
        QCOMPARE(c["temp_hp"].get<int>(), 0);
        JSON_COMPARE(c["used_spell_slots"], Json({{"1", 0}, {"2", 0}, {"3", 0}}));
        // Starting from 1, three updates and two rests make five accepted commands, hence 6.
        QCOMPARE(c["version"].get<int>(), 6);
    }

    void togglingAWeaponChangesOnlyThatWeapon()
    {
        Setup setup(0);
        // The fighter wears chain mail and wields an axe; the long bow is stowed.
        const auto answer =
            setup.apply("bow", "toggle_equipment", {{"source", "base"}, {"item_id", 10}, {"confirm", false}});
        QCOMPARE(answer["accepted"].size(), std::size_t(1));
        const Json c = setup.character();
        // Item 10 is the bow just equipped, 9 the axe and 24 the chain mail. Unlike body armour, a
        // second weapon does not push the first one off.
        QCOMPARE(entry(c, "base", 10)["equipped"].get<bool>(), true);
        QCOMPARE(entry(c, "base", 9)["equipped"].get<bool>(), true);
        QCOMPARE(entry(c, "base", 24)["equipped"].get<bool>(), true);
        // One attack row for each of the two equipped weapons, so the rows follow the equipment.
        QCOMPARE(c["attack_rows"].size(), std::size_t(2));
    }

    void equippingArmourTakesOffTheOther()
    {
        Setup setup(3);
        // The cleric wears a chain shirt (13 + dex, 13 here) and carries chain mail (16), which clerics
        // of this catalogue may not wear: the first push asks for confirmation.
        auto answer =
            setup.apply("mail", "toggle_equipment", {{"source", "base"}, {"item_id", 24}, {"confirm", false}});
        QCOMPARE(answer["rejected"].size(), std::size_t(1));
        QCOMPARE(answer["rejected"][0]["reason"].get<std::string>(), std::string("EQUIPMENT_CONFIRMATION_REQUIRED"));
        QVERIFY(answer["rejected"][0]["message"].get<std::string>().find("броня без владения") != std::string::npos);
        // Even a rejection carries the current version. It is still 1 because asking for
        // confirmation changes nothing.
        QCOMPARE(answer["rejected"][0]["server_version"].get<int>(), 1);
        Json c = setup.character();
        QCOMPARE(c["version"].get<int>(), 1);
        QCOMPARE(entry(c, "base", 24)["equipped"].get<bool>(), false);

        // The same toggle under a new command id, now with confirm set.
        answer =
            setup.apply("mail-confirmed", "toggle_equipment", {{"source", "base"}, {"item_id", 24}, {"confirm", true}});
        QCOMPARE(answer["accepted"].size(), std::size_t(1));
        c = setup.character();
        QCOMPARE(entry(c, "base", 24)["equipped"].get<bool>(), true);
        // Item 22 is the chain shirt, taken off by the server in the same command. Item 2 was
        // equipped as well and stays on, so the swap touches body armour only.
        QCOMPARE(entry(c, "base", 22)["equipped"].get<bool>(), false);
        QCOMPARE(entry(c, "base", 2)["equipped"].get<bool>(), true);
        QCOMPARE(c["armor"].get<int>(), 16);

        // Taking armour off never asks, and the armour class falls back to 10 + dexterity.
        answer = setup.apply("mail-off", "toggle_equipment", {{"source", "base"}, {"item_id", 24}});
        QCOMPARE(answer["accepted"].size(), std::size_t(1));
        // 10 and not 13: the chain shirt that was displaced earlier is not put back on.
        QCOMPARE(setup.character()["armor"].get<int>(), 10);
    }

    void equipmentRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("itemId");
        QTest::addColumn<QString>("reason");
        QTest::addRow("not in the inventory") << "base" << 8 << "ITEM_NOT_FOUND";
        // An unknown source counts as an item that cannot be found, not as a malformed payload.
        QTest::addRow("unknown source") << "shop" << 3 << "ITEM_NOT_FOUND";
        QTest::addRow("not equippable") << "base" << 35 << "ITEM_NOT_EQUIPPABLE";
        // Source and id are looked up together, so this finds the character's own item 1 and not
        // the catalogue entry with the same number.
        QTest::addRow("own item is not the catalogue item") << "custom" << 1 << "ITEM_NOT_EQUIPPABLE";
        // No "confirm" is sent by this test, and leaving it out counts as not confirmed.
        QTest::addRow("weapon without proficiency") << "base" << 6 << "EQUIPMENT_CONFIRMATION_REQUIRED";
    }
    void equipmentRefusals()
    {
        QFETCH(QString, source);
        QFETCH(int, itemId);
        QFETCH(QString, reason);
        Setup setup(1);
        const Json before = setup.character();
        const auto answer =
            setup.apply("toggle", "toggle_equipment", {{"source", source.toStdString()}, {"item_id", itemId}});
        QCOMPARE(answer["rejected"].size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(answer["rejected"][0]["reason"].get<std::string>()), reason);
        // Comparing the whole character catches any side effect, including a raised version, that
        // a check of single fields would miss.
        QCOMPARE(setup.character().dump(), before.dump());
    }

    void malformedCommandsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("reason");
        // The name goes through "%s" because addRow takes a printf-style format. TARGET in the
        // command text is a placeholder for the character id, which isn't known until the test has
        // its server.
        const auto row = [](const char* name, const char* command, const char* reason) {
            QTest::addRow("%s", name) << QByteArray(command) << QString(reason);
        };
        row("not an object", R"(42)", "INVALID_PAYLOAD");
        row("no command id", R"({"target_id":TARGET,"base_version":1,"type":"rest","payload":{"type":"long"}})",
            "INVALID_PAYLOAD");
        row("command id of another type",
            R"({"command_id":7,"target_id":TARGET,"base_version":1,"type":"rest","payload":{"type":"long"}})",
            "INVALID_PAYLOAD");
        row("no base version", R"({"command_id":"x","target_id":TARGET,"type":"rest","payload":{"type":"long"}})",
            "INVALID_PAYLOAD");
        row("base version as text",
            R"({"command_id":"x","target_id":TARGET,"base_version":"1","type":"rest","payload":{"type":"long"}})",
            "INVALID_PAYLOAD");
        row("unknown type", R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"fly","payload":{}})",
            "UNSUPPORTED_COMMAND");
        // The other rows leave target_type out, and the missing-character row still gets as far as
        // the character lookup. An absent target type is therefore allowed, and only a different
        // one is refused.
        row("other target type",
            R"({"command_id":"x","target_type":"lobby","target_id":TARGET,"base_version":1,"type":"rest","payload":{"type":"long"}})",
            "UNSUPPORTED_TARGET");
        row("payload is an array",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"rest","payload":[1]})", "INVALID_PAYLOAD");
        row("unknown gameplay field",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"update_gameplay","payload":{"field":"armor","value":30}})",
            "INVALID_PAYLOAD");
        row("hit points as text",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"update_gameplay","payload":{"field":"current_hp","value":"5"}})",
            "INVALID_PAYLOAD");
        row("fractional hit points",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"update_gameplay","payload":{"field":"current_hp","value":5.5}})",
            "INVALID_PAYLOAD");
        // Level 1 is valid on its own, but one bad key refuses the whole command. Storing the good
        // part first would show up in the comparison of the character.
        row("one bad slot level among good ones",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"update_gameplay","payload":{"field":"used_spell_slots","value":{"1":1,"x":1}}})",
            "INVALID_PAYLOAD");
        row("death saves without failures",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"update_gameplay","payload":{"field":"death_saves","value":{"successes":1}}})",
            "INVALID_PAYLOAD");
        row("unknown rest",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"rest","payload":{"type":"nap"}})",
            "INVALID_PAYLOAD");
        row("toggle without item",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"toggle_equipment","payload":{"source":"base"}})",
            "INVALID_PAYLOAD");
        row("confirm as text",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"toggle_equipment","payload":{"source":"base","item_id":3,"confirm":"yes"}})",
            "INVALID_PAYLOAD");
        row("negative damage",
            R"({"command_id":"x","target_id":TARGET,"base_version":1,"type":"apply_damage","payload":{"amount":-3}})",
            "INVALID_PAYLOAD");
        // Well-formed in every other way, so it is the character lookup that refuses it.
        row("missing character",
            R"({"command_id":"x","target_id":999999,"base_version":1,"type":"rest","payload":{"type":"long"}})",
            "CHARACTER_NOT_FOUND");
    }
    void malformedCommandsChangeNothing()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, reason);
        Setup setup(1);
        const Json before = setup.character();
        std::string text = command.toStdString();
        // Must happen before parsing, since a bare TARGET is not valid JSON. The rows "not an
        // object" and "missing character" have no placeholder and pass through unchanged.
        if (const auto at = text.find("TARGET"); at != std::string::npos) {
            text.replace(at, 6, std::to_string(setup.id));
        }
        const auto answer = setup.push(Json::array({Json::parse(text)}));
        QCOMPARE(answer["accepted"].size(), std::size_t(0));
        QCOMPARE(answer["conflicts"].size(), std::size_t(0));
        QCOMPARE(answer["rejected"].size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(answer["rejected"][0]["reason"].get<std::string>()), reason);
        QVERIFY(answer["rejected"][0]["message"].is_string());
        QCOMPARE(setup.character().dump(), before.dump());
        // A malformed command is not remembered: the corrected command under the same id applies.
        if (command.contains("\"command_id\":\"x\"") && reason == "INVALID_PAYLOAD") {
            // Base version 1 is still right because the rejected command raised nothing. Rows
            // without the text id "x" have no id to reuse, and those refused for another reason
            // than their payload are left out.
            const auto fixed = setup.push(Json::array({devCommand("x", setup.id, 1, "rest", {{"type", "long"}})}));
            QCOMPARE(fixed["accepted"][0]["idempotent"].get<bool>(), false);
        }
    }

    void pushRequestRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("no commands") << QByteArray(R"({"client_id":"c"})") << 422;
        QTest::addRow("commands not a list") << QByteArray(R"({"commands":{"a":1}})") << 422;
        // Text that cannot be parsed gives 400, while valid JSON of the wrong shape gives 422.
        QTest::addRow("not JSON") << QByteArray(R"({"commands":[)") << 400;
        // The brackets balance, so this is valid JSON and its 100000 levels alone are the reason
        // for the 400. The server has to stop at a depth limit, because recursing that far could
        // exhaust the stack.
        QTest::addRow("deeply nested payload")
            << QByteArray(
                   R"({"commands":[{"command_id":"d","target_id":1,"base_version":1,"type":"rest","payload":{"type":)" +
                   QByteArray(100000, '[') + QByteArray(100000, ']') + "}}]}")
            << 400;
        // Builds 101 empty commands. Each would only earn its own rejection, but the list as a
        // whole is over the limit; hundredCommandsAreAnsweredInOrder shows that 100 still pass.
        QByteArray tooMany = R"({"commands":[)";
        for (int index = 0; index < 101; ++index) {
            tooMany += QByteArray(index ? "," : "") + "{}";
        }
        QTest::addRow("101 commands") << QByteArray(tooMany + "]}") << 422;
    }
    void pushRequestRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Setup setup(0);
        // Sent as raw text, because some rows are not JSON and could not be built as a Json value.
        const auto reply = setup.fixture.request("POST", "/api/sync/push", setup.session.token, body.toStdString());
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.message().empty());
        QCOMPARE(setup.character()["version"].get<int>(), 1);
        // A well-formed push without a token is refused with 401 before anything else matters.
        QCOMPARE(setup.fixture.post("/api/sync/push", devPushBody(Json::array())).status, 401);
    }

    void hundredCommandsAreAnsweredInOrder()
    {
        Setup setup(0);
        Json commands = Json::array();
        for (int index = 0; index < 100; ++index) {
            // Each command is based on the version the one before it produces: command 0 on 1,
            // command 99 on 100, giving 101. Handling them in any other order would turn some into
            // conflicts.
            commands.push_back(devCommand("cmd-" + std::to_string(index), setup.id, 1 + index, "update_gameplay",
                                          {{"field", "temp_hp"}, {"value", index}}));
        }
        const auto answer = setup.push(commands);
        QCOMPARE(answer["accepted"].size(), std::size_t(100));
        QCOMPARE(answer["accepted"][99]["new_version"].get<int>(), 101);
        QCOMPARE(setup.character()["temp_hp"].get<int>(), 99);
    }

    void otherCommandsOfTheProtocol()
    {
        Setup setup(0);
        const auto maxHp = setup.character()["hit_points"].get<int>();
        setup.apply("temp", "update_gameplay", {{"field", "temp_hp"}, {"value", 3}});
        setup.apply("damage", "apply_damage", {{"amount", 5}});
        Json c = setup.character();
        QCOMPARE(c["temp_hp"].get<int>(), 0);
        // This sample starts 5 below its maximum. Of the 5 damage, the 3 temporary hit points
        // absorb 3 and the remaining 2 come off the current ones.
        QCOMPARE(c["current_hp"].get<int>(), maxHp - 5 - 2);
        setup.apply("heal", "heal", {{"amount", 1000}});
        // Healing stops at the maximum, however large the amount.
        QCOMPARE(setup.character()["current_hp"].get<int>(), maxHp);
        setup.apply("add", "add_item", {{"item_id", 32}, {"count", 2}});
        // Without "count" one item is added, giving 2 + 1 = 3. The line before leaves out "source"
        // and still reaches the same entry, so "base" is the default.
        setup.apply("add-again", "add_item", {{"source", "base"}, {"item_id", 32}});
        QCOMPARE(entry(setup.character(), "base", 32)["count"].get<int>(), 3);
        setup.apply("remove", "remove_item", {{"source", "base"}, {"item_id", 32}, {"count", 1}});
        QCOMPARE(entry(setup.character(), "base", 32)["count"].get<int>(), 2);
        // Leaving out "count" means one when adding but the whole stack when removing: both
        // remaining items go, and the entry disappears instead of staying at 0.
        setup.apply("remove-all", "remove_item", {{"source", "base"}, {"item_id", 32}});
        QVERIFY(entry(setup.character(), "base", 32).is_null());
        QCOMPARE(setup.apply("missing", "remove_item", {{"item_id", 32}})["rejected"][0]["reason"].get<std::string>(),
                 std::string("ITEM_NOT_FOUND"));
        // Seven accepted commands after version 1 give 8. The rejected "missing" adds nothing.
        QCOMPARE(setup.character()["version"].get<int>(), 8);
    }

    void gainingALevelUpCreatesOneNotificationPerGain()
    {
        Setup setup(0); // level 3 with 1200 experience; level 4 needs 2700, level 5 6500
        // 1200 + 1000 = 2200 is still below the 2700 for level 4, so no notification is due.
        setup.apply("xp1", "gain_experience", {{"amount", 1000}});
        QCOMPARE(setup.fixture.get("/api/notifications", setup.session.token).body["notifications"].size(),
                 std::size_t(0));
        setup.apply("xp2", "gain_experience", {{"amount", 600}});
        // The 600 before this brings the total to 2800 and crosses the threshold. These 100 make
        // 2900, where level 4 is already available, so it must not be announced a second time.
        setup.apply("xp3", "gain_experience", {{"amount", 100}});
        auto inbox = setup.fixture.get("/api/notifications", setup.session.token).body;
        QCOMPARE(inbox["notifications"].size(), std::size_t(1));
        QCOMPARE(inbox["notifications"][0]["data"]["available_level"].get<int>(), 4);
        // 2900 + 5000 = 7900 passes the 6500 for level 5. The new item is read at index 0 because
        // the inbox lists the newest first.
        setup.apply("xp4", "gain_experience", {{"amount", 5000}});
        inbox = setup.fixture.get("/api/notifications", setup.session.token).body;
        QCOMPARE(inbox["notifications"].size(), std::size_t(2));
        QCOMPARE(inbox["notifications"][0]["data"]["available_level"].get<int>(), 5);
        QCOMPARE(inbox["notifications"][0]["data"]["character_name"].get<std::string>(), std::string("Торин Дубощит"));
        // The character itself stays at level 3 until the player levels up, so levels 4 and 5 are
        // both pending.
        QCOMPARE(setup.character()["pending_level_ups"].get<int>(), 2);
    }
};

QTEST_GUILESS_MAIN(DevServerSyncTest)
#include "devserver_sync_test.moc"
