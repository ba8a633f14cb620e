/*
 * Each test starts its own DevServerFixture, creates users and sample characters in it, sends
 * requests with a session token and compares the JSON that comes back, so tests share no state and
 * can run in any order. Answers pass through the shape checks first where their form matters, and
 * then single values are compared. Qt Test runs the private slots one by one; a slot with the
 * suffix _data fills a table, and its partner runs once for each row. Edits follow one path: read
 * the character, turn it into an editor payload, add expected_version, send it, then compare the
 * answer or read the character again.
 */
#include "devserver_character_shape.h"
#include "devserver_fixture.h"

#include "seed/dev_demo_seeder.h"

#include <QTest>

#include <set>

// The character endpoints: roster and detail shapes, values the server derives, ownership,
// deletion and the freeform edit with its version check.
class DevServerCharactersTest : public QObject {
    Q_OBJECT

    static Json rowNamed(const Json& rows, const std::string& name)
    {
        // The first match wins and is returned as a copy. If no row has the name, the result is a
        // null Json.
        for (const auto& row : rows) {
            if (row["name"] == name) {
                return row;
            }
        }
        return Json();
    }

    // Both source and id are needed to find an entry, because ids are unique only within a source:
    // "base" 1 and "custom" 1 are different items.
    static Json entry(const Json& character, const std::string& source, std::int64_t id)
    {
        for (const auto& group : character["inventory_groups"]) {
            for (const auto& item : group["entries"]) {
                if (item["source"] == source && item["id"] == id) {
                    return item;
                }
            }
        }
        return Json();
    }

    // The payload the freeform editor sends for an unchanged character.
    static Json editorPayload(const Json& c)
    {
        // The payload carries no expected_version; the caller adds it. Members the editor does not
        // send, such as money and languages, are left out on purpose, so comparing the whole
        // character after a save also shows that omitted members keep their values.
        Json payload{{"name", c["name"]}, {"experience", c["experience"]}, {"abilities", c["abilities"]}};
        for (const char* key : {"hit_points", "current_hp", "temp_hp", "initiative", "speed", "passive_perception",
                                "save_throw_difficulty", "mastery_bonus"}) {
            payload[key] = c[key];
        }
        payload["saving_throws"] = c["saving_throws"];
        payload["class_levels"] = Json::array();
        // The sheet calls the class identifier "id" and the edit calls it "class_id", so the
        // elements are rebuilt instead of copied.
        for (const auto& characterClass : c["classes"]) {
            payload["class_levels"].push_back({{"class_id", characterClass["id"]}, {"level", characterClass["level"]}});
        }
        // Only the first pair names its type; the bare braces after it are converted to the same
        // type. Each pair holds the key in the payload and the list in the sheet whose ids fill
        // it.
        for (const auto& [key, list] :
             {std::pair{"skill_ids", "skills"}, {"feature_ids", "features"}, {"spell_ids", "spells"}}) {
            // Starting from an explicit array makes an empty list go out as [] and not as null or
            // a missing key.
            payload[key] = Json::array();
            for (const auto& element : c[list]) {
                payload[key].push_back(element["id"]);
            }
        }
        payload["manual_attacks"] = Json::array();
        for (const auto& row : c["attack_rows"]) {
            // Weapon rows are worked out by the server, so only rows of kind "manual" are sent
            // back. Sending the others would turn them into manual attacks as well.
            if (row["kind"] == "manual") {
                payload["manual_attacks"].push_back(
                    {{"name", row["name"]}, {"attack", row["attack"]}, {"damage", row["damage"]}});
            }
        }
        for (const char* key : {"background", "personality_traits", "ideals", "bonds", "flaws"}) {
            payload[key] = c[key];
        }
        payload["inventory"] = Json::array();
        // The sheet groups the inventory, while the edit takes one flat list. Group order and
        // entry order are both kept, and the item's id is renamed to "item_id".
        for (const auto& group : c["inventory_groups"]) {
            for (const auto& item : group["entries"]) {
                payload["inventory"].push_back({{"source", item["source"]},
                                                {"item_id", item["id"]},
                                                {"count", item["count"]},
                                                {"equipped", item["equipped"]}});
            }
        }
        return payload;
    }

private Q_SLOTS:
    // A new user gets an empty array and not a missing member or an error. After that, three
    // samples are added and the roster must list them in the order they were created.
    void listShapeAndOrder()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("roster@example.com");
        JSON_COMPARE(fixture.get("/api/characters", session.token).body, Json({{"characters", Json::array()}}));
        std::vector<std::int64_t> ids;
        for (int sample = 0; sample < 3; ++sample) {
            ids.push_back(fixture.server().addSampleCharacter(session.userId, sample));
        }
        // The reply stays in a named variable because list below is a reference into its body.
        const auto reply = fixture.get("/api/characters", session.token);
        QCOMPARE(reply.status, 200);
        const Json& list = reply.body["characters"];
        QCOMPARE(list.size(), std::size_t(3));
        for (std::size_t index = 0; index < list.size(); ++index) {
            const auto problem = shape::listItem(list[index]);
            QVERIFY2(problem.empty(), problem.c_str());
            QCOMPARE(list[index]["id"].get<std::int64_t>(), ids[index]);
            // Version 1 is where a fresh character starts; the freeform tests below rely on it as
            // their first expected_version.
            QCOMPARE(list[index]["version"].get<std::int64_t>(), std::int64_t(1));
            QCOMPARE(list[index]["status"].get<std::string>(), std::string("completed"));
        }
        QCOMPARE(list[0]["name"].get<std::string>(), std::string("Торин Дубощит"));
        QCOMPARE(list[0]["race_name"].get<std::string>(), std::string("Дварф"));
        QCOMPARE(list[0]["avatar"].get<std::string>(), std::string("4"));
        // Several classes are listed as the sheet writes them.
        QCOMPARE(list[2]["class_name"].get<std::string>(), std::string("Плут / Следопыт"));
        // The level is one number for the whole character, even when it has two classes.
        QCOMPARE(list[2]["level"].get<int>(), 3);
    }

    // What the home screen shows of the demo player: several characters of different races and
    // classes, each with every key of a roster item and a built-in portrait number.
    void demoRosterHasDifferentRacesAndClasses()
    {
        // The callback changes the options of this fixture so that the demo accounts are seeded;
        // the login below depends on it.
        DevServerFixture fixture(
            [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        const auto login =
            fixture.post("/api/auth/login", Json{{"email", "demo@emberhall.local"}, {"password", "demo12345"}});
        QCOMPARE(login.status, 200);
        const auto reply = fixture.get("/api/characters", login.body["token"].get<std::string>());
        QCOMPARE(reply.status, 200);
        const Json& list = reply.body["characters"];
        QCOMPARE(list.size(), std::size_t(5));
        std::set<std::string> races;
        std::set<std::string> classes;
        for (const auto& item : list) {
            const auto problem = shape::listItem(item);
            QVERIFY2(problem.empty(), problem.c_str());
            // listItem lets null pass for the texts, so this loop adds the stricter demand that no
            // roster value is null. The key is the failure message.
            for (const char* key : {"id", "name", "level", "class_name", "race_name", "status", "avatar"}) {
                QVERIFY2(item.contains(key) && !item[key].is_null(), key);
            }
            QVERIFY(item["level"].get<int>() >= 1);
            // The portrait number travels as a text. A text that is no integer gives an empty
            // result, which the first part of the condition catches before it is dereferenced.
            // Accepted numbers run from 0 to 23.
            const auto portrait = devjson::parseInteger(item["avatar"].get<std::string>());
            QVERIFY2(portrait && *portrait >= 0 && *portrait <= 23, item["avatar"].dump().c_str());
            races.insert(item["race_name"].get<std::string>());
            classes.insert(item["class_name"].get<std::string>());
        }
        // Each set is as large as the roster, so no two demo characters share a race or a class
        // text.
        QCOMPARE(races.size(), std::size_t(5));
        QCOMPARE(classes.size(), std::size_t(5));
        QCOMPARE(list[0]["name"].get<std::string>(), std::string("Торин Дубощит"));
    }

    // One row is made for each index below sampleCount, so a newly added sample is covered without
    // touching this test.
    void detailShapeOfEverySample_data()
    {
        QTest::addColumn<int>("sample");
        for (int sample = 0; sample < DevDemoSeeder::sampleCount; ++sample) {
            QTest::addRow("sample %d", sample) << sample;
        }
    }
    void detailShapeOfEverySample()
    {
        QFETCH(int, sample);
        DevServerFixture fixture;
        std::int64_t id = 0;
        // The id is an output argument: the fixture registers the user, adds the sample and writes
        // the new character's id here.
        const auto session = fixture.userWithCharacter("shape@example.com", sample, id);
        const auto reply = fixture.get("/api/characters/" + std::to_string(id), session.token);
        QCOMPARE(reply.status, 200);
        const auto problem = shape::detail(reply.body["character"]);
        QVERIFY2(problem.empty(), problem.c_str());
        QCOMPARE(reply.body["character"]["id"].get<std::int64_t>(), id);
        // The rows cover all skills and all abilities, not only the proficient ones, so the counts
        // are the same for every sample.
        QCOMPARE(reply.body["character"]["skill_rows"].size(), std::size_t(18));
        QCOMPARE(reply.body["character"]["saving_throw_rows"].size(), std::size_t(6));
    }

    // Expected slots and attacks are given as JSON text, so that one table can hold lists of
    // different lengths. Qt Test stores a const char* in a QString column as UTF-8, which keeps
    // the Cyrillic names intact. Pending is the number of levels that experience allows but the
    // classes have not yet taken.
    void derivedValues_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("armor");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("slotTable");
        QTest::addColumn<QString>("attacks");
        // Heavy armour ignores dexterity; light adds it; medium adds at most 2.
        QTest::addRow("fighter in chain mail") << 0 << 16 << 0 << "{}"
                                               << R"([["Боевой топор","+5","1d8+3 рубящий","weapon"]])";
        // The staff shows how a weapon row is built: a strength modifier of -1 plus a mastery
        // bonus of 2 gives "+1" to hit, while the damage takes the modifier alone, "1d6-1". The
        // second attack is manual, and its texts are shown as they were entered.
        QTest::addRow("wizard with a pending level-up")
            << 1 << 12 << 1 << R"({"1":4,"2":3})"
            << R"([["Боевой посох","+1","1d6-1 дробящий","weapon"],["Удар посохом с вложенной магией","+5","1d6+3 силовое поле","manual"]])";
        // The rapier's +5 to hit and +3 damage put the mastery bonus at 2 and the dexterity
        // modifier at 3. Armor 14 is then 11 for the leather plus that 3.
        QTest::addRow("rogue and ranger in leather")
            << 2 << 14 << 0 << "{}"
            << R"([["Рапира","+5","1d8+3 колющий","weapon"],["Короткий лук","+5","1d6+3 колющий","weapon"]])";
        // Here +5 to hit over +2 damage means a mastery bonus of 3, where the other weapon rows of
        // the table have 2.
        QTest::addRow("cleric in a chain shirt") << 3 << 13 << 0 << R"({"1":4,"2":3,"3":2})"
                                                 << R"([["Булава","+5","1d6+2 дробящий","weapon"]])";
        // Two levels behind gives pending 2, while the slots still follow the level actually taken
        // and not the one that experience would allow.
        QTest::addRow("paladin two levels behind") << 4 << 18 << 2 << R"({"1":2})"
                                                   << R"([["Длинный меч","+5","1d8+3 рубящий","weapon"]])";
        QTest::addRow("bard in studded leather") << 5 << 14 << 0 << R"({"1":2})"
                                                 << R"([["Короткий меч","+4","1d6+2 колющий","weapon"]])";
    }
    void derivedValues()
    {
        QFETCH(int, sample);
        QFETCH(int, armor);
        QFETCH(int, pending);
        QFETCH(QString, slotTable);
        QFETCH(QString, attacks);
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("derived@example.com", sample, id);
        const Json c = fixture.character(id, session.token);
        QCOMPARE(c["armor"].get<int>(), armor);
        QCOMPARE(c["pending_level_ups"].get<int>(), pending);
        // Keys of the slot map are spell levels as texts. A character without slots has an empty
        // object here, not null.
        JSON_COMPARE(c["spell_slots"], Json::parse(slotTable.toStdString()));
        Json rows = Json::array();
        for (const auto& row : c["attack_rows"]) {
            // The four picked members form an array in the order used by the table, for example
            // ["Булава","+5","1d6+2 дробящий","weapon"]. Other members of the row, such as
            // manual_index, are left out of the comparison.
            rows.push_back({row["name"], row["attack"], row["damage"], row["kind"]});
        }
        // The expected text is parsed and dumped again so that its spacing cannot matter. The
        // order of the rows does matter.
        QCOMPARE(rows.dump(), Json::parse(attacks.toStdString()).dump());
        // Every slot row agrees with the slot and used maps.
        for (const auto& [level, total] : c["spell_slots"].items()) {
            // The structured binding gives the level as a text, which is the key in all three
            // maps. For samples without slots the loop body never runs.
            JSON_COMPARE(c["spell_slot_rows"][level]["total"], total);
            JSON_COMPARE(c["spell_slot_rows"][level]["used"], c["used_spell_slots"][level]);
        }
    }

    // Uses sample 1 because it has what the simpler sheets lack: used slots, a pending level-up,
    // cantrips, and equal item ids from two sources.
    void wizardSheetDetails()
    {
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("elara@example.com", 1, id);
        const Json c = fixture.character(id, session.token);
        // Abilities and their modifiers in the rows: INT 17 gives +3, proficient +2 more.
        QCOMPARE(c["abilities"]["INT"].get<int>(), 17);
        // The modifier is half of the distance from 10, rounded down: (17 - 10) / 2 = 3. Adding
        // the mastery bonus of 2 gives "+5". The plus sign is part of the text.
        QCOMPARE(rowNamed(c["saving_throw_rows"], "ИНТ")["value"].get<std::string>(), std::string("+5"));
        QCOMPARE(rowNamed(c["saving_throw_rows"], "ИНТ")["proficient"].get<bool>(), true);
        // Without proficiency the row shows the bare modifier, here -1 for strength; the untrained
        // athletics skill below gets the same value.
        QCOMPARE(rowNamed(c["saving_throw_rows"], "СИЛ")["value"].get<std::string>(), std::string("-1"));
        QCOMPARE(rowNamed(c["skill_rows"], "Магия")["value"].get<std::string>(), std::string("+5"));
        // The group is the ability code used as a key in "abilities", not the translated label
        // that names the saving throw rows.
        QCOMPARE(rowNamed(c["skill_rows"], "Магия")["group"].get<std::string>(), std::string("INT"));
        QCOMPARE(rowNamed(c["skill_rows"], "Атлетика")["value"].get<std::string>(), std::string("-1"));
        QCOMPARE(rowNamed(c["skill_rows"], "Атлетика")["proficient"].get<bool>(), false);
        // Slots: a level-4 wizard has 4 first and 3 second level slots, one used.
        JSON_COMPARE(c["spell_slot_rows"]["1"], Json({{"total", 4}, {"used", 1}, {"available", 3}}));
        // Experience beyond the next threshold: the progress is full and one level-up is pending.
        QCOMPARE(c["experience_progress"]["nextLevel"].get<int>(), 5);
        // The threshold belongs to nextLevel, so level 5 begins at 6500 experience.
        QCOMPARE(c["experience_progress"]["nextLevelXp"].get<int>(), 6500);
        // The percentage stops at 100 although experience has gone past the threshold, and
        // isMaxLevel stays false because a higher level still exists.
        QCOMPARE(c["experience_progress"]["progressPercent"].get<double>(), 100.0);
        QCOMPARE(c["experience_progress"]["isMaxLevel"].get<bool>(), false);
        // Cantrips come first; a spell without a distance has null.
        QCOMPARE(c["spells"][0]["level"].get<int>(), 0);
        QVERIFY(rowNamed(c["spells"], "Щит")["distance"].is_null());
        // These are ids, not names. A character without any armor mastery has an empty array
        // instead of null, which the next line checks.
        JSON_COMPARE(c["mastery"]["weapons"], Json::array({1, 2}));
        JSON_COMPARE(c["mastery"]["armor"], Json::array());
        // Inventory groups in a fixed order; the same id under two sources stays two entries.
        Json keys = Json::array();
        for (const auto& group : c["inventory_groups"]) {
            keys.push_back(group["key"]);
        }
        // Array comparison depends on order, so this fixes both which groups appear and their
        // sequence.
        JSON_COMPARE(keys, Json::array({"weapon", "armor", "item"}));
        QCOMPARE(entry(c, "base", 1)["item"]["name"].get<std::string>(), std::string("Кинжал"));
        QCOMPARE(entry(c, "custom", 1)["item"]["name"].get<std::string>(), std::string("Амулет наставницы"));
        QCOMPARE(entry(c, "base", 6)["item"]["subtype"].get<int>(), 3);
        QCOMPARE(c["languages"].size(), std::size_t(3));
        QCOMPARE(c["money"]["gp"].get<int>(), 120);
        QVERIFY(c["background"].is_string());
    }

    // Three methods times two cases give six rows. Someone else's character and one that does not
    // exist must be answered alike, so the reply does not reveal which ids are taken.
    void anotherUsersCharacterIsNotFound_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("missing");
        for (const char* method : {"GET", "DELETE", "PUT"}) {
            QTest::addRow("%s of another user's character", method) << method << false;
            QTest::addRow("%s of a missing character", method) << method << true;
        }
    }
    void anotherUsersCharacterIsNotFound()
    {
        QFETCH(QString, method);
        QFETCH(bool, missing);
        DevServerFixture fixture;
        std::int64_t ownerCharacter = 0;
        const auto owner = fixture.userWithCharacter("owner@example.com", 0, ownerCharacter);
        const auto intruder = fixture.registerUser("intruder@example.com");
        // The fixture holds a single character, so adding 1000 gives an id that belongs to nobody.
        const auto id = missing ? ownerCharacter + 1000 : ownerCharacter;
        const std::string path =
            "/api/characters/" + std::to_string(id) + (method == "PUT" ? std::string("/freeform") : std::string());
        // The PUT body is a valid edit with the current version. Its refusal therefore comes from
        // the ownership check and not from validation. The other methods send no body.
        const auto reply = fixture.request(
            method.toStdString(), path, intruder.token,
            method == "PUT" ? std::optional<std::string>(R"({"expected_version":1,"name":"Чужой"})") : std::nullopt);
        QCOMPARE(reply.status, 404);
        QVERIFY(!reply.message().empty());
        // Reading as the owner shows that the refused request neither deleted nor changed the
        // character: the version is still 1 and the name is the sample's.
        const Json c = fixture.character(ownerCharacter, owner.token);
        QCOMPARE(c["version"].get<int>(), 1);
        QCOMPARE(c["name"].get<std::string>(), std::string("Торин Дубощит"));
    }

    void deleteRemovesOnlyThatCharacter()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("delete@example.com");
        const auto first = fixture.server().addSampleCharacter(session.userId, 0);
        const auto second = fixture.server().addSampleCharacter(session.userId, 1);
        QCOMPARE(fixture.del("/api/characters/" + std::to_string(first), session.token).status, 200);
        QCOMPARE(fixture.get("/api/characters/" + std::to_string(first), session.token).status, 404);
        // Deleting twice is not silently accepted; the second attempt finds nothing and is
        // answered like any missing character.
        QCOMPARE(fixture.del("/api/characters/" + std::to_string(first), session.token).status, 404);
        // The auto takes a copy of the array, so the list does not depend on the reply it was
        // taken from.
        const auto list = fixture.get("/api/characters", session.token).body["characters"];
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(list[0]["id"].get<std::int64_t>(), second);
    }

    // Saves twice in a row. The first save sends the sheet back unchanged and the second changes
    // several members at once; each raises the version by one, from 1 to 2 to 3.
    void freeformSavesWholeEditAndRaisesVersionByOne()
    {
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("freeform@example.com", 0, id);
        const Json before = fixture.character(id, session.token);

        // The unchanged editor payload is accepted and changes nothing but the version.
        Json payload = editorPayload(before);
        payload["expected_version"] = 1;
        auto reply = fixture.put("/api/characters/" + std::to_string(id) + "/freeform", payload, session.token);
        QCOMPARE(reply.status, 200);
        Json saved = reply.body["character"];
        QCOMPARE(saved["version"].get<int>(), 2);
        Json expected = before;
        expected["version"] = 2;
        // Comparing the dumps covers the entire character, including derived rows and their order,
        // with only the version adjusted beforehand.
        QCOMPARE(saved.dump(), expected.dump());

        payload = editorPayload(saved);
        // The second edit must name the version returned by the first; repeating 1 would be
        // refused as stale.
        payload["expected_version"] = 2;
        // The blanks around the name are expected to be trimmed on saving, and a background made
        // only of blanks, set below, is stored as null.
        payload["name"] = "  Торин Второй  ";
        payload["abilities"]["STR"] = 20;
        // The list replaces the former set of proficient skills and is not added to it, which is
        // why one skill below is expected to be on and another off.
        payload["skill_ids"] = Json::array({17, 3});
        payload["manual_attacks"].push_back({{"name", "Бросок щита"}, {"attack", "+7"}, {"damage", "1d4+5"}});
        payload["background"] = "   ";
        payload["inventory"].push_back({{"source", "base"}, {"item_id", 32}, {"count", 3}, {"equipped", false}});
        reply = fixture.put("/api/characters/" + std::to_string(id) + "/freeform", payload, session.token);
        QCOMPARE(reply.status, 200);
        saved = reply.body["character"];
        const auto problem = shape::detail(saved);
        QVERIFY2(problem.empty(), problem.c_str());
        QCOMPARE(saved["version"].get<int>(), 3);
        QCOMPARE(saved["name"].get<std::string>(), std::string("Торин Второй"));
        QVERIFY(saved["background"].is_null());
        QCOMPARE(rowNamed(saved["skill_rows"], "Убеждение")["proficient"].get<bool>(), true);
        QCOMPARE(rowNamed(saved["skill_rows"], "Запугивание")["proficient"].get<bool>(), false);
        // Derived values follow the edit: strength 20 gives +5 to the axe.
        QCOMPARE(rowNamed(saved["attack_rows"], "Боевой топор")["attack"].get<std::string>(), std::string("+7"));
        QCOMPARE(rowNamed(saved["attack_rows"], "Бросок щита")["kind"].get<std::string>(), std::string("manual"));
        // The index counts manual attacks only. The axe is also among the rows, but this is the
        // first manual one, so its index is 0.
        QCOMPARE(rowNamed(saved["attack_rows"], "Бросок щита")["manual_index"].get<int>(), 0);
        QCOMPARE(entry(saved, "base", 32)["count"].get<int>(), 3);
        // The roster sees the new name and version.
        const auto list = fixture.get("/api/characters", session.token).body["characters"];
        QCOMPARE(list[0]["name"].get<std::string>(), std::string("Торин Второй"));
        QCOMPARE(list[0]["version"].get<int>(), 3);
    }

    // The character will be at version 2, so 1 stands for an editor that missed a change and 3 for
    // a version that was never issued. Both are refused: the check asks for equality and not just
    // for "not older".
    void freeformWithStaleVersionIsMismatch_data()
    {
        QTest::addColumn<int>("expectedVersion");
        QTest::addRow("older") << 1;
        QTest::addRow("newer") << 3;
    }
    void freeformWithStaleVersionIsMismatch()
    {
        QFETCH(int, expectedVersion);
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("stale@example.com", 0, id);
        // One accepted gameplay change moves the character to version 2.
        const auto push = fixture.post("/api/sync/push",
                                       devPushBody(Json::array({devCommand("c-1", id, 1, "update_gameplay",
                                                                           {{"field", "temp_hp"}, {"value", 4}})})),
                                       session.token);
        // If the push were not accepted, the version would still be 1 and the "older" row would
        // test nothing, so this step is checked first.
        QCOMPARE(push.body["accepted"].size(), std::size_t(1));

        const auto reply =
            fixture.put("/api/characters/" + std::to_string(id) + "/freeform",
                        Json{{"name", "Другое имя"}, {"expected_version", expectedVersion}}, session.token);
        QCOMPARE(reply.status, 422);
        // Errors are an object from field to a list of messages. The first message of the first
        // field is read, without fixing which field carries it.
        QCOMPARE(reply.body["errors"].begin().value()[0].get<std::string>(), std::string("CHARACTER_VERSION_MISMATCH"));
        const Json c = fixture.character(id, session.token);
        // Version 2 comes from the push alone; a refused edit does not count as a change.
        QCOMPARE(c["version"].get<int>(), 2);
        QCOMPARE(c["name"].get<std::string>(), std::string("Торин Дубощит"));
    }

    // Payloads are raw bytes so that rows can hold wrong types as well as wrong values. Except
    // where expected_version itself is under test, it is 1, the correct one, so the refusal is due
    // to the named field. An empty text means that only the presence of an error is checked, not
    // its wording.
    void freeformRefusals_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addRow("no expected version") << QByteArray(R"({"name":"Имя"})") << "expected_version"
                                             << "";
        QTest::addRow("expected version as text")
            << QByteArray(R"({"name":"Имя","expected_version":"1"})") << "expected_version"
            << "";
        QTest::addRow("blank name") << QByteArray(R"({"expected_version":1,"name":"  "})") << "name"
                                    << "Введите имя персонажа.";
        // A class change is not a freeform edit: only the levels of classes the character already
        // has may be sent.
        QTest::addRow("class the character lacks")
            << QByteArray(R"({"expected_version":1,"class_levels":[{"class_id":2,"level":3}]})") << "class_levels"
            << "CHARACTER_CLASSES_MISMATCH";
        QTest::addRow("class level 0") << QByteArray(
                                              R"({"expected_version":1,"class_levels":[{"class_id":1,"level":0}]})")
                                       << "class_levels"
                                       << "Допустимо: 1…100.";
        // Skill 3 exists and 999 does not, so one unknown id is enough to refuse the list, and the
        // message names that id.
        QTest::addRow("unknown skill") << QByteArray(R"({"expected_version":1,"skill_ids":[3,999]})") << "skill_ids"
                                       << "Неизвестный навык: 999.";
        QTest::addRow("unknown item")
            << QByteArray(
                   R"({"expected_version":1,"inventory":[{"source":"base","item_id":999,"count":1,"equipped":false}]})")
            << "inventory"
            << "Неизвестный предмет base:999.";
        QTest::addRow("negative maximum hit points")
            << QByteArray(R"({"expected_version":1,"hit_points":-1})") << "hit_points"
            << "";
        // Errors inside a nested object are reported under a dotted field, here "abilities.STR".
        QTest::addRow("ability out of range")
            << QByteArray(R"({"expected_version":1,"abilities":{"STR":5000}})") << "abilities.STR"
            << "Допустимо: -1000…1000.";
        QTest::addRow("background of another type")
            << QByteArray(R"({"expected_version":1,"background":5})") << "background"
            << "Ожидается текст.";
        // The name is a single blank, so a blank text counts as missing for attacks just as it
        // does for the character's name.
        QTest::addRow("manual attack without name")
            << QByteArray(R"({"expected_version":1,"manual_attacks":[{"name":" ","attack":"+1","damage":"1"}]})")
            << "manual_attacks"
            << "Укажите название атаки";
        // A valid member does not save when another one is wrong.
        QTest::addRow("valid name with a wrong number")
            << QByteArray(R"({"expected_version":1,"name":"Новое имя","speed":"fast"})") << "speed"
            << "";
    }
    void freeformRefusals()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, field);
        QFETCH(QString, text);
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("refusal@example.com", 0, id);
        const Json before = fixture.character(id, session.token);
        const auto reply = fixture.request("PUT", "/api/characters/" + std::to_string(id) + "/freeform", session.token,
                                           payload.toStdString());
        QCOMPARE(reply.status, 422);
        // The whole body is printed on failure, since the error may have been filed under another
        // field.
        QVERIFY2(!reply.fieldError(field.toStdString()).empty(), reply.body.dump().c_str());
        if (!text.isEmpty()) {
            QCOMPARE(QString::fromStdString(reply.fieldError(field.toStdString())), text);
        }
        // The full sheet is compared, version included, so neither a partial save nor a raised
        // version would go unnoticed.
        QCOMPARE(fixture.character(id, session.token).dump(), before.dump());
    }

    // A freeform edit can grant experience, so it has to announce a level-up too. The body holds
    // only two members, which shows that an edit may leave out everything it does not change.
    void freeformRaisingExperienceAnnouncesLevelUp()
    {
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("xp@example.com", 0, id);
        // The inbox starts empty, so the one notification found later must come from this save.
        QCOMPARE(fixture.get("/api/notifications", session.token).body["notifications"].size(), std::size_t(0));
        const auto reply = fixture.put("/api/characters/" + std::to_string(id) + "/freeform",
                                       Json{{"expected_version", 1}, {"experience", 6500}}, session.token);
        QCOMPARE(reply.status, 200);
        // 6500 is exactly the threshold of level 5, and reaching it is enough. The sample had no
        // pending level-ups before, so two pending ones put it at level 3.
        QCOMPARE(reply.body["character"]["pending_level_ups"].get<int>(), 2);
        const auto inbox = fixture.get("/api/notifications", session.token).body;
        // Two levels became available, but there is only one notification, and it names the
        // highest level that can be reached.
        QCOMPARE(inbox["notifications"].size(), std::size_t(1));
        const Json& notification = inbox["notifications"][0];
        QCOMPARE(notification["type"].get<std::string>(), std::string("level_up_available"));
        QCOMPARE(notification["data"]["character_id"].get<std::int64_t>(), id);
        QCOMPARE(notification["data"]["available_level"].get<int>(), 5);
        QCOMPARE(inbox["unread_count"].get<int>(), 1);
    }

    // The counts of attributes and skills must equal the 6 saving throw rows and 18 skill rows
    // that every sheet shows.
    void rulesetCatalogueMatchesTheSheet()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("rules@example.com");
        const auto rulesets = fixture.get("/api/rulesets", session.token);
        QCOMPARE(rulesets.status, 200);
        // The slug is read from the list and not written out here, so the test follows whatever
        // ruleset the server offers first.
        const std::string slug = rulesets.body["rulesets"][0]["slug"].get<std::string>();
        const auto definitions = fixture.get("/api/rulesets/" + slug + "/definitions", session.token);
        QCOMPARE(definitions.status, 200);
        QCOMPARE(definitions.body["schema_version"].get<int>(), 1);
        QCOMPARE(definitions.body["ruleset"]["slug"].get<std::string>(), slug);
        const Json& lists = definitions.body["definitions"];
        QCOMPARE(lists["attributes"].size(), std::size_t(6));
        QCOMPARE(lists["skills"].size(), std::size_t(18));
        for (const char* key : {"races", "classes", "features", "spells", "items"}) {
            // An empty list would make the loop below pass without checking anything, so it is
            // ruled out first, with the key as the message.
            QVERIFY2(!lists[key].empty(), key);
            for (const auto& element : lists[key]) {
                QVERIFY(element["name"].is_string() && !element["name"].get<std::string>().empty());
            }
        }
        QCOMPARE(fixture.get("/api/rulesets/unknown/definitions", session.token).status, 404);
    }
};

// Builds a main function around a QCoreApplication, so the tests run without a display. The
// include after it supplies the meta-object code of the class, which is needed here because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(DevServerCharactersTest)
#include "devserver_characters_test.moc"
