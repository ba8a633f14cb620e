/*
 * Drives a character's level-up through the development server's endpoints and checks both the
 * replies and the stored sheet. Each test starts its own fixture and calls setup, which creates a
 * user owning one sample character; the resulting Setup reads the level-up state, submits answers
 * and fetches the sheet. An answer has to name the current step and carry the character's current
 * version, and an accepted one raises the version and returns the next screen. The answer to the
 * last step writes the level into the sheet and starts the next pending level-up, if one is left.
 * Where no endpoint can produce a starting state, the stored row is changed directly under the
 * database lock.
 */
#include "devserver_fixture.h"

#include "store/dev_character_store.h"
#include "store/dev_database.h"

#include <QTest>

#include <map>

// The level-up endpoints: the steps the server decides for a character, each step's screen, the
// finished level applied to the sheet, refused answers, the version conflict and ownership.
class DevServerLevelUpTest : public QObject {
    Q_OBJECT

    // Sample characters (see the demo seeder): Торин, fighter 3 with no pending level-up;
    // Элара, wizard 4 with one; Вейра, paladin 2 with two; Грокк, barbarian 3 with one.
    static constexpr int thorin = 0;
    static constexpr int elara = 1;
    static constexpr int veira = 4;
    static constexpr int grokk = 6;

    // One user with one character, and the requests made in their name. The fixture is held by
    // plain pointer, so a Setup must not outlive the DevServerFixture it was made from.
    struct Setup {
        DevServerFixture* fixture = nullptr;
        DevSession session;
        std::int64_t id = 0;

        [[nodiscard]] std::string path() const { return "/api/characters/" + std::to_string(id) + "/level-up"; }
        // Reads the level-up state with the owner's token. A refused read gives a null Json
        // instead of failing the test, so the caller notices it only when a field looked up in the
        // result is not there.
        [[nodiscard]] Json state() const
        {
            const auto reply = fixture->get(path(), session.token);
            if (reply.status != 200) {
                return Json();
            }
            return reply.body["level_up"];
        }
        // Sends one answer with a version of the caller's choosing and hands back the raw reply.
        // Tests of refusals and stale versions use it directly; answer() builds on it for steps
        // that must succeed.
        [[nodiscard]] DevReply submit(const std::string& step, const Json& payload, std::int64_t version) const
        {
            return fixture->post(path() + "/submit",
                                 Json{{"expected_version", version}, {"step", step}, {"payload", payload}},
                                 session.token);
        }
        // Submits at the current version and returns the new state; fails the test on a refusal.
        Json answer(const std::string& step, const Json& payload) const
        {
            // Reading the version anew before each answer lets a test chain steps without
            // counting. After three accepted answers from version 1, for example, the fourth is
            // sent with 4.
            const auto version = state()["character"]["version"].get<std::int64_t>();
            const auto reply = submit(step, payload, version);
            if (reply.status != 200) {
                // qFail records the failure but does not leave the function. QVERIFY would not
                // compile here, because its bare return does not fit a function that returns Json,
                // so the null result is returned by hand.
                QTest::qFail(("refused " + step + ": " + reply.body.dump()).c_str(), __FILE__, __LINE__);
                return Json();
            }
            return reply.body["level_up"];
        }
        // The character as stored, as opposed to the level-up state. The two differ while a
        // level-up is under way, because the choices reach the sheet only with the last step.
        [[nodiscard]] Json sheet() const { return fixture->character(id, session.token); }
    };

    // Creates the account together with its character; userWithCharacter writes the new
    // character's id into result.id. The sample argument is one of the constants above, a position
    // among the samples, and not a character or class id.
    static Setup setup(DevServerFixture& fixture, int sample, const std::string& email = "hero@example.com")
    {
        Setup result;
        result.fixture = &fixture;
        result.session = fixture.userWithCharacter(email, sample, result.id);
        return result;
    }

    // Flattens the step list into strings such as choose_class:active, so that one comparison
    // checks which steps exist, their order and how far each has got.
    static std::vector<std::string> stepIds(const Json& state)
    {
        std::vector<std::string> ids;
        for (const auto& step : state["steps"]) {
            ids.push_back(step["id"].get<std::string>() + ":" + step["state"].get<std::string>());
        }
        return ids;
    }

    // Keeps the order of the list, so a comparison with a fixed vector checks the order too. Tests
    // that care only about membership pass the result to has().
    static std::vector<int> idsOf(const Json& list)
    {
        std::vector<int> ids;
        for (const auto& element : list) {
            ids.push_back(element["id"].get<int>());
        }
        return ids;
    }

    static bool has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

    // Changes a stored character behind the server's back (a set-up no endpoint offers).
    static void setAbility(DevServerFixture& fixture, std::int64_t id, std::int64_t userId, const char* key, int value)
    {
        // The row is read and written back under one hold of the lock, so no other holder can
        // change it in between.
        auto lock = fixture.server().database().lock();
        DevCharacterStore store(fixture.server().database());
        // findOwned takes the user first and the character second, the reverse of this helper's
        // own id and userId. Both are 64-bit integers, so swapping them compiles and then looks
        // for a different row.
        auto row = store.findOwned(userId, id);
        // QVERIFY returns from this helper only. The failure is recorded, but the test that called
        // it carries on.
        QVERIFY(row.has_value());
        Json state = row->state;
        state["abilities"][key] = value;
        store.saveNextVersion(*row, state);
    }

    // Filters the owner's notifications by type and by character id. It returns an array rather
    // than a flag, so a test can tell one notification from two and look at its read mark.
    static Json levelUpNews(const DevServerFixture& fixture, const Setup& hero)
    {
        Json found = Json::array();
        const auto reply = fixture.get("/api/notifications", hero.session.token);
        for (const auto& item : reply.body["notifications"]) {
            if (item["type"] == "level_up_available" && item["data"]["character_id"] == hero.id) {
                found.push_back(item);
            }
        }
        return found;
    }

private Q_SLOTS:
    // Вейра takes both her level-ups as a paladin: the first brings a feature choice, a spell and a
    // language, the second an ability increase and a spell; the sheet follows each.
    void paladinThroughEveryStepType()
    {
        DevServerFixture fixture;
        const auto hero = setup(fixture, veira);
        const Json before = hero.sheet();
        QCOMPARE(before["total_level"].get<int>(), 2);
        QCOMPARE(before["hit_points"].get<int>(), 20);
        // A single notification covers both pending level-ups. That is why it has to stay unread
        // after the first and becomes read only after the second.
        QCOMPARE(levelUpNews(fixture, hero).size(), std::size_t(1));
        QVERIFY(levelUpNews(fixture, hero)[0]["read_at"].is_null());

        Json state = hero.state();
        QCOMPARE(state["active"].get<bool>(), true);
        QCOMPARE(state["character"]["name"].get<std::string>(), std::string("Вейра Драконья Кровь"));
        // Version 1 is the base for the counts below: the four answers of the first level-up bring
        // it to 5, the three of the second to 8.
        QCOMPARE(state["character"]["version"].get<int>(), 1);
        QCOMPARE(state["character"]["pending_level_ups"].get<int>(), 2);
        QCOMPARE(state["character"]["abilities"]["CHA"].get<int>(), 15);
        QCOMPARE(state["current_step"].get<std::string>(), std::string("choose_class"));
        // Languages come at total level 3 whatever the class; the rest waits for the class.
        QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:active", "languages:pending"}));
        // This reference points into state, so it must not be used once state has been assigned
        // the next answer.
        const Json& classes = state["screen"]["classes"];
        QCOMPARE(state["screen"]["type"].get<std::string>(), std::string("choose_class"));
        QCOMPARE(classes.size(), std::size_t(9));
        // The class she already has heads the list. The parentheses around the expected value keep
        // the preprocessor from splitting it at the commas inside the braces.
        JSON_COMPARE(classes[0], (Json{{"id", 7},
                                       {"name", "Паладин"},
                                       {"description", "Святой воин, связанный клятвой."},
                                       {"current", true},
                                       {"current_level", 2}}));
        // Index 0 was compared in full above. The other eight are classes she does not have, so
        // they are not current and stand at level 0.
        for (std::size_t index = 1; index < classes.size(); ++index) {
            QCOMPARE(classes[index]["current"].get<bool>(), false);
            QCOMPARE(classes[index]["current_level"].get<int>(), 0);
        }

        // The class choice settles the rest of the plan: features and spells are put in ahead of
        // languages, which was listed before the choice was made.
        state = hero.answer("choose_class", {{"class_id", 7}});
        QCOMPARE(state["character"]["version"].get<int>(), 2);
        QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:completed", "features:active",
                                                           "spells:pending", "languages:pending"}));
        // Paladin 3: she has the paladin's own features, so the level offers one choice group.
        QCOMPARE(state["screen"]["required"].size(), std::size_t(0));
        QCOMPARE(state["screen"]["choice_groups"].size(), std::size_t(1));
        QCOMPARE(idsOf(state["screen"]["choice_groups"][0]["options"]), (std::vector<int>{1, 2, 3, 4}));

        // Feature 2 fills the one choice group. The ids travel as an array even when there is a
        // single pick.
        state = hero.answer("features", {{"selected_feature_ids", {2}}});
        QCOMPARE(state["current_step"].get<std::string>(), std::string("spells"));
        // A half caster of level 3 has first-level slots only and learns one spell.
        QCOMPARE(state["screen"]["levels"].size(), std::size_t(1));
        QCOMPARE(state["screen"]["levels"][0]["level"].get<int>(), 1);
        // The offer leaves out spells she has already, such as 8; a refusal row further down
        // relies on that.
        QCOMPARE(idsOf(state["screen"]["levels"][0]["spells"]), (std::vector<int>{5, 6, 9, 14, 16, 18}));
        JSON_COMPARE(state["screen"]["limits"], Json::array({{{"level", 1}, {"count", 1}}}));

        // Spells are sent as an object keyed by spell level. JSON object keys are strings, hence
        // the quoted 1.
        state = hero.answer("spells", {{"selected_spells", {{"1", {16}}}}});
        QCOMPARE(state["current_step"].get<std::string>(), std::string("languages"));
        QCOMPARE(state["screen"]["select_count"].get<int>(), 1);
        // The fixed languages are those she knows already, so 1 and 5 are missing from the options
        // that follow.
        QCOMPARE(idsOf(state["screen"]["fixed"]), (std::vector<int>{1, 5}));
        QCOMPARE(idsOf(state["screen"]["options"]), (std::vector<int>{2, 3, 4, 6, 7, 8, 9}));

        // The last step applies the level and starts the next pending level-up.
        state = hero.answer("languages", {{"selected_language_ids", {8}}});
        QCOMPARE(state["active"].get<bool>(), true);
        // Applying the level shares the version step of the last answer: class 2, features 3,
        // spells 4, languages 5.
        QCOMPARE(state["character"]["version"].get<int>(), 5);
        QCOMPARE(state["character"]["pending_level_ups"].get<int>(), 1);
        // Only the class step is listed this time. The languages step belonged to total level 3,
        // and this level-up leads to 4.
        QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:active"}));
        Json sheet = hero.sheet();
        QCOMPARE(sheet["version"].get<int>(), 5);
        QCOMPARE(sheet["total_level"].get<int>(), 3);
        QCOMPARE(sheet["classes"][0]["level"].get<int>(), 3);
        // d10 averages 6, constitution 14 adds 2.
        QCOMPARE(sheet["hit_points"].get<int>(), 28);
        // Current hit points end at the new maximum as well: 20 + 6 + 2 = 28.
        QCOMPARE(sheet["current_hp"].get<int>(), 28);
        QVERIFY(has(idsOf(sheet["features"]), 2));
        QVERIFY(has(idsOf(sheet["spells"]), 16));
        QVERIFY(has(idsOf(sheet["languages"]), 8));
        QCOMPARE(sheet["spell_slots"]["1"].get<int>(), 3);
        // Level 4 is still ahead: its news stays unread.
        QVERIFY(levelUpNews(fixture, hero)[0]["read_at"].is_null());

        state = hero.answer("choose_class", {{"class_id", 7}});
        QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:completed", "asi:active", "spells:pending"}));
        JSON_COMPARE(state["screen"]["abilities"][0], (Json{{"id", "STR"}, {"label", "Сила"}, {"value", 16}}));
        QCOMPARE(state["screen"]["abilities"].size(), std::size_t(6));
        // Mode two raises two different abilities by one each: charisma from 15 to 16 and
        // constitution from 14 to 15.
        state = hero.answer("asi", {{"mode", "two"}, {"stat_one", "CHA"}, {"stat_two", "CON"}});
        QCOMPARE(state["character"]["abilities"]["CHA"].get<int>(), 15); // applied only at the end
        // Spell 16 was learned in the first level-up and reached the sheet, so it has dropped out
        // of the offer.
        QVERIFY(!has(idsOf(state["screen"]["levels"][0]["spells"]), 16));
        state = hero.answer("spells", {{"selected_spells", {{"1", {5}}}}});

        // With no level-up left the state keeps its fields but holds nothing to answer: a null
        // current step, an empty step list and a null screen.
        QCOMPARE(state["active"].get<bool>(), false);
        QCOMPARE(state["character"]["pending_level_ups"].get<int>(), 0);
        QVERIFY(state["current_step"].is_null());
        QCOMPARE(state["steps"].size(), std::size_t(0));
        QVERIFY(state["screen"].is_null());
        sheet = hero.sheet();
        QCOMPARE(sheet["total_level"].get<int>(), 4);
        QCOMPARE(sheet["abilities"]["CHA"].get<int>(), 16);
        QCOMPARE(sheet["abilities"]["CON"].get<int>(), 15);
        // Constitution 15 still adds 2, just as 14 did, so this level is again worth 6 + 2: 28 + 8
        // = 36.
        QCOMPARE(sheet["hit_points"].get<int>(), 36);
        QVERIFY(has(idsOf(sheet["spells"]), 5));
        QCOMPARE(sheet["pending_level_ups"].get<int>(), 0);
        QVERIFY(!levelUpNews(fixture, hero)[0]["read_at"].is_null());
        // The roster shows the new level too.
        const auto roster = fixture.get("/api/characters", hero.session.token).body["characters"];
        QCOMPARE(roster[0]["level"].get<int>(), 4);
        // With nothing left, a further answer is refused.
        QCOMPARE(hero.submit("choose_class", {{"class_id", 7}}, 8).status, 422);
    }

    // A full caster of level 5 opens third-level slots: both new spells come from there (the first
    // level, which takes none this time, is not offered), and the proficiency bonus rises with the
    // level.
    void wizardLearnsSpellsOfTheNewSlotLevel()
    {
        DevServerFixture fixture;
        const auto hero = setup(fixture, elara);
        Json state = hero.answer("choose_class", {{"class_id", 2}});
        QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:completed", "spells:active"}));
        // Another reference into state, to be read before the next answer replaces it.
        const Json& levels = state["screen"]["levels"];
        QCOMPARE(levels.size(), std::size_t(1));
        QCOMPARE(levels[0]["level"].get<int>(), 3);
        QCOMPARE(idsOf(levels[0]["spells"]), (std::vector<int>{12, 13}));
        JSON_COMPARE(state["screen"]["limits"], Json::array({{{"level", 3}, {"count", 2}}}));
        // An empty list for level 1, which is not on offer, is accepted, whereas a spell picked
        // from such a level is refused in the rows further down. The order of the picks is free:
        // 13 goes before 12 here, though the screen lists them the other way round.
        state = hero.answer("spells", {{"selected_spells", {{"1", Json::array()}, {"3", {13, 12}}}}});
        QCOMPARE(state["active"].get<bool>(), false);
        const Json sheet = hero.sheet();
        QCOMPARE(sheet["total_level"].get<int>(), 5);
        QCOMPARE(sheet["spell_slots"]["3"].get<int>(), 2);
        QVERIFY(has(idsOf(sheet["spells"]), 12) && has(idsOf(sheet["spells"]), 13));
        // The bonus of 3 enters the save difficulty checked next: 8 + 3 + 3 = 14, where
        // intelligence 17 adds the last 3.
        QCOMPARE(sheet["mastery_bonus"].get<int>(), 3);
        QCOMPARE(sheet["save_throw_difficulty"].get<int>(), 14); // 8 + 3 + INT 17
        // d6 averages 4, constitution 12 adds 1.
        QCOMPARE(sheet["hit_points"].get<int>(), 27);
    }

    // Грокк the barbarian: the class level 4 brings an ability increase and nothing else; taking
    // a new class instead starts it at level 1 with its features and first spells.
    void barbarianLevelAndNewClass_data()
    {
        QTest::addColumn<bool>("newClass");
        QTest::addRow("barbarian 4") << false;
        QTest::addRow("wizard 1") << true;
    }
    void barbarianLevelAndNewClass()
    {
        QFETCH(bool, newClass);
        DevServerFixture fixture;
        const auto hero = setup(fixture, grokk);
        const Json before = hero.sheet();
        QCOMPARE(before["hit_points"].get<int>(), 35);
        if (!newClass) {
            Json state = hero.answer("choose_class", {{"class_id", 8}});
            QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:completed", "asi:active"}));
            // Mode one puts both points into a single ability: constitution goes from 16 to 18.
            state = hero.answer("asi", {{"mode", "one"}, {"stat", "CON"}});
            QCOMPARE(state["active"].get<bool>(), false);
            const Json sheet = hero.sheet();
            QCOMPARE(sheet["classes"].size(), std::size_t(1));
            QCOMPARE(sheet["classes"][0]["level"].get<int>(), 4);
            // The raise counts for the new level only: 35 + 7 + 4 = 46. Had the three earlier
            // levels gained a point each as well, the total would be 49.
            QCOMPARE(sheet["abilities"]["CON"].get<int>(), 18);
            // d12 averages 7, the raised constitution 18 adds 4.
            QCOMPARE(sheet["hit_points"].get<int>(), 46);
            // Zero stands for a character who casts no spells. In the other row the wizard level
            // gives a real difficulty.
            QCOMPARE(sheet["save_throw_difficulty"].get<int>(), 0);
            return;
        }
        // Total level reaches 4 on this path too, yet no ability increase is planned: it follows
        // the class level, and a first wizard level has none.
        Json state = hero.answer("choose_class", {{"class_id", 2}});
        QCOMPARE(stepIds(state),
                 (std::vector<std::string>{"choose_class:completed", "features:active", "spells:pending"}));
        QCOMPARE(idsOf(state["screen"]["required"]), (std::vector<int>{3}));
        QCOMPARE(state["screen"]["choice_groups"].size(), std::size_t(0));
        // Feature 3 comes with the level and is not something to pick, so the step is answered
        // with an empty list. The sheet has the feature at the end all the same.
        state = hero.answer("features", {{"selected_feature_ids", Json::array()}});
        // A first wizard level: a cantrip and two first-level spells.
        JSON_COMPARE(state["screen"]["limits"],
                     Json::array({{{"level", 0}, {"count", 1}}, {{"level", 1}, {"count", 2}}}));
        // Key 0 is the cantrip level. One cantrip and two first-level spells make the three spells
        // counted on the sheet, so the barbarian had none before.
        state = hero.answer("spells", {{"selected_spells", {{"0", {2}}, {"1", {5, 6}}}}});
        QCOMPARE(state["active"].get<bool>(), false);
        // The numbers expected below: hit points 35 + 4 + 3 = 42, and save difficulty 8 + 2 - 1 =
        // 9, with a bonus of 2 at total level 4 and -1 from intelligence 8.
        const Json sheet = hero.sheet();
        QCOMPARE(sheet["classes"].size(), std::size_t(2));
        // The new class is added behind the old one, which keeps index 0.
        QCOMPARE(sheet["classes"][1]["id"].get<int>(), 2);
        QCOMPARE(sheet["classes"][1]["level"].get<int>(), 1);
        QCOMPARE(sheet["total_level"].get<int>(), 4);
        QVERIFY(has(idsOf(sheet["features"]), 3));
        QCOMPARE(idsOf(sheet["spells"]).size(), std::size_t(3));
        QCOMPARE(sheet["spell_slots"]["1"].get<int>(), 2);
        // d6 averages 4, constitution 16 adds 3; the save difficulty now follows intelligence 8.
        QCOMPARE(sheet["hit_points"].get<int>(), 42);
        QCOMPARE(sheet["save_throw_difficulty"].get<int>(), 9);
    }

    // A row answers the steps named in reach, then sends one bad answer. The expected message
    // shows which check refused it, so a new row should break just the rule it is named after.
    void refusedAnswers_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<QString>("reach"); // steps answered first, through the valid answers below
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message");

        const QString choose = QStringLiteral("Такой класс выбрать нельзя.");
        QTest::addRow("unknown class") << veira << ""
                                       << "choose_class"
                                       << R"({"class_id": 99})" << choose;
        // The id is right but written as a string, and it is not converted to a number.
        QTest::addRow("class id as text") << veira << ""
                                          << "choose_class"
                                          << R"({"class_id": "7"})" << choose;
        QTest::addRow("payload not an object") << veira << ""
                                               << "choose_class"
                                               << "[7]"
                                               << "Ответ шага должен быть JSON-объектом.";
        QTest::addRow("a later step") << veira << ""
                                      << "features"
                                      << R"({"selected_feature_ids": [2]})"
                                      << "Этот шаг повышения уровня сейчас недоступен.";
        // The class step is finished and features is current, so even a valid class id is refused
        // for coming out of turn.
        QTest::addRow("a step already taken") << veira << "choose_class"
                                              << "choose_class"
                                              << R"({"class_id": 7})"
                                              << "Этот шаг повышения уровня сейчас недоступен.";
        const QString featureOffer = QStringLiteral("Выберите умения из предложенных.");
        // Features 1 to 4 are offered, so 10 fails on the offer and not on the number of picks.
        QTest::addRow("feature not offered") << veira << "choose_class"
                                             << "features"
                                             << R"({"selected_feature_ids": [10]})" << featureOffer;
        // Feature 2 is on offer, yet naming it twice is treated as a choice outside the offer, not
        // as too many picks for the group.
        QTest::addRow("feature twice") << veira << "choose_class"
                                       << "features"
                                       << R"({"selected_feature_ids": [2, 2]})" << featureOffer;
        // A missing key is told apart from an empty list, which gets the per-group message further
        // down.
        QTest::addRow("features missing") << veira << "choose_class"
                                          << "features"
                                          << "{}" << featureOffer;
        const QString perGroup = QStringLiteral("Выберите по одному умению в каждой группе.");
        // Both features are on offer but belong to the same choice group, which takes exactly one.
        QTest::addRow("two features of one group") << veira << "choose_class"
                                                   << "features"
                                                   << R"({"selected_feature_ids": [1, 2]})" << perGroup;
        QTest::addRow("no feature chosen") << veira << "choose_class"
                                           << "features"
                                           << R"({"selected_feature_ids": []})" << perGroup;
        const QString spellOffer = QStringLiteral("Выберите заклинания из предложенных.");
        const QString spellCount = QStringLiteral("Выберите столько заклинаний каждого уровня, сколько указано.");
        QTest::addRow("spell already known") << veira << "choose_class,features"
                                             << "spells"
                                             << R"({"selected_spells": {"1": [8]}})" << spellOffer;
        QTest::addRow("spell of another level") << veira << "choose_class,features"
                                                << "spells"
                                                << R"({"selected_spells": {"1": [10]}})" << spellOffer;
        // Spell 5 alone would meet the limit of one, so the refusal comes from the entry for level
        // 2.
        QTest::addRow("level not offered") << veira << "choose_class,features"
                                           << "spells"
                                           << R"({"selected_spells": {"1": [5], "2": [10]}})" << spellOffer;
        // The limit for first-level spells is one. Two picks here and none in the next row get the
        // same message about the count.
        QTest::addRow("spells over the limit") << veira << "choose_class,features"
                                               << "spells"
                                               << R"({"selected_spells": {"1": [5, 6]}})" << spellCount;
        QTest::addRow("spells under the limit") << veira << "choose_class,features"
                                                << "spells"
                                                << R"({"selected_spells": {"1": []}})" << spellCount;
        const QString languageOffer = QStringLiteral("Выберите языки из предложенных.");
        QTest::addRow("language already known") << veira << "choose_class,features,spells"
                                                << "languages"
                                                << R"({"selected_language_ids": [1]})" << languageOffer;
        QTest::addRow("unknown language") << veira << "choose_class,features,spells"
                                          << "languages"
                                          << R"({"selected_language_ids": [99]})" << languageOffer;
        // Both languages are on offer; only the count of one is exceeded.
        QTest::addRow("two languages") << veira << "choose_class,features,spells"
                                       << "languages"
                                       << R"({"selected_language_ids": [2, 3]})"
                                       << "Выберите языков: 1.";
        // The test sets Грокк's strength to 20 before the first step, so mode one would take it to
        // 22.
        QTest::addRow("ability over 20") << grokk << "choose_class"
                                         << "asi"
                                         << R"({"mode": "one", "stat": "STR"})"
                                         << "Характеристика не может быть больше 20.";
        // Strength stands second here and would reach 21, so the row shows that the ceiling holds
        // for stat_two as well as for the single ability of mode one.
        QTest::addRow("mode two over 20") << grokk << "choose_class"
                                          << "asi"
                                          << R"({"mode": "two", "stat_one": "DEX", "stat_two": "STR"})"
                                          << "Характеристика не может быть больше 20.";
        QTest::addRow("same ability twice") << grokk << "choose_class"
                                            << "asi"
                                            << R"({"mode": "two", "stat_one": "DEX", "stat_two": "DEX"})"
                                            << "Выберите две разные характеристики.";
        QTest::addRow("unknown ability") << grokk << "choose_class"
                                         << "asi"
                                         << R"({"mode": "one", "stat": "LUCK"})"
                                         << "Выберите характеристику из предложенных.";
        QTest::addRow("unknown mode") << grokk << "choose_class"
                                      << "asi"
                                      << R"({"mode": "three", "stat": "DEX"})"
                                      << "Выберите способ увеличения характеристик.";
    }
    void refusedAnswers()
    {
        QFETCH(int, sample);
        QFETCH(QString, reach);
        QFETCH(QString, step);
        QFETCH(QString, payload);
        QFETCH(QString, message);

        DevServerFixture fixture;
        const auto hero = setup(fixture, sample);
        // The version sent with the bad answer is read further down, after this change, so the
        // direct write cannot make it stale.
        if (sample == grokk) {
            setAbility(fixture, hero.id, hero.session.userId, "STR", 20); // already at the top
        }
        // Answers that get through a step, used to reach the one under test. Class 8 is the
        // barbarian's and 7 the paladin's. There is no entry for languages, since answering it
        // would finish the level-up; at() throws for a name without an entry.
        const std::map<std::string, Json> valid{
            {"choose_class", {{"class_id", sample == grokk ? 8 : 7}}},
            {"features", {{"selected_feature_ids", {2}}}},
            {"spells", {{"selected_spells", {{"1", {16}}}}}},
        };
        // SkipEmptyParts makes an empty reach mean no steps at all. A plain split would yield one
        // empty name, which valid does not hold.
        for (const auto& part : reach.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            hero.answer(part.toStdString(), valid.at(part.toStdString()));
        }
        const Json before = hero.state();
        const auto version = before["character"]["version"].get<std::int64_t>();
        // The version is current, so a refusal is about the answer itself. The payload is parsed
        // here, which means a row needs well-formed JSON even when its shape is wrong.
        const auto reply = hero.submit(step.toStdString(), Json::parse(payload.toStdString()), version);
        QCOMPARE(reply.status, 422);
        QCOMPARE(QString::fromStdString(reply.message()), message);
        // Nothing changed: same version, same step.
        JSON_COMPARE(hero.state(), before);
    }

    // A change made elsewhere between two steps: the stale answer gets the fresh state back, and
    // the level-up goes on from it.
    void staleVersionAnswersTheFreshState()
    {
        DevServerFixture fixture;
        const auto hero = setup(fixture, veira);
        hero.answer("choose_class", {{"class_id", 7}});
        // The class choice left version 2; the push names that version and moves it to 3. It
        // touches only temporary hit points, so the plan of the level-up stays valid.
        const auto push = fixture.post("/api/sync/push",
                                       devPushBody(Json::array({devCommand("hp", hero.id, 2, "update_gameplay",
                                                                           {{"field", "temp_hp"}, {"value", 3}})})),
                                       hero.session.token);
        QCOMPARE(push.status, 200);
        QCOMPARE(push.body["accepted"].size(), std::size_t(1));

        const auto reply = hero.submit("features", {{"selected_feature_ids", {2}}}, 2);
        QCOMPARE(reply.status, 409);
        QVERIFY(!reply.message().empty());
        const Json fresh = hero.state();
        QCOMPARE(fresh["character"]["version"].get<int>(), 3);
        QCOMPARE(fresh["current_step"].get<std::string>(), std::string("features"));
        // The conflict reply carries the same state that a separate read returns, so a client can
        // redraw the step without asking again.
        JSON_COMPARE(reply.body["error"]["level_up"], fresh);

        // The same answer passes once it names version 3, and the class did not have to be chosen
        // a second time.
        const auto retried = hero.submit("features", {{"selected_feature_ids", {2}}}, 3);
        QCOMPARE(retried.status, 200);
        QCOMPARE(retried.body["level_up"]["current_step"].get<std::string>(), std::string("spells"));
        QCOMPARE(hero.sheet()["temp_hp"].get<int>(), 3);
    }

    // A freeform edit that changes the levels leaves the running level-up behind: it starts again
    // from the class choice.
    void changedLevelsRestartTheLevelUp()
    {
        DevServerFixture fixture;
        const auto hero = setup(fixture, veira);
        hero.answer("choose_class", {{"class_id", 7}});
        {
            // A direct write like the one in setAbility. The block around it releases the lock
            // before the state is requested below.
            auto lock = fixture.server().database().lock();
            DevCharacterStore store(fixture.server().database());
            auto row = store.findOwned(hero.session.userId, hero.id);
            QVERIFY(row.has_value());
            Json state = row->state;
            state["classes"][0]["level"] = 3;
            store.saveNextVersion(*row, state);
        }
        const Json state = hero.state();
        // The pending count follows the levels on the sheet: two at level 2, one once level 3 has
        // been written.
        QCOMPARE(state["character"]["pending_level_ups"].get<int>(), 1);
        QCOMPARE(stepIds(state), (std::vector<std::string>{"choose_class:active"}));
        QCOMPARE(state["screen"]["classes"][0]["current_level"].get<int>(), 3);
    }

    void characterWithoutPendingLevelUp()
    {
        DevServerFixture fixture;
        const auto hero = setup(fixture, thorin);
        const Json state = hero.state();
        QCOMPARE(state["active"].get<bool>(), false);
        QCOMPARE(state["character"]["pending_level_ups"].get<int>(), 0);
        QCOMPARE(state["character"]["version"].get<int>(), 1);
        // Version 1 is the right one, so the 422 is about there being nothing to level up. A wrong
        // version would be a conflict with status 409.
        const auto reply = hero.submit("choose_class", {{"class_id", 1}}, 1);
        QCOMPARE(reply.status, 422);
        QCOMPARE(QString::fromStdString(reply.message()),
                 QStringLiteral("У персонажа нет доступного повышения уровня."));
        QCOMPARE(hero.sheet()["version"].get<int>(), 1);
    }

    void ownershipAndAuthentication()
    {
        DevServerFixture fixture;
        const auto hero = setup(fixture, veira);
        const auto stranger = fixture.registerUser("stranger@example.com");
        const Json body{{"expected_version", 1}, {"step", "choose_class"}, {"payload", {{"class_id", 7}}}};
        const std::string missing = "/api/characters/" + std::to_string(hero.id + 100) + "/level-up";
        // Somebody else's character and a missing one must answer alike, or the reply would tell a
        // stranger which ids exist. Naming std::pair for the first element settles the type of the
        // second.
        for (const auto& [path, token] : {std::pair{hero.path(), stranger.token}, {missing, hero.session.token}}) {
            const auto read = fixture.get(path, token);
            QCOMPARE(read.status, 404);
            QCOMPARE(QString::fromStdString(read.message()), QStringLiteral("Персонаж не найден."));
            QCOMPARE(fixture.post(path + "/submit", body, token).status, 404);
        }
        // Without a token the answer is 401 even though the character exists, so signing in is
        // demanded before ownership is looked at.
        QCOMPARE(fixture.get(hero.path()).status, 401);
        QCOMPARE(fixture.post(hero.path() + "/submit", body).status, 401);
        // The stranger's attempt changed nothing.
        QCOMPARE(hero.state()["character"]["version"].get<int>(), 1);
    }
};

// The guiless main runs without a display. The .moc include after it is needed because a class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(DevServerLevelUpTest)
#include "devserver_level_up_test.moc"
