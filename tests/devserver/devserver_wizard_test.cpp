/*
 * Drives the wizard's HTTP routes through a DevServerFixture built inside the test that needs it,
 * so tests share no drafts or accounts. The usual path is to register a user, post a start body,
 * read what the returned draft offers in its screen data, build a payload from that data and
 * submit it for the step the draft waits for; the reply holds the next draft. Order matters,
 * because a submit for another step is refused. Helpers at the top find the catalogue file, build
 * good and deliberately broken payloads and look up roster entries. Two further tests check the
 * cost function and the command-line option without a server.
 */
#include "devserver_character_shape.h"
#include "devserver_fixture.h"
#include "devserver_wizard_payloads.h"

#include "dev_command_line.h"
#include "rules/dev_wizard_rules.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>

// The creation wizard of the local backend over HTTP: drafts started, refused and advanced step by
// step to a finished character, on the demo catalogue and on the full-size SRD catalogue of the
// shared data, with the roster and the sheet of the result.
class DevServerWizardTest : public QObject {
    Q_OBJECT

    // The project's shared data folder ("shared/data" beside the project, or above it), found from
    // the folder of this source file wherever the test runs.
    static std::optional<std::filesystem::path> sharedFile(const char* name)
    {
        // The compiler may record this source path relative to the build folder, so that folder is
        // worked out first as the parent of the one holding the executable. If the path is
        // absolute, the path operator "/" drops the left side and the build folder has no effect.
        const std::filesystem::path buildFolder =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path();
        // Normalising comes first because parent_path() only cuts the last component: with ".."
        // left in the path, the climb would strip the dots instead of going up. From
        // /a/proj/tests/devserver the loop tries that folder, then /a/proj/tests, /a/proj and /a,
        // and stops at the root, where no relative path is left.
        for (auto folder = (buildFolder / __FILE__).lexically_normal().parent_path(); folder.has_relative_path();
             folder = folder.parent_path()) {
            const auto candidate = folder / "shared" / "data" / name;
            if (std::filesystem::is_regular_file(candidate)) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    // A server on the named catalogue ("demo" or "srd"); skips the test when the SRD file is absent.
    static std::unique_ptr<DevServerFixture> serverWith(const QString& catalogue)
    {
        std::optional<std::filesystem::path> file;
        if (catalogue == "srd") {
            // A missing file is reported as a null pointer, because QSKIP works by leaving the
            // function it stands in and so has to be used in the test itself. Callers must check
            // the pointer before using the server.
            file = sharedFile("srd-5.1-definitions.json");
            if (!file) {
                return nullptr;
            }
        }
        // For the demo catalogue the optional is still empty here, which leaves the server without
        // a catalogue file option. The lambda holds its own copy of the path.
        return std::make_unique<DevServerFixture>([file](DevServerOptions& options) { options.catalogueFile = file; });
    }

    static std::vector<std::int64_t> ids(const Json& objects) { return wizardpayloads::ids(objects); }
    static Json validPayload(const std::string& step, const Json& data) { return wizardpayloads::valid(step, data); }

    // A payload of the step that breaks one rule of what was offered, and the field it names.
    static std::pair<Json, std::string> refusedPayload(const std::string& step, const Json& data)
    {
        // Starting from a payload the step would accept and spoiling one value ties the refusal to
        // that value. The returned name must be the exact key the server reports the error under,
        // since the caller looks the message up by it.
        Json payload = validPayload(step, data);
        if (step == "features") {
            payload["required_features"].push_back(99999);
            return {payload, "required_features"};
        }
        // The offer must ask for at least one class skill: the index of the last element is size()
        // - 1, which does not exist for an empty list.
        if (step == "skills") {
            // One class skill short of the count.
            payload["class_skills"].erase(payload["class_skills"].size() - 1);
            return {payload, "class_skills"};
        }
        if (step == "abilities") {
            for (auto& [key, score] : payload["abilities"].items()) {
                score = 15; // 6 x 9 points: far over the budget of 27
            }
            return {payload, "abilities"};
        }
        // Removing one entry leaves the list under "0" one short. The error key is a dotted path
        // into the payload, here the list "0" inside selected_spells, and money.gp below follows
        // the same pattern.
        if (step == "spells") {
            payload["selected_spells"]["0"].erase(0);
            return {payload, "selected_spells.0"};
        }
        // The amount is set from the offered data and not from the payload, so it is exactly one
        // more than what was offered: an offer of 10 gp is answered with 11.
        if (step == "inventory") {
            payload["money"]["gp"] = data["money"]["gp"].get<int>() + 1;
            return {payload, "money.gp"};
        }
        if (step == "characteristics") {
            payload["armor"] = payload["armor"].get<int>() + 5;
            return {payload, "armor"};
        }
        if (step == "languages") {
            // A language everybody knows already is not one to choose.
            payload["selected_languages"] = Json::array({99999});
            return {payload, "selected_languages"};
        }
        // Reached by any step not named above; in the walk through the wizard that is
        // "background".
        payload["alignment_id"] = 99999;
        return {payload, "alignment_id"};
    }

    // The name carries two blanks in front and one behind on purpose: the full walk expects the
    // draft to show it trimmed. The avatar is sent as the number 3 and is expected back as the
    // string "3".
    static Json startBody(int raceId, int classId, int avatar = 3)
    {
        return Json{
            {"name", "  Ариэн Тёмная Вода "}, {"race_id", raceId}, {"class_id", classId}, {"avatar_index", avatar}};
    }

    // Goes through the whole roster the server returns for this token. An id that is not listed
    // gives a null Json, and reading a status string out of that throws, so a character lost from
    // the roster cannot pass for a match.
    static Json rosterEntry(const DevServerFixture& server, const std::string& token, std::int64_t id)
    {
        const auto reply = server.get("/api/characters", token);
        for (const auto& character : reply.body["characters"]) {
            if (character["id"] == id) {
                return character;
            }
        }
        return Json();
    }

private Q_SLOTS:
    void wholeDraftReachesACompletedCharacter_data()
    {
        // QFETCH finds these columns by name and type, so a change here has to be repeated in the
        // test function below.
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("raceId");
        QTest::addColumn<int>("classId");
        QTest::addColumn<QStringList>("steps");
        // These are the step ids in the order the server must list them. The last one,
        // "completed", is an end state and is not submitted, so a caster makes eight submissions
        // and a non-caster seven.
        const QStringList caster{"features",        "skills",    "abilities",  "spells",   "inventory",
                                 "characteristics", "languages", "background", "completed"};
        QStringList nonCaster = caster;
        nonCaster.removeAll("spells");
        // Race and class ids belong to their catalogue and do not carry over: the dwarf fighter is
        // race 3 and class 1 in the demo data, but race 1 and class 5 in the SRD data.
        QTest::addRow("demo dwarf fighter, a feature choice and armour") << "demo" << 3 << 1 << nonCaster;
        QTest::addRow("demo elf wizard, spells") << "demo" << 2 << 2 << caster;
        QTest::addRow("demo half-elf rogue, race skills") << "demo" << 7 << 4 << nonCaster;
        QTest::addRow("demo human ranger, half caster without spells yet") << "demo" << 1 << 5 << nonCaster;
        QTest::addRow("srd human wizard") << "srd" << 4 << 12 << caster;
        QTest::addRow("srd dwarf fighter") << "srd" << 1 << 5 << nonCaster;
        QTest::addRow("srd half-orc paladin, half caster") << "srd" << 8 << 7 << nonCaster;
        QTest::addRow("srd tiefling warlock, pact magic is not derived") << "srd" << 9 << 11 << nonCaster;
    }
    // Takes one draft through its steps, sending a spoiled payload and then a good one for each,
    // and finally compares the sheet with what was sent. The good payloads are kept along the way
    // because the later checks derive their expected values from them.
    void wholeDraftReachesACompletedCharacter()
    {
        QFETCH(QString, catalogue);
        QFETCH(int, raceId);
        QFETCH(int, classId);
        QFETCH(QStringList, steps);
        const auto server = serverWith(catalogue);
        if (!server) {
            QSKIP("shared/data/srd-5.1-definitions.json is not beside the project");
        }
        const auto session = server->registerUser("wizard@example.com");

        auto reply = server->post("/api/character-wizard/start", startBody(raceId, classId), session.token);
        QCOMPARE(reply.status, 201);
        Json draft = reply.body["draft"];
        const auto id = draft["character"]["id"].get<std::int64_t>();
        QCOMPARE(draft["character"]["name"].get<std::string>(), std::string("Ариэн Тёмная Вода"));
        QCOMPARE(draft["character"]["avatar"].get<std::string>(), std::string("3"));
        QCOMPARE(draft["character"]["race"]["id"].get<int>(), raceId);
        QCOMPARE(draft["character"]["classes"][0]["id"].get<int>(), classId);
        QStringList served;
        for (const auto& step : draft["steps"]) {
            served << QString::fromStdString(step["id"].get<std::string>());
        }
        QCOMPARE(served, steps);

        // Filled during the abilities step, the only time the offered scores and bonuses are at
        // hand, and compared with the sheet after the last step.
        Json expectedAbilities;
        std::vector<Json> chosen;
        // The bound stops one short of the list so that "completed" is not submitted.
        for (int index = 0; index + 1 < steps.size(); ++index) {
            const std::string step = steps[index].toStdString();
            QCOMPARE(draft["current_step"].get<std::string>(), step);
            QCOMPARE(draft["character"]["status"].get<std::string>(), step);
            QCOMPARE(draft["screen"]["type"].get<std::string>(), step);
            // Checks the whole progress bar at each step. With index 2, entries 0 and 1 must be
            // completed, entry 2 active and the rest pending, including the closing "completed"
            // entry.
            for (int other = 0; other < steps.size(); ++other) {
                const char* state = other < index ? "completed" : other == index ? "active" : "pending";
                QCOMPARE(draft["steps"][other]["state"].get<std::string>(), std::string(state));
            }
            // The roster lists the draft as unfinished, at its step.
            const Json listed = rosterEntry(*server, session.token, id);
            QCOMPARE(listed["status"].get<std::string>(), step);
            QCOMPARE(QString::fromStdString(shape::listItem(listed)), QString());

            // This is a reference into draft, not a copy. It is valid until draft is replaced at
            // the end of the round, so everything derived from the offer has to be computed before
            // that assignment.
            const Json& data = draft["screen"]["data"];
            // Read before the refused submit, so that the comparison after it would show a write
            // to the character even if the draft itself looked the same.
            const auto version = server->character(id, session.token)["version"];
            const auto [refused, field] = refusedPayload(step, data);
            reply = server->post("/api/character-wizard/" + std::to_string(id) + "/submit",
                                 Json{{"step", step}, {"payload", refused}}, session.token);
            // The step and the whole reply go into the failure text, because the same line runs
            // for each step and a bare status would not tell which one failed.
            QVERIFY2(reply.status == 422, (step + ": " + reply.body.dump()).c_str());
            QVERIFY2(!reply.fieldError(field).empty(), (step + ": " + reply.body.dump()).c_str());
            QVERIFY(!reply.message().empty());
            // A refused step moves nothing.
            const auto current = server->get("/api/character-wizard/current", session.token);
            // The draft fetched afresh must equal, in full, the one returned by the last
            // successful call. This also holds the "current" route to the same shape as the start
            // and submit replies.
            JSON_COMPARE(current.body["draft"], draft);
            JSON_COMPARE(server->character(id, session.token)["version"], version);

            const Json payload = validPayload(step, data);
            // One payload is added per step and in step order, so chosen[i] belongs to steps[i].
            // The sheet checks below index by that rule.
            chosen.push_back(payload);
            if (step == "abilities") {
                expectedAbilities = Json::object();
                // The expected score is the recommended one plus the race's bonus: 15 with a bonus
                // of 2 gives 17, and an ability without a bonus entry gets 0 added. This relies on
                // the valid payload submitting the recommended scores. The contains() check is
                // needed because data is const, and a const Json must not be indexed with a key it
                // lacks.
                for (const auto& [key, score] : data["recommended"].items()) {
                    const Json& bonus = data["bonuses"].contains(key) ? data["bonuses"][key] : Json(0);
                    expectedAbilities[key] = score.get<int>() + bonus.get<int>();
                }
            }
            reply = server->post("/api/character-wizard/" + std::to_string(id) + "/submit",
                                 Json{{"step", step}, {"payload", payload}}, session.token);
            QVERIFY2(reply.status == 200, (step + ": " + reply.body.dump()).c_str());
            draft = reply.body["draft"];
        }

        QCOMPARE(draft["current_step"].get<std::string>(), std::string("completed"));
        QCOMPARE(draft["screen"]["type"].get<std::string>(), std::string("completed"));
        QCOMPARE(draft["character"]["status"].get<std::string>(), std::string("completed"));
        // The closing "completed" entry is included: it goes from pending straight to completed
        // and is not expected to be active at any point.
        for (const auto& step : draft["steps"]) {
            QCOMPARE(step["state"].get<std::string>(), std::string("completed"));
        }
        QCOMPARE(rosterEntry(*server, session.token, id)["status"].get<std::string>(), std::string("completed"));
        // This user started a single draft, so once it is finished there is nothing left to resume
        // and the route answers with an explicit null, not with an error.
        JSON_COMPARE(server->get("/api/character-wizard/current", session.token).body, Json({{"draft", nullptr}}));

        // The sheet of the finished character carries every choice and the values derived from them.
        const Json sheet = server->character(id, session.token);
        // The shape check returns a description of what is wrong, so an empty string means the
        // sheet has the expected form. Comparing it with QCOMPARE puts that description into the
        // failure output.
        QCOMPARE(QString::fromStdString(shape::detail(sheet)), QString());
        QVERIFY(sheet["is_completed"].get<bool>());
        QCOMPARE(sheet["total_level"].get<int>(), 1);
        JSON_COMPARE(sheet["abilities"], expectedAbilities);
        // Sets are used because the order of features on the sheet is not part of this check. The
        // expected set joins the required and the chosen features of the first payload.
        std::set<std::int64_t> features;
        for (const auto& feature : sheet["features"]) {
            features.insert(feature["id"].get<std::int64_t>());
        }
        const Json& featureChoice = chosen[0];
        std::set<std::int64_t> expectedFeatures;
        for (const auto& list : {featureChoice["required_features"], featureChoice["selectable_features"]}) {
            for (const auto& id : list) {
                expectedFeatures.insert(id.get<std::int64_t>());
            }
        }
        QVERIFY(features == expectedFeatures);
        // Position 1 is fixed for both kinds of character, since "skills" comes before the
        // optional "spells" step. Only the number of skills is compared, not which ones they are.
        QCOMPARE(sheet["skills"].size(), chosen[1]["class_skills"].size() + chosen[1]["race_skills"].size());
        // The position is looked up because the spells step shifts it: "characteristics" is index
        // 5 for a caster and 4 for the others.
        const Json& characteristics = chosen[steps.indexOf("characteristics")];
        for (const char* key : {"hit_points", "initiative", "passive_perception", "save_throw_difficulty", "speed"}) {
            JSON_COMPARE(sheet[key], characteristics[key]);
        }
        JSON_COMPARE(sheet["armor"], characteristics["armor"]);
        JSON_COMPARE(sheet["current_hp"], sheet["hit_points"]);
        QVERIFY(sheet["hit_points"].get<int>() >= 1);
        QCOMPARE(sheet["mastery_bonus"].get<int>(), 2);
        QVERIFY(!sheet["saving_throws"].empty());
        QVERIFY(!sheet["inventory_groups"].empty());
        QCOMPARE(sheet["background"].get<std::string>(), std::string("Вырос у северной границы."));
        QVERIFY(sheet["ideals"].is_null());
        // Index 3 holds the spells payload only when that step exists; without it, the inventory
        // payload stands there. The fixed count of two slots fits because both caster rows are
        // level 1 wizards.
        if (steps.contains("spells")) {
            QCOMPARE(sheet["spells"].size(),
                     chosen[3]["selected_spells"]["0"].size() + chosen[3]["selected_spells"]["1"].size());
            QCOMPARE(sheet["spell_slots"]["1"].get<int>(), 2);
        } else {
            QVERIFY(sheet["spells"].empty());
        }

        // A finished character takes no more steps.
        reply = server->post("/api/character-wizard/" + std::to_string(id) + "/submit",
                             Json{{"step", "background"}, {"payload", chosen.back()}}, session.token);
        QCOMPARE(reply.status, 409);
        QVERIFY(!reply.message().empty());
    }

    void bootstrapOffersTheCatalogue_data()
    {
        // The first race pins the order of the list as well as its content, since the test reads
        // element 0.
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("races");
        QTest::addColumn<int>("classes");
        QTest::addColumn<QString>("firstRace");
        QTest::addRow("demo") << "demo" << 8 << 9 << "Человек";
        QTest::addRow("srd") << "srd" << 9 << 12 << "Dwarf";
    }
    void bootstrapOffersTheCatalogue()
    {
        QFETCH(QString, catalogue);
        QFETCH(int, races);
        QFETCH(int, classes);
        QFETCH(QString, firstRace);
        const auto server = serverWith(catalogue);
        if (!server) {
            QSKIP("shared/data/srd-5.1-definitions.json is not beside the project");
        }
        const auto session = server->registerUser("bootstrap@example.com");
        const auto reply = server->get("/api/character-wizard/bootstrap", session.token);
        QCOMPARE(reply.status, 200);
        const Json& start = reply.body["start"];
        QCOMPARE(static_cast<int>(start["races"].size()), races);
        QCOMPARE(static_cast<int>(start["classes"].size()), classes);
        QCOMPARE(QString::fromStdString(start["races"][0]["name"].get<std::string>()), firstRace);
        QCOMPARE(static_cast<int>(start["avatars"].size()), DevWizardRules::avatarCount);
        // Checks JSON types, not values, so that a number sent as text or a flag sent as 0 or 1
        // fails here.
        for (const auto& race : start["races"]) {
            QVERIFY(race["dark_vision"].is_boolean());
            QVERIFY(race["speed"].is_number_integer());
            for (const auto& [key, bonus] : race["ability_bonuses"].items()) {
                QVERIFY2(bonus.is_number_integer(), key.c_str());
            }
        }
        for (const auto& characterClass : start["classes"]) {
            QVERIFY(characterClass["base_hit_dice"].get<int>() >= 6);
            QVERIFY(characterClass["base_ability"].is_string());
            QVERIFY(!characterClass["saving_throws"].empty());
        }
        // The catalogue served beside it is the same one.
        const auto rulesets = server->get("/api/rulesets", session.token);
        QCOMPARE(QString::fromStdString(rulesets.body["rulesets"][0]["slug"].get<std::string>()),
                 catalogue == "srd" ? QString("srd-5-1") : QString("emberhall-demo"));
    }

    void startRefusesUnusableChoices_data()
    {
        // The value column is JSON text that the test parses, which lets a row choose the type as
        // well as the value: 7 is sent as a number where a name belongs, and "1" in quotes as a
        // string where an id belongs.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addRow("blank name") << "name"
                                    << "\"   \""
                                    << "Введите имя персонажа.";
        QTest::addRow("name that is a number") << "name"
                                               << "7"
                                               << "Введите имя персонажа.";
        QTest::addRow("unknown race") << "race_id"
                                      << "99"
                                      << "Выберите расу из списка.";
        QTest::addRow("class as text") << "class_id"
                                       << "\"1\""
                                       << "Выберите класс из списка.";
        QTest::addRow("avatar past the last") << "avatar_index"
                                              << "24"
                                              << "Выберите аватар из списка.";
        QTest::addRow("negative avatar") << "avatar_index"
                                         << "-1"
                                         << "Выберите аватар из списка.";
    }
    void startRefusesUnusableChoices()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        DevServerFixture server;
        const auto session = server.registerUser("start@example.com");
        // The body is acceptable until one field is overwritten. With a single error, the general
        // message must be the same text as the message of that field.
        Json body = startBody(1, 1);
        body[field.toStdString()] = Json::parse(value.toStdString());
        const auto reply = server.post("/api/character-wizard/start", body, session.token);
        QCOMPARE(reply.status, 422);
        QCOMPARE(QString::fromStdString(reply.fieldError(field.toStdString())), message);
        QCOMPARE(QString::fromStdString(reply.message()), message);
        // A refused start must leave nothing behind, so the roster of the new user is still empty.
        JSON_COMPARE(server.get("/api/characters", session.token).body, Json({{"characters", Json::array()}}));
    }

    void draftsBelongToTheirUser()
    {
        DevServerFixture server;
        const auto owner = server.registerUser("owner@example.com");
        const auto other = server.registerUser("other@example.com");
        // One user may hold several unfinished drafts at once; starting the second must not
        // replace the first, which the roster check at the end confirms.
        const auto first = server.post("/api/character-wizard/start", startBody(1, 1), owner.token).body["draft"];
        const auto second = server.post("/api/character-wizard/start", startBody(2, 2), owner.token).body["draft"];
        const auto secondId = second["character"]["id"].get<std::int64_t>();
        const std::string submitPath = "/api/character-wizard/" + std::to_string(secondId) + "/submit";
        const Json payload = validPayload("features", second["screen"]["data"]);

        // The newest unfinished draft is the current one; another user has none.
        JSON_COMPARE(server.get("/api/character-wizard/current", owner.token).body["draft"], second);
        JSON_COMPARE(server.get("/api/character-wizard/current", other.token).body, Json({{"draft", nullptr}}));

        // Another user's draft gets the same 404 as an id that does not exist, so the answer does
        // not reveal that the draft is there.
        auto reply = server.post(submitPath, Json{{"step", "features"}, {"payload", payload}}, other.token);
        QCOMPARE(reply.status, 404);
        QCOMPARE(QString::fromStdString(reply.message()), QString("Черновик не найден."));
        reply = server.post("/api/character-wizard/99999/submit", Json{{"step", "features"}, {"payload", payload}},
                            owner.token);
        QCOMPARE(reply.status, 404);
        QCOMPARE(server.get("/api/characters/" + std::to_string(secondId), other.token).status, 404);

        // Only the step the draft waits for is taken, with an object as its payload.
        reply = server.post(submitPath, Json{{"step", "skills"}, {"payload", payload}}, owner.token);
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError("step").empty());
        reply = server.post(submitPath, Json{{"payload", payload}}, owner.token);
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError("step").empty());
        reply = server.post(submitPath, Json{{"step", "features"}, {"payload", Json::array()}}, owner.token);
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError("payload").empty());
        // The accepted submit has to come after the refusals, because it moves the draft on to
        // "skills". It also shows that they left the draft usable, and the roster check below
        // counts on the new step.
        QCOMPARE(server.post(submitPath, Json{{"step", "features"}, {"payload", payload}}, owner.token).status, 200);

        // Without a token nothing of the wizard answers.
        QCOMPARE(server.get("/api/character-wizard/bootstrap").status, 401);
        QCOMPARE(server.post("/api/character-wizard/start", startBody(1, 1)).status, 401);

        // Both drafts are in the roster, unfinished.
        const auto roster = server.get("/api/characters", owner.token).body["characters"];
        QCOMPARE(roster.size(), std::size_t(2));
        JSON_COMPARE(roster[0]["id"], first["character"]["id"]);
        QCOMPARE(roster[0]["status"].get<std::string>(), std::string("features"));
        QCOMPARE(roster[1]["status"].get<std::string>(), std::string("skills"));
    }

    // A draft keeps its step across a restart of the server: it lives in the database only.
    void draftIsResumedAfterARestart()
    {
        // The token issued before the restart is used again after it, so the login has to survive
        // along with the draft.
        DevServerFixture server;
        const auto session = server.registerUser("resume@example.com");
        const auto draft = server.post("/api/character-wizard/start", startBody(3, 1), session.token).body["draft"];
        const auto id = draft["character"]["id"].get<std::int64_t>();
        const Json payload = validPayload("features", draft["screen"]["data"]);
        QCOMPARE(server
                     .post("/api/character-wizard/" + std::to_string(id) + "/submit",
                           Json{{"step", "features"}, {"payload", payload}}, session.token)
                     .status,
                 200);
        server.restart();
        const auto current = server.get("/api/character-wizard/current", session.token).body["draft"];
        QCOMPARE(current["character"]["id"].get<std::int64_t>(), id);
        QCOMPARE(current["current_step"].get<std::string>(), std::string("skills"));
        // The dwarf fighter's features: its own, its race's, and the chosen fighting style.
        const auto sheet = server.character(id, session.token);
        std::vector<std::int64_t> features;
        for (const auto& feature : sheet["features"]) {
            features.push_back(feature["id"].get<std::int64_t>());
        }
        // Compared as a vector, so order and repeats count too, unlike the set comparison in the
        // full walk.
        QCOMPARE(features, (std::vector<std::int64_t>{1, 8, 12, 18}));
    }

    // The point-buy budget is the form's: 27 points, scores below 8 giving points back.
    void pointBuyFollowsTheFormsCosts_data()
    {
        QTest::addColumn<QString>("scores");
        QTest::addColumn<int>("status");
        // The spread costs 9 + 7 + 5 + 4 + 2 + 0 = 27, exactly the budget. Raising the 14 to 15
        // costs two more, which gives the 29 points of the refused row below.
        QTest::addRow("the standard spread, 27 points") << "[15, 14, 13, 12, 10, 8]" << 200;
        QTest::addRow("under budget") << "[8, 8, 8, 8, 8, 8]" << 200;
        QTest::addRow("two points over") << "[15, 15, 13, 12, 10, 8]" << 422;
        QTest::addRow("a low score pays for a high one") << "[17, 15, 13, 8, 7, 6]" << 200;
        QTest::addRow("above 20") << "[21, 8, 8, 8, 8, 8]" << 422;
        // Low scores give points back, so this row is well within the budget and only the lower
        // limit can refuse it.
        QTest::addRow("below 3") << "[2, 8, 8, 8, 8, 8]" << 422;
        QTest::addRow("a score missing") << "[15, 14, 13, 12, 10]" << 422;
    }
    void pointBuyFollowsTheFormsCosts()
    {
        QFETCH(QString, scores);
        QFETCH(int, status);
        DevServerFixture server;
        const auto session = server.registerUser("points@example.com");
        Json draft = server.post("/api/character-wizard/start", startBody(1, 1), session.token).body["draft"];
        const std::string path = "/api/character-wizard/" + draft["character"]["id"].dump() + "/submit";
        // The draft accepts abilities only after these two steps. Each payload is built from the
        // screen of the draft before it, so draft must be replaced in every round.
        for (const char* step : {"features", "skills"}) {
            draft = server
                        .post(path, Json{{"step", step}, {"payload", validPayload(step, draft["screen"]["data"])}},
                              session.token)
                        .body["draft"];
        }
        const Json values = Json::parse(scores.toStdString());
        Json abilities = Json::object();
        const char* keys[] = {"STR", "DEX", "CON", "INT", "WIS", "CHA"};
        // The loop runs over the values, not the keys, so the row with five scores leaves CHA out
        // of the object and tests a missing ability. A row must not hold more than six values.
        for (std::size_t index = 0; index < values.size(); ++index) {
            abilities[keys[index]] = values[index];
        }
        const auto reply =
            server.post(path, Json{{"step", "abilities"}, {"payload", {{"abilities", abilities}}}}, session.token);
        QVERIFY2(reply.status == status, reply.body.dump().c_str());
        if (status == 200) {
            // A human adds one to every score.
            const Json sheetScores =
                server.character(draft["character"]["id"].get<std::int64_t>(), session.token)["abilities"];
            // Race 1 of the demo catalogue is the human, so a submitted 15 must read 16 on the
            // sheet. The character is still a draft here, which means the sheet shows the bonus
            // before the wizard is finished.
            for (std::size_t index = 0; index < values.size(); ++index) {
                QCOMPARE(sheetScores[keys[index]].get<int>(), values[index].get<int>() + 1);
            }
        }
    }

    // Calls the cost function directly to pin where the price changes: 13 to 14 and 14 to 15 cost
    // two points each, 19 to 20 costs six, and a 7 returns one point.
    void costsOfSingleScores()
    {
        QCOMPARE(DevWizardRules::abilityCost(8), 0);
        QCOMPARE(DevWizardRules::abilityCost(7), -1);
        QCOMPARE(DevWizardRules::abilityCost(13), 5);
        QCOMPARE(DevWizardRules::abilityCost(14), 7);
        QCOMPARE(DevWizardRules::abilityCost(15), 9);
        QCOMPARE(DevWizardRules::abilityCost(19), 24);
        QCOMPARE(DevWizardRules::abilityCost(20), 30);
    }

    // A catalogue without the races and classes of the demo accounts' sample characters still
    // starts a server that seeds them, and its wizard offers that catalogue.
    void smallCatalogueStartsBesideTheDemoAccounts()
    {
        // Declared before the server so that it is destroyed after it: the folder with the
        // catalogue is removed only once the server is gone.
        QTemporaryDir folder;
        const auto file = std::filesystem::path(folder.path().toStdString()) / "mini.json";
        const Json catalogue{
            {"schema_version", 1},
            {"ruleset", {{"id", 7}, {"slug", "mini"}, {"name", "Мини"}, {"version", "1"}}},
            {"definitions",
             {{"attributes", Json::array({{{"key", "STR"}, {"name", "Сила"}}, {{"key", "DEX"}, {"name", "Ловкость"}}})},
              {"races", Json::array({{{"id", 40}, {"name", "Кобольд"}, {"speed", 30}}})},
              {"classes", Json::array({{{"id", 50},
                                        {"name", "Страж"},
                                        {"base_hit_dice", 10},
                                        {"base_ability", "STR"},
                                        {"saving_throws", {"STR"}}}})}}}};
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the server below opens the file.
        std::ofstream(file) << catalogue.dump();
        DevServerFixture server([&file](DevServerOptions& options) {
            options.catalogueFile = file;
            options.demoAccounts = DevServerOptions::defaultDemoAccounts();
        });
        const auto login =
            server.post("/api/auth/login",
                        Json{{"email", "demo@emberhall.local"}, {"password", "demo12345"}, {"device_name", "test"}});
        QCOMPARE(login.status, 200);
        const std::string token = login.body["token"].get<std::string>();
        QVERIFY(!server.get("/api/characters", token).body["characters"].empty());
        const auto start = server.get("/api/character-wizard/bootstrap", token).body["start"];
        QCOMPARE(start["races"].size(), std::size_t(1));
        QCOMPARE(start["classes"][0]["name"].get<std::string>(), std::string("Страж"));
        // Ids 40 and 50 exist only in this small catalogue, so a start that succeeds shows the
        // wizard is using it. The eight steps expected are the caster's nine without "spells";
        // steps with nothing to offer, such as languages, are still listed.
        const auto draft = server.post("/api/character-wizard/start", startBody(40, 50), token);
        QCOMPARE(draft.status, 201);
        // Two abilities, both in the spread; no spells, no languages, no alignments to offer.
        JSON_COMPARE(draft.body["draft"]["steps"].size(), 8);
    }

    void catalogueOptionNeedsAReadableFile()
    {
        // This half needs no shared data and comes before the skip, so it runs on every machine.
        // The two halves also cover both spellings of the option, with the path as a separate
        // argument and after an equals sign.
        auto parsed = DevCommandLine::parse({"--catalogue", "/nonexistent/catalogue.json"});
        QCOMPARE(QString::fromStdString(parsed.error),
                 QString("catalogue file not found: /nonexistent/catalogue.json"));
        const auto file = sharedFile("srd-5.1-definitions.json");
        if (!file) {
            QSKIP("shared/data/srd-5.1-definitions.json is not beside the project");
        }
        parsed = DevCommandLine::parse({"--catalogue=" + file->string()});
        QVERIFY2(parsed.error.empty(), parsed.error.c_str());
        QCOMPARE(QString::fromStdString(parsed.options.catalogueFile.value_or("").string()),
                 QString::fromStdString(std::filesystem::absolute(*file).string()));
    }
};

// This main creates a QCoreApplication, which applicationDirPath() needs, without requiring a
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(DevServerWizardTest)
#include "devserver_wizard_test.moc"
