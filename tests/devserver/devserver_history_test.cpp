/*
 * Changes a character through sync pushes, freeform edits and level-up steps, then checks what the
 * history endpoint tells about it. Setup holds a server, a signed-in user and one character; its
 * apply() pushes a command against the version the character has at that moment, so several calls
 * in a row are accepted one after another, and entries() reads the result back, newest first.
 * Tests about repeated or outdated commands build their pushes by hand, with fixed versions. The
 * last test stops the server and alters its SQLite file to look like one from before the history
 * existed.
 */
#include "devserver_fixture.h"

#include <sqlite3.h>

#include <QTest>

// The change history of a character: what each accepted command, freeform edit, level-up and rest
// changed, newest first, in pages, for the owner only; and an older data folder that gains it.
class DevServerHistoryTest : public QObject {
    Q_OBJECT

    static constexpr int thorin = 0;
    // These numbers choose the sample character that Setup asks the fixture for. The tests depend
    // on details of the samples, such as the armour alaric wears or the 35 hit points of grokk.
    static constexpr int alaric = 3;
    static constexpr int grokk = 6;

    // Belongs to a single test run: the server goes away with it, so versions and entries start
    // afresh in the next one.
    struct Setup {
        DevServerFixture fixture;
        DevSession session;
        std::int64_t id = 0;

        // The id is filled by userWithCharacter(), so it is 0 only until this call returns.
        explicit Setup(int sample) { session = fixture.userWithCharacter("player@example.com", sample, id); }

        // Asks the server on every call instead of keeping a number, because each accepted change
        // raises it.
        [[nodiscard]] std::int64_t version() const { return character()["version"].get<std::int64_t>(); }
        [[nodiscard]] Json character() const { return fixture.character(id, session.token); }

        // Pushes one command against the current version; returns the push answer.
        Json apply(const std::string& commandId, const std::string& type, const Json& payload,
                   const Json& body = Json::object()) const
        {
            // The version is read just before the push. A number remembered from an earlier
            // command would be outdated and end in a conflict.
            Json push = devPushBody(Json::array({devCommand(commandId, id, version(), type, payload)}));
            // Members of body replace or extend those of the push itself, not those of the command
            // inside it.
            for (const auto& [key, value] : body.items()) {
                push[key] = value;
            }
            // A null name stands for a push that has no such member at all, so it is taken out
            // instead of being sent as null.
            if (body.contains("device_name") && body["device_name"].is_null()) {
                push.erase("device_name");
            }
            // Only the body is returned; callers tell success by the size of its accepted list.
            return fixture.post("/api/sync/push", push, session.token).body;
        }

        // The query, when there is one, brings its own question mark, as in "?page=2&per_page=2".
        // The whole reply is returned so that a test can look at the status and the page data too.
        [[nodiscard]] DevReply history(const std::string& query = {}) const
        {
            return fixture.get("/api/characters/" + std::to_string(id) + "/history" + query, session.token);
        }
        // Without a query this is the first page, which holds up to 20 entries, more than a test
        // here creates.
        [[nodiscard]] Json entries(const std::string& query = {}) const { return history(query).body["data"]; }
    };

    static std::vector<std::string> types(const Json& entries)
    {
        std::vector<std::string> list;
        for (const auto& entry : entries) {
            list.push_back(entry["type"].get<std::string>());
        }
        return list;
    }

    // Returns null when the entry has no change of that field, which lets a test prove that a
    // field is absent.
    static Json changeOf(const Json& entry, const std::string& field)
    {
        for (const auto& change : entry["changes"]) {
            if (change["field"] == field) {
                return change;
            }
        }
        return Json();
    }

private Q_SLOTS:
    // Gameplay commands, a rest and a freeform edit, each with what it changed, the versions around
    // it and the device it came from, newest first.
    void recordsEachKindNewestFirst()
    {
        Setup setup(thorin);
        const Json start = setup.character();
        const int hp = start["current_hp"].get<int>();
        // Taking 6 away must leave at least 1 hit point, so the command is plain damage and not a
        // drop to zero or below.
        QVERIFY(hp > 6);

        QCOMPARE(
            setup.apply("hurt", "update_gameplay", {{"field", "current_hp"}, {"value", hp - 6}})["accepted"].size(),
            std::size_t(1));
        QCOMPARE(setup.apply("temp", "update_gameplay", {{"field", "temp_hp"}, {"value", 5}})["accepted"].size(),
                 std::size_t(1));
        QCOMPARE(
            setup
                .apply("bow", "toggle_equipment", {{"source", "base"}, {"item_id", 10}, {"confirm", false}})["accepted"]
                .size(),
            std::size_t(1));
        QCOMPARE(setup.apply("sleep", "rest", {{"type", "long"}})["accepted"].size(), std::size_t(1));
        // Sends the name alone, so the entry of this edit must list exactly one change, checked at
        // the end.
        const auto edit = setup.fixture.put("/api/characters/" + std::to_string(setup.id) + "/freeform",
                                            Json{{"name", "Торин Второй"}, {"expected_version", setup.version()}},
                                            setup.session.token);
        QCOMPARE(edit.status, 200);

        const DevReply reply = setup.history();
        QCOMPARE(reply.status, 200);
        const Json entries = reply.body["data"];
        QCOMPARE(types(entries), (std::vector<std::string>{"freeform", "rest", "toggle_equipment", "update_gameplay",
                                                           "update_gameplay"}));
        // Versions chain from the newest down to the first change.
        for (std::size_t index = 0; index < entries.size(); ++index) {
            // The character starts at version 1 and five changes follow. Index 0, the freeform
            // edit, goes from 5 to 6 and index 4, the first command, from 1 to 2, so no gap and no
            // overlap is possible.
            QCOMPARE(entries[index]["version_after"].get<int>(), int(6 - index));
            QCOMPARE(entries[index]["version_before"].get<int>(), int(5 - index));
            // The trailing Z marks the time as UTC.
            QVERIFY(entries[index]["occurred_at"].get<std::string>().ends_with("Z"));
        }

        // Newest first puts the first command last, at index 4.
        const Json& hurt = entries[4];
        QCOMPARE(hurt["command_id"].get<std::string>(), std::string("hurt"));
        JSON_COMPARE(hurt["payload"], (Json{{"field", "current_hp"}, {"value", hp - 6}}));
        // The whole list is compared, so a further change in this entry would fail the test.
        JSON_COMPARE(hurt["changes"], Json::array({{{"field", "current_hp"}, {"from", hp}, {"to", hp - 6}}}));
        QCOMPARE(hurt["client_id"].get<std::string>(), std::string("0f8fad5b-d9cb-469f-a165-70867728950e"));
        QCOMPARE(hurt["device_name"].get<std::string>(), std::string("emberhall-desktop-windows"));
        // Shows that the entry is measured from the state just before it: the earlier damage is
        // not repeated here.
        JSON_COMPARE(entries[3]["changes"], Json::array({{{"field", "temp_hp"}, {"from", 0}, {"to", 5}}}));

        // Only the bow: the armour stays on.
        const Json toggle = entries[2]["changes"];
        QCOMPARE(toggle.size(), std::size_t(1));
        QCOMPARE(toggle[0]["field"].get<std::string>(), std::string("equipped"));
        QCOMPARE(toggle[0]["source"].get<std::string>(), std::string("base"));
        QCOMPARE(toggle[0]["item_id"].get<int>(), 10);
        QVERIFY(toggle[0]["name"].is_string());
        QCOMPARE(toggle[0]["from"].get<bool>(), false);
        QCOMPARE(toggle[0]["to"].get<bool>(), true);

        // The rest names what it restored.
        const Json& rest = entries[1];
        JSON_COMPARE(rest["payload"], (Json{{"type", "long"}}));
        // The sample begins below its full hit points, so the rest goes beyond undoing the damage
        // of 6: it runs from hp - 6 up to full, not back to hp.
        const int full = start["hit_points"].get<int>();
        QVERIFY(full > hp);
        // Looks up single fields, since a rest may restore more than these two. The temporary hit
        // points set earlier drop from 5 to 0.
        JSON_COMPARE(changeOf(rest, "current_hp"), (Json{{"field", "current_hp"}, {"from", hp - 6}, {"to", full}}));
        JSON_COMPARE(changeOf(rest, "temp_hp"), (Json{{"field", "temp_hp"}, {"from", 5}, {"to", 0}}));

        const Json& freeform = entries[0];
        // A freeform edit does not come in through a push, so it has no command or client id. The
        // device is still known, and expected_version is left out of the stored payload because it
        // is no part of the change.
        QVERIFY(freeform["command_id"].is_null());
        QVERIFY(freeform["client_id"].is_null());
        QVERIFY(!freeform["payload"].contains("expected_version"));
        QCOMPARE(freeform["device_name"].get<std::string>(), std::string("emberhall-desktop-windows"));
        JSON_COMPARE(freeform["changes"],
                     Json::array({{{"field", "name"}, {"from", "Торин Дубощит"}, {"to", "Торин Второй"}}}));
    }

    // Putting armour on takes the other off: both show.
    void armourSwapNamesBothItems()
    {
        // This sample already wears item 22, so putting on item 24 has something to take off.
        Setup setup(alaric);
        QCOMPARE(
            setup
                .apply("mail", "toggle_equipment", {{"source", "base"}, {"item_id", 24}, {"confirm", true}})["accepted"]
                .size(),
            std::size_t(1));
        const Json changes = setup.entries()[0]["changes"];
        QCOMPARE(changes.size(), std::size_t(2));
        // Keyed by item id, so the order of the two changes does not matter.
        std::map<int, std::pair<bool, bool>> flips;
        for (const auto& change : changes) {
            QCOMPARE(change["field"].get<std::string>(), std::string("equipped"));
            flips[change["item_id"].get<int>()] = {change["from"].get<bool>(), change["to"].get<bool>()};
        }
        // Indexing an id that is not in the map would add a pair of two false values, which equals
        // neither expected pair, so a missing item fails here.
        QCOMPARE(flips[24], std::make_pair(false, true));
        QCOMPARE(flips[22], std::make_pair(true, false));
    }

    // A finished level-up is one entry; the steps before it leave none.
    void levelUpIsOneEntry()
    {
        Setup setup(grokk);
        // Asks for the version at every call, so the second step carries whatever version the
        // first one left behind.
        const auto submit = [&setup](const std::string& step, const Json& payload) {
            return setup.fixture.post("/api/characters/" + std::to_string(setup.id) + "/level-up/submit",
                                      Json{{"expected_version", setup.version()}, {"step", step}, {"payload", payload}},
                                      setup.session.token);
        };
        QCOMPARE(submit("choose_class", {{"class_id", 8}}).status, 200);
        // The class is chosen but the level-up is still open, so nothing is recorded yet.
        QCOMPARE(setup.entries().size(), std::size_t(0));
        QCOMPARE(submit("asi", {{"mode", "one"}, {"stat", "CON"}}).status, 200);

        const Json entries = setup.entries();
        QCOMPARE(types(entries), (std::vector<std::string>{"level_up"}));
        QCOMPARE(entries[0]["payload"]["level"].get<int>(), 4);
        // The entry covers the closing step alone, from 2 to 3, yet its changes below describe the
        // whole level-up.
        QCOMPARE(entries[0]["version_before"].get<int>(), 2);
        QCOMPARE(entries[0]["version_after"].get<int>(), 3);
        // The gain of 11 hit points, from 35 to 46, belongs to the same entry as the raised
        // ability.
        QCOMPARE(changeOf(entries[0], "hit_points")["from"].get<int>(), 35);
        QCOMPARE(changeOf(entries[0], "hit_points")["to"].get<int>(), 46);
        // The scores are one field whose value is an object, so the new constitution is read from
        // inside "to".
        QCOMPARE(changeOf(entries[0], "abilities")["to"]["CON"].get<int>(), 18);
        // The progress of the level-up itself is not listed as a change of the character.
        QVERIFY(changeOf(entries[0], "level_up").is_null());
    }

    // Only what changed the character is history: a repeated command, a conflict and a refusal
    // add nothing, and a command that changed no value is kept with an empty list of changes.
    void onlyAppliedCommandsAreRecorded()
    {
        Setup setup(thorin);
        // Built by hand with version 1 so that exactly the same command can be sent a second time
        // below.
        const Json hurt = devCommand("hurt", setup.id, 1, "update_gameplay", {{"field", "current_hp"}, {"value", 3}});
        QCOMPARE(setup.fixture.post("/api/sync/push", devPushBody(Json::array({hurt})), setup.session.token)
                     .body["accepted"]
                     .size(),
                 std::size_t(1));
        // One push with three outcomes, the character being at version 2 by now. The repeated
        // command is recognised by its id in spite of its old version, "stale" names version 1 and
        // conflicts, and "bad" names the right version and is refused for what it asks.
        const Json again =
            setup.fixture
                .post("/api/sync/push",
                      devPushBody(Json::array({
                          hurt,
                          devCommand("stale", setup.id, 1, "rest", {{"type", "long"}}),
                          devCommand("bad", setup.id, 2, "toggle_equipment", {{"source", "base"}, {"item_id", 8}}),
                      })),
                      setup.session.token)
                .body;
        // The repeat is reported as accepted, so only this flag tells it from a command that was
        // applied now.
        QCOMPARE(again["accepted"][0]["idempotent"].get<bool>(), true);
        QCOMPARE(again["conflicts"].size(), std::size_t(1));
        QCOMPARE(again["rejected"].size(), std::size_t(1));
        QCOMPARE(setup.entries().size(), std::size_t(1));

        // The hit points are 3 already, so the command is accepted and recorded although no value
        // moves.
        QCOMPARE(setup.apply("same", "update_gameplay", {{"field", "current_hp"}, {"value", 3}})["accepted"].size(),
                 std::size_t(1));
        const Json entries = setup.entries();
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[0]["command_id"].get<std::string>(), std::string("same"));
        JSON_COMPARE(entries[0]["changes"], Json::array());
    }

    // The device is the one the push names, else the one the token was issued to.
    void deviceOfTheEntry_data()
    {
        // Holds JSON text, which lets one column carry a name, a null and a number.
        QTest::addColumn<QByteArray>("deviceName");
        QTest::addColumn<QString>("expected");
        QTest::addRow("named by the push") << QByteArray("\"Ноутбук Мирры\"") << "Ноутбук Мирры";
        // apply() removes the member for this row, so the push names no device.
        QTest::addRow("not named") << QByteArray("null") << "emberhall-desktop-windows";
        QTest::addRow("blank") << QByteArray("\"   \"") << "emberhall-desktop-windows";
        // A number is passed over and not refused: the push is still accepted, and the device of
        // the token is used.
        QTest::addRow("not a text") << QByteArray("42") << "emberhall-desktop-windows";
    }
    void deviceOfTheEntry()
    {
        QFETCH(QByteArray, deviceName);
        QFETCH(QString, expected);
        Setup setup(thorin);
        const Json body{{"device_name", Json::parse(deviceName.toStdString())}};
        QCOMPARE(setup.apply("temp", "update_gameplay", {{"field", "temp_hp"}, {"value", 2}}, body)["accepted"].size(),
                 std::size_t(1));
        QCOMPARE(QString::fromStdString(setup.entries()[0]["device_name"].get<std::string>()), expected);
    }

    // The last page is the total divided by the page size, rounded up: five entries at two a page
    // make 3 pages, with a single entry on the last.
    void paging_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QList<int>>("meta"); // current_page, per_page, total, last_page
        // Five changes set temporary hit points to 1 ... 5; the newest is 5.
        QTest::addRow("defaults") << "" << QList<int>{5, 4, 3, 2, 1} << QList<int>{1, 20, 5, 1};
        QTest::addRow("first of three") << "?page=1&per_page=2" << QList<int>{5, 4} << QList<int>{1, 2, 5, 3};
        QTest::addRow("middle") << "?page=2&per_page=2" << QList<int>{3, 2} << QList<int>{2, 2, 5, 3};
        QTest::addRow("last, short") << "?per_page=2&page=3" << QList<int>{1} << QList<int>{3, 2, 5, 3};
        // A page after the last one is no error: the list is empty and the page number comes back
        // as asked.
        QTest::addRow("beyond the end") << "?page=4&per_page=2" << QList<int>{} << QList<int>{4, 2, 5, 3};
        // The largest signed 64-bit number: multiplying it by the page size to find the offset
        // would overflow. The -1 tells the test to leave current_page unchecked, as the number
        // does not fit an int.
        QTest::addRow("far beyond the end")
            << "?page=9223372036854775807&per_page=100" << QList<int>{} << QList<int>{-1, 100, 5, 1};
        // A total that fills the page exactly must not add an empty second page.
        QTest::addRow("one page exactly") << "?per_page=5" << QList<int>{5, 4, 3, 2, 1} << QList<int>{1, 5, 5, 1};
    }
    void paging()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, values);
        QFETCH(QList<int>, meta);
        Setup setup(thorin);
        // Every value differs from the one before it, starting from 0, so each entry has one
        // change and its "to" identifies it.
        for (int value = 1; value <= 5; ++value) {
            QCOMPARE(setup
                         .apply("t" + std::to_string(value), "update_gameplay",
                                {{"field", "temp_hp"}, {"value", value}})["accepted"]
                         .size(),
                     std::size_t(1));
        }
        const DevReply reply = setup.history(query.toStdString());
        QCOMPARE(reply.status, 200);
        QList<int> got;
        for (const auto& entry : reply.body["data"]) {
            got.append(entry["changes"][0]["to"].get<int>());
        }
        QCOMPARE(got, values);
        const Json& answer = reply.body["meta"];
        if (meta[0] >= 0) {
            QCOMPARE(answer["current_page"].get<int>(), meta[0]);
        }
        QCOMPARE(answer["per_page"].get<int>(), meta[1]);
        QCOMPARE(answer["total"].get<int>(), meta[2]);
        QCOMPARE(answer["last_page"].get<int>(), meta[3]);
    }

    // Wrong values are refused with 422 under the parameter's own name, not replaced by the
    // default or the nearest allowed number.
    void badPageParameters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::addRow("page 0") << "?page=0"
                                << "page";
        QTest::addRow("negative page") << "?page=-2"
                                       << "page";
        QTest::addRow("page as a word") << "?page=first"
                                        << "page";
        // A parameter that is present but empty is an error, unlike one that is left out.
        QTest::addRow("empty page") << "?page="
                                    << "page";
        QTest::addRow("page with a fraction") << "?page=1.5"
                                              << "page";
        // Twenty digits, more than the 9223372036854775807 that the paging test sends with
        // success.
        QTest::addRow("page beyond 64 bits") << "?page=99999999999999999999"
                                             << "page";
        QTest::addRow("per_page 0") << "?per_page=0"
                                    << "per_page";
        // Just above the limit; a page size of 100 is accepted in the paging test.
        QTest::addRow("per_page over 100") << "?per_page=101"
                                           << "per_page";
        QTest::addRow("per_page as a word") << "?per_page=all"
                                            << "per_page";
    }
    void badPageParameters()
    {
        QFETCH(QString, query);
        QFETCH(QString, field);
        Setup setup(thorin);
        const DevReply reply = setup.history(query.toStdString());
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError(field.toStdString()).empty());
    }

    // Someone else's character and a missing one answer alike, as the character itself does;
    // without a token nothing is told.
    void ownerOnly()
    {
        Setup setup(thorin);
        // Gives the character one entry, so there is something to hide from the other user.
        QCOMPARE(setup.apply("temp", "update_gameplay", {{"field", "temp_hp"}, {"value", 2}})["accepted"].size(),
                 std::size_t(1));
        const DevSession other = setup.fixture.registerUser("other@example.com");
        const std::string path = "/api/characters/" + std::to_string(setup.id);

        const DevReply foreign = setup.fixture.get(path + "/history", other.token);
        // Asks for the character itself as the other user, to have the answer the history must
        // equal.
        const DevReply foreignCharacter = setup.fixture.get(path, other.token);
        QCOMPARE(foreign.status, 404);
        JSON_COMPARE(foreign.body, foreignCharacter.body);
        const DevReply missing = setup.fixture.get("/api/characters/999999/history", setup.session.token);
        QCOMPARE(missing.status, 404);
        // Equal bodies keep a stranger from learning whether an id exists.
        JSON_COMPARE(missing.body, foreign.body);
        QCOMPARE(setup.fixture.get(path + "/history").status, 401);
        // A token the server never issued is treated like none at all.
        QCOMPARE(setup.fixture.get(path + "/history", "0123456789abcdef").status, 401);

        // A deleted character's history goes with it.
        QCOMPARE(setup.fixture.del(path, setup.session.token).status, 200);
        QCOMPARE(setup.history().status, 404);
    }

    // A data folder of a server without history keeps its characters; the commands it remembers
    // become entries (without the changes it never recorded), and new changes follow them.
    void olderDataFolderGainsHistory()
    {
        Setup setup(thorin);
        QCOMPARE(setup.apply("old", "update_gameplay", {{"field", "temp_hp"}, {"value", 3}})["accepted"].size(),
                 std::size_t(1));
        const Json before = setup.character();
        // The file is opened directly below, so the server has to let go of it first.
        setup.fixture.stop();

        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open((setup.fixture.dataDir() + "/devserver.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        // Brings the file back to the state before the history: the table is gone and the schema
        // number is 2, which makes the next start run the step that creates the table.
        const int dropped =
            sqlite3_exec(db, "DROP TABLE character_history; PRAGMA user_version = 2;", nullptr, nullptr, nullptr);
        // Closes before the result is checked, because a failing QCOMPARE returns from the
        // function at once and would leave the database open.
        sqlite3_close(db);
        QCOMPARE(dropped, SQLITE_OK);

        setup.fixture.restart();
        JSON_COMPARE(setup.character(), before);
        Json entries = setup.entries();
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries[0]["command_id"].get<std::string>(), std::string("old"));
        QCOMPARE(entries[0]["type"].get<std::string>(), std::string("update_gameplay"));
        // The remembered command still knows its versions, so the entry made from it fits into the
        // chain.
        QCOMPARE(entries[0]["version_before"].get<int>(), 1);
        QCOMPARE(entries[0]["version_after"].get<int>(), 2);
        QCOMPARE(entries[0]["client_id"].get<std::string>(), std::string("0f8fad5b-d9cb-469f-a165-70867728950e"));
        // The change from 0 to 3 was stored only in the dropped table, so the list is empty
        // instead of guessed.
        JSON_COMPARE(entries[0]["changes"], Json::array());

        QCOMPARE(setup.apply("new", "update_gameplay", {{"field", "temp_hp"}, {"value", 4}})["accepted"].size(),
                 std::size_t(1));
        entries = setup.entries();
        QCOMPARE(types(entries), (std::vector<std::string>{"update_gameplay", "update_gameplay"}));
        QCOMPARE(entries[0]["command_id"].get<std::string>(), std::string("new"));
        // Entries made after the upgrade have their changes again, starting from the 3 that the
        // old command left.
        JSON_COMPARE(entries[0]["changes"], Json::array({{{"field", "temp_hp"}, {"from", 3}, {"to", 4}}}));

        // A second start changes nothing more, nor does the step run again over the table.
        setup.fixture.restart();
        QCOMPARE(setup.entries().size(), std::size_t(2));
        setup.fixture.stop();
        QCOMPARE(sqlite3_open((setup.fixture.dataDir() + "/devserver.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        // This time the table stays and only the schema number goes back to 2. The start then
        // meets a table that is already filled, and must neither fail on it nor add the remembered
        // commands a second time.
        const int setBack = sqlite3_exec(db, "PRAGMA user_version = 2;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(setBack, SQLITE_OK);
        setup.fixture.restart();
        // Still two entries, where a second copy of "old" and "new" would make four.
        QCOMPARE(types(setup.entries()), (std::vector<std::string>{"update_gameplay", "update_gameplay"}));
    }
};

// The tests need an event loop but no window, so the program can run where there is no display.
QTEST_GUILESS_MAIN(DevServerHistoryTest)
#include "devserver_history_test.moc"
