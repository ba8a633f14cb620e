/*
 * Starts a development server on the SRD definitions file and saves a character through its
 * freeform endpoint. A test reads the character, turns it into the payload of an unchanged editor,
 * replaces some members and sends it back with the version it read. The accepted save is checked
 * member by member in the reply and once more by a fresh read; the refused ones must answer 422
 * with one exact message and leave the stored character as it was. Server, session and character
 * id are made anew before each run of a test and shared through the members.
 */
#include "devserver_character_shape.h"
#include "devserver_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <set>

// The freeform edit on the full-size SRD catalogue: every key the editor sends is applied, the
// values the server derives follow the new state, and ids the catalogue does not hold are refused
// with a Russian message while nothing is saved.
class DevServerFreeformTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_server;
    // init() fills the session and the character id together, and save() needs both: the token
    // signs the request and the id is part of its path.
    DevSession m_session;
    std::int64_t m_id = 0;

    // The shared data folder ("shared/data" beside the project, or above it), found from this
    // source file's folder wherever the test runs.
    static std::optional<std::filesystem::path> srdFile()
    {
        // The compiler may put a relative path in __FILE__, so it is resolved against the parent
        // of the program's folder. An absolute __FILE__ replaces that folder, because operator/
        // drops the left side when the right one is absolute.
        const std::filesystem::path buildFolder =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path();
        // Climbs one folder at a time, for instance /src/app/tests/devserver, /src/app/tests,
        // /src/app, /src. The root has no relative path, which ends the loop; without that test
        // parent_path() of the root would return the root for ever.
        for (auto folder = (buildFolder / __FILE__).lexically_normal().parent_path(); folder.has_relative_path();
             folder = folder.parent_path()) {
            const auto candidate = folder / "shared" / "data" / "srd-5.1-definitions.json";
            if (std::filesystem::is_regular_file(candidate)) {
                return candidate;
            }
        }
        // No value is not an error here: init() turns it into a skipped test.
        return std::nullopt;
    }

    // What the editor sends for an unchanged character.
    static Json editorPayload(const Json& c)
    {
        Json payload{{"name", c["name"]}, {"experience", c["experience"]}, {"abilities", c["abilities"]}};
        // These members have the same name in the character and in the payload, so one key serves
        // both sides.
        for (const char* key : {"hit_points", "current_hp", "temp_hp", "initiative", "speed", "passive_perception",
                                "save_throw_difficulty", "mastery_bonus"}) {
            payload[key] = c[key];
        }
        payload["saving_throws"] = c["saving_throws"];
        payload["class_levels"] = Json::array();
        // The character lists whole classes, the payload only pairs of id and level, with the id
        // renamed to class_id.
        for (const auto& characterClass : c["classes"]) {
            payload["class_levels"].push_back({{"class_id", characterClass["id"]}, {"level", characterClass["level"]}});
        }
        // The character holds full objects under the second name, the payload bare ids under the
        // first. The first pair is written out because it gives the list its element type; the two
        // after it are converted to that.
        for (const auto& [key, list] :
             {std::pair{"skill_ids", "skills"}, {"feature_ids", "features"}, {"spell_ids", "spells"}}) {
            payload[key] = Json::array();
            for (const auto& element : c[list]) {
                payload[key].push_back(element["id"]);
            }
        }
        payload["manual_attacks"] = Json::array();
        for (const auto& row : c["attack_rows"]) {
            // Rows of other kinds are left out, since manual_attacks carries the manual ones
            // alone.
            if (row["kind"] == "manual") {
                payload["manual_attacks"].push_back(
                    {{"name", row["name"]}, {"attack", row["attack"]}, {"damage", row["damage"]}});
            }
        }
        for (const char* key : {"background", "personality_traits", "ideals", "bonds", "flaws"}) {
            payload[key] = c[key];
        }
        payload["inventory"] = Json::array();
        // The character shows its items in groups, while the payload is one flat list, so the
        // grouping is lost here on purpose and the order within it is kept.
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

    // Looks for an item by source and id together, as an id alone does not tell which source it
    // belongs to. When nothing matches the result is null, and reading a number from its members
    // throws, so a missing item cannot pass for a count.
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

    // A set makes the comparison independent of the order in which the server lists the elements.
    static std::set<std::int64_t> idsOf(const Json& list)
    {
        std::set<std::int64_t> ids;
        for (const auto& element : list) {
            ids.insert(element["id"].get<std::int64_t>());
        }
        return ids;
    }

    // Returns the first row with that name, or null, which a caller can test for before reading
    // members.
    static Json rowNamed(const Json& rows, const std::string& name)
    {
        for (const auto& row : rows) {
            if (row["name"] == name) {
                return row;
            }
        }
        return Json();
    }

    // Sends the payload as it is: the caller has to put in expected_version first, because
    // editorPayload() does not.
    DevReply save(Json payload) const
    {
        return m_server->put("/api/characters/" + std::to_string(m_id) + "/freeform", payload, m_session.token);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no run sees what an
    // earlier one saved.
    void init()
    {
        const auto file = srdFile();
        if (!file) {
            // QSKIP also returns from init(), so the code below can rely on the file being there.
            QSKIP("shared/data/srd-5.1-definitions.json is not beside the project");
        }
        m_server =
            std::make_unique<DevServerFixture>([file](DevServerOptions& options) { options.catalogueFile = file; });
        // The last argument is filled by the call: m_id holds the new character's id afterwards.
        m_session = m_server->userWithCharacter("freeform-srd@example.com", 0, m_id);
    }
    void cleanup() { m_server.reset(); }

    void everyKeyOfTheEditorPayloadIsApplied()
    {
        const Json before = m_server->character(m_id, m_session.token);
        QVERIFY(before.is_object());
        Json payload = editorPayload(before);
        payload["expected_version"] = before["version"];
        payload["name"] = "Торин Правленый";
        payload["experience"] = 300;
        payload["abilities"]["DEX"] = 18;
        payload["abilities"]["WIS"] = 3;
        // The eight numbers from here to mastery_bonus all differ, so a value stored under its
        // neighbour's key would show up below.
        payload["hit_points"] = 44;
        payload["current_hp"] = 40;
        payload["temp_hp"] = 6;
        payload["initiative"] = 7;
        payload["speed"] = 35;
        payload["passive_perception"] = 17;
        payload["save_throw_difficulty"] = 16;
        payload["mastery_bonus"] = 4;
        payload["saving_throws"] = Json::array({"CON", "DEX"});
        const std::int64_t classId = before["classes"][0]["id"].get<std::int64_t>();
        const std::int64_t level = before["classes"][0]["level"].get<std::int64_t>();
        // One above the current level is a change whatever level the sample starts with.
        payload["class_levels"][0]["level"] = level + 1;
        payload["skill_ids"] = Json::array({1, 3});
        payload["feature_ids"] = Json::array({1, 2});
        payload["spell_ids"] = Json::array({2, 1});
        payload["manual_attacks"] = Json::array({{{"name", "Укус"}, {"attack", "+4"}, {"damage", "1d6 колющий"}}});
        payload["background"] = "Кузнец из Мифрилового зала.";
        payload["personality_traits"] = "Ворчлив.";
        payload["ideals"] = nullptr;
        payload["bonds"] = "Клан.";
        // Blanks alone count as no text: this member reads back as null, just like ideals, which
        // is sent as null.
        payload["flaws"] = "   ";
        // A dagger bought three times and studded leather worn (anything worn before is taken off).
        Json inventory = Json::array();
        // Works on copies collected in a new list, so the old belongings stay in the payload but
        // none of them is worn when the armour below is added.
        for (Json item : payload["inventory"]) {
            item["equipped"] = false;
            inventory.push_back(item);
        }
        inventory.push_back({{"source", "base"}, {"item_id", 2}, {"count", 3}, {"equipped", false}});
        inventory.push_back({{"source", "base"}, {"item_id", 40}, {"count", 1}, {"equipped", true}});
        payload["inventory"] = inventory;

        const DevReply reply = save(payload);
        QVERIFY2(reply.status == 200, reply.body.dump().c_str());
        const Json& saved = reply.body["character"];
        // An empty text means the shape is right; otherwise the text says what is wrong and is
        // printed with the failure.
        const auto problem = shape::detail(saved);
        QVERIFY2(problem.empty(), problem.c_str());
        // However many members changed, the save counts as one step of the version.
        QCOMPARE(saved["version"].get<std::int64_t>(), before["version"].get<std::int64_t>() + 1);
        QCOMPARE(saved["name"].get<std::string>(), std::string("Торин Правленый"));
        QCOMPARE(saved["experience"].get<int>(), 300);
        QCOMPARE(saved["abilities"]["DEX"].get<int>(), 18);
        QCOMPARE(saved["abilities"]["WIS"].get<int>(), 3);
        QCOMPARE(saved["hit_points"].get<int>(), 44);
        QCOMPARE(saved["current_hp"].get<int>(), 40);
        QCOMPARE(saved["temp_hp"].get<int>(), 6);
        QCOMPARE(saved["initiative"].get<int>(), 7);
        QCOMPARE(saved["speed"].get<int>(), 35);
        QCOMPARE(saved["passive_perception"].get<int>(), 17);
        QCOMPARE(saved["save_throw_difficulty"].get<int>(), 16);
        QCOMPARE(saved["mastery_bonus"].get<int>(), 4);
        // Arrays compare in order, so this also checks the order of the answer: the payload sent
        // CON before DEX.
        JSON_COMPARE(saved["saving_throws"], Json::array({"DEX", "CON"}));
        QCOMPARE(saved["classes"][0]["id"].get<std::int64_t>(), classId);
        QCOMPARE(saved["classes"][0]["level"].get<std::int64_t>(), level + 1);
        QCOMPARE(idsOf(saved["skills"]), (std::set<std::int64_t>{1, 3}));
        QCOMPARE(idsOf(saved["features"]), (std::set<std::int64_t>{1, 2}));
        // Only ids were sent, so the name must have been looked up in the catalogue.
        QCOMPARE(rowNamed(saved["features"], "Rage")["id"].get<int>(), 1);
        QCOMPARE(idsOf(saved["spells"]), (std::set<std::int64_t>{1, 2}));
        QCOMPARE(rowNamed(saved["spells"], "Acid Splash")["level"].get<int>(), 0);
        const Json bite = rowNamed(saved["attack_rows"], "Укус");
        QCOMPARE(bite["kind"].get<std::string>(), std::string("manual"));
        QCOMPARE(bite["attack"].get<std::string>(), std::string("+4"));
        QCOMPARE(bite["damage"].get<std::string>(), std::string("1d6 колющий"));
        QCOMPARE(saved["background"].get<std::string>(), std::string("Кузнец из Мифрилового зала."));
        QCOMPARE(saved["personality_traits"].get<std::string>(), std::string("Ворчлив."));
        QVERIFY(saved["ideals"].is_null());
        QCOMPARE(saved["bonds"].get<std::string>(), std::string("Клан."));
        QVERIFY(saved["flaws"].is_null());
        QCOMPARE(entry(saved, "base", 2)["count"].get<int>(), 3);
        QCOMPARE(entry(saved, "base", 2)["equipped"].get<bool>(), false);
        QCOMPARE(entry(saved, "base", 2)["item"]["name"].get<std::string>(), std::string("Dagger"));
        QCOMPARE(entry(saved, "base", 40)["equipped"].get<bool>(), true);
        // Derived from the new state: studded leather (12 + Dex) with Dex 18 gives 16, and a skill
        // row of wisdom follows the new score.
        QCOMPARE(saved["armor"].get<int>(), 16);
        const Json insight = rowNamed(saved["skill_rows"], "Insight");
        QVERIFY2(!insight.is_null(), saved["skill_rows"].dump().c_str());
        // Wisdom 3 gives (3 - 10) / 2 = -3.5, rounded down to -4; cutting off the fraction would
        // give -3. The mastery bonus of 4 is not in it.
        QCOMPARE(insight["value"].get<std::string>(), std::string("-4"));

        // The next read holds the same character.
        JSON_COMPARE(m_server->character(m_id, m_session.token), saved);
    }

    void catalogueIdsTheCatalogueLacksAreRefused_data()
    {
        QTest::addColumn<QByteArray>("change"); // members replacing those of the unchanged payload
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Id 1 is accepted in the test above, so the message has to name 320 alone.
        QTest::addRow("spell") << QByteArray(R"({"spell_ids":[1,320]})") << "spell_ids"
                               << "Неизвестное заклинание: 320.";
        QTest::addRow("feature") << QByteArray(R"({"feature_ids":[408]})") << "feature_ids"
                                 << "Неизвестное умение: 408.";
        QTest::addRow("skill") << QByteArray(R"({"skill_ids":[19]})") << "skill_ids"
                               << "Неизвестный навык: 19.";
        QTest::addRow("item") << QByteArray(
                                     R"({"inventory":[{"source":"base","item_id":600,"count":1,"equipped":false}]})")
                              << "inventory"
                              << "Неизвестный предмет base:600.";
        // Item 2 exists, as the test above shows, so it is the count that is refused, still under
        // the field inventory.
        QTest::addRow("item count 0")
            << QByteArray(R"({"inventory":[{"source":"base","item_id":2,"count":0,"equipped":false}]})") << "inventory"
            << "Количество: Допустимо: 1…1000000.";
    }
    void catalogueIdsTheCatalogueLacksAreRefused()
    {
        QFETCH(QByteArray, change);
        QFETCH(QString, field);
        QFETCH(QString, text);
        const Json before = m_server->character(m_id, m_session.token);
        Json payload = editorPayload(before);
        payload["expected_version"] = before["version"];
        // A valid change beside the bad one: if a refused payload were applied in part, the new
        // name would appear in the final comparison.
        payload["name"] = "Не сохранится";
        const Json changes = Json::parse(change.toStdString());
        // Each member replaces the whole one in the payload, lists included, and the rest stays as
        // the character has it.
        for (const auto& [key, value] : changes.items()) {
            payload[key] = value;
        }
        const DevReply reply = save(payload);
        QCOMPARE(reply.status, 422);
        QCOMPARE(QString::fromStdString(reply.fieldError(field.toStdString())), text);
        // Compares the whole character, so the version must not have moved either.
        JSON_COMPARE(m_server->character(m_id, m_session.token), before);
    }
};

// Creates the QCoreApplication that applicationDirPath() depends on, without needing a display.
QTEST_GUILESS_MAIN(DevServerFreeformTest)
#include "devserver_freeform_test.moc"
