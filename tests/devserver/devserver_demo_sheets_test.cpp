/*
 * Logs in to a running server with two demo accounts, reads their characters over HTTP and checks
 * that the loaded sheets cover the cases the interface has to show. The sheets are loaded once,
 * before the first test, and the tests look characters and inventory entries up by name in that
 * shared list. Three tests only read it. The last one also pushes equipment commands to the
 * server, working on its own copy of one sheet and reading that again after each accepted command.
 */
#include "devserver_fixture.h"

#include <QTest>

#include <set>

namespace {

// The money and languages test compares its count of filled texts with the literal 5, so a key
// added or removed here needs that number changed too.
const char* const backgroundKeys[] = {"background", "personality_traits", "ideals", "bonds", "flaws"};

// Returns the first match across all groups, or null. The pointer leads into `character` itself,
// so it is good only until that value is assigned again or destroyed.
const Json* entryNamed(const Json& character, const std::string& name)
{
    for (const auto& group : character["inventory_groups"]) {
        for (const auto& entry : group["entries"]) {
            if (entry["item"]["name"] == name) {
                return &entry;
            }
        }
    }
    return nullptr;
}

} // namespace

// The demo accounts' characters as the sheet sees them: together they fill every section of the
// sheet (spells with cantrips and used slots, armour to swap, a weapon outside the proficiencies,
// death saves at 0 hit points, money, languages and every background text), and the values the
// server derives for them agree with each other.
class DevServerDemoSheetsTest : public QObject {
    Q_OBJECT

    DevServerFixture m_fixture{
        [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); }};
    // Sheets as they were at loading. Later pushes do not show up here, and references from
    // named() stay valid because nothing is added after initTestCase().
    std::vector<Json> m_characters;

    // A reply object without a token gives an empty string, which initTestCase() turns into a
    // failure.
    std::string login(const std::string& email, const std::string& password)
    {
        const auto reply = m_fixture.post("/api/auth/login", {{"email", email}, {"password", password}});
        return reply.body.value("token", std::string());
    }

    // The base version comes from the sheet passed in, so after an accepted command the caller
    // must read the character again before the next push. Each new command also needs its own id,
    // since the server treats a known id as a repeat.
    Json pushOne(const std::string& token, const Json& character, const std::string& commandId, const Json& payload)
    {
        const Json body = devPushBody(
            Json::array({devCommand(commandId, character["id"].get<std::int64_t>(),
                                    character["version"].get<std::int64_t>(), "toggle_equipment", payload)}));
        return m_fixture.post("/api/sync/push", body, token).body;
    }

    // An unknown name gives a null value instead of a failure, so callers check is_object() before
    // they read fields.
    const Json& named(const std::string& name) const
    {
        for (const auto& character : m_characters) {
            if (character["name"] == name) {
                return character;
            }
        }
        // Static, because the function returns a reference that must outlive the call.
        static const Json none;
        return none;
    }

private Q_SLOTS:
    // QTest runs this before the other slots and skips them if it fails, so they can rely on a
    // full list.
    void initTestCase()
    {
        for (const auto& [email, password] :
             {std::pair{"demo@emberhall.local", "demo12345"}, std::pair{"master@emberhall.local", "master12345"}}) {
            const std::string token = login(email, password);
            QVERIFY(!token.empty());
            const auto list = m_fixture.get("/api/characters", token);
            for (const auto& item : list.body["characters"]) {
                m_characters.push_back(m_fixture.character(item["id"].get<std::int64_t>(), token));
            }
        }
        QCOMPARE(m_characters.size(), std::size_t(8));
    }

    // Each flag needs one character that meets its whole condition, but different characters may
    // set different flags.
    void togetherTheyFillEverySection()
    {
        bool caster = false;
        bool armourToSwap = false;
        bool outsideProficiency = false;
        bool dying = false;
        for (const auto& c : m_characters) {
            int cantrips = 0;
            int spells = 0;
            for (const auto& spell : c["spells"]) {
                (spell["level"].get<int>() == 0 ? cantrips : spells) += 1;
            }
            int usedSlots = 0;
            // Summed over the slot levels: {"1": 2, "2": 1} gives 3, and one used slot of any
            // level is enough.
            for (const auto& [level, used] : c["used_spell_slots"].items()) {
                usedSlots += used.get<int>();
            }
            caster = caster || (cantrips > 0 && spells > 0 && usedSlots > 0);

            int armours = 0;
            for (const auto& group : c["inventory_groups"]) {
                for (const auto& entry : group["entries"]) {
                    armours += entry["type"] == "armor" ? 1 : 0;
                    // Without a subtype there is nothing to look up among the known weapons.
                    // Armour is already counted by then, so skipping loses nothing.
                    if (entry["type"] != "weapon" || entry["item"]["subtype"].is_null()) {
                        continue;
                    }
                    const Json& known = c["mastery"]["weapons"];
                    if (std::find(known.begin(), known.end(), entry["item"]["subtype"]) == known.end()) {
                        // With only three known subtypes an unlisted weapon leaves the flag
                        // unchanged; with four or more it sets it.
                        outsideProficiency = outsideProficiency || c["mastery"]["weapons"].size() >= 4;
                    }
                }
            }
            armourToSwap = armourToSwap || armours >= 2;
            dying = dying || (c["current_hp"].get<int>() == 0 && c["death_saves"]["successes"].get<int>() > 0 &&
                              c["death_saves"]["failures"].get<int>() > 0);
        }
        QVERIFY2(caster, "a caster with cantrips, known spells and used slots");
        QVERIFY2(armourToSwap, "a character with two armours");
        QVERIFY2(outsideProficiency, "a fighter with a weapon outside their proficiencies");
        QVERIFY2(dying, "a character at 0 hit points with death saves");
    }

    // With eight characters loaded, exactly one without texts and at least seven with all five
    // leave no room for a partly filled background.
    void everyCharacterHasMoneyAndLanguagesAndOneHasNoBackground()
    {
        int withAllTexts = 0;
        int withoutTexts = 0;
        for (const auto& c : m_characters) {
            QVERIFY(!c["languages"].empty());
            int texts = 0;
            for (const char* key : backgroundKeys) {
                // The type is checked first because reading a null as a string would throw; null
                // and empty text both count as missing.
                texts += c[key].is_string() && !c[key].get<std::string>().empty() ? 1 : 0;
            }
            withAllTexts += texts == 5 ? 1 : 0;
            withoutTexts += texts == 0 ? 1 : 0;
        }
        QVERIFY(withAllTexts >= 7);
        QCOMPARE(withoutTexts, 1);
        int coinKinds = 0;
        for (const char* coin : {"gp", "sp", "cp", "ep", "pp"}) {
            for (const auto& c : m_characters) {
                if (c["money"][coin].get<int>() > 0) {
                    ++coinKinds;
                    // Counts each coin kind once, however many characters hold it. The five kinds
                    // may be spread over several characters.
                    break;
                }
            }
        }
        QCOMPARE(coinKinds, 5);
    }

    void theDyingBarbarianIsAtZeroWithTheirSaves()
    {
        const Json& c = named("Грокк Громовой Кулак");
        QVERIFY(c.is_object());
        QCOMPARE(c["current_hp"].get<int>(), 0);
        // Shows that the zero above is lost health and not a sheet without hit points.
        QVERIFY(c["hit_points"].get<int>() > 0);
        JSON_COMPARE(c["death_saves"], Json({{"successes", 1}, {"failures", 2}}));
    }

    // The fighter's trophy asks for a confirmation on the server too; the second armour swaps with
    // the first and brings its own armour class.
    void theFightersTrophyAndSecondArmour()
    {
        const std::string token = login("demo@emberhall.local", "demo12345");
        // A copy, so reading the character again below leaves the shared list as loaded.
        Json c = named("Торин Дубощит");
        QVERIFY(c.is_object());
        const Json* trophy = entryNamed(c, "Трофейный гноллий цеп");
        QVERIFY(trophy);
        QCOMPARE((*trophy)["source"].get<std::string>(), std::string("custom"));
        QCOMPARE((*trophy)["type"].get<std::string>(), std::string("weapon"));
        QVERIFY(!(*trophy)["equipped"].get<bool>());

        const Json payload{{"source", "custom"}, {"item_id", (*trophy)["id"]}, {"confirm", false}};
        const Json refused = pushOne(token, c, "trophy-unconfirmed", payload);
        QCOMPARE(refused["rejected"].size(), std::size_t(1));
        QCOMPARE(refused["rejected"][0]["reason"].get<std::string>(), std::string("EQUIPMENT_CONFIRMATION_REQUIRED"));

        // Same item and same base version as the refused push: this is accepted only if the
        // refusal did not advance the character's version.
        Json confirmed = payload;
        confirmed["confirm"] = true;
        const Json accepted = pushOne(token, c, "trophy-confirmed", confirmed);
        QCOMPARE(accepted["accepted"].size(), std::size_t(1));
        // Brings the new version for the next push. `trophy` pointed into the old value and must
        // not be used from here on.
        c = m_fixture.character(c["id"].get<std::int64_t>(), token);
        QVERIFY((*entryNamed(c, "Трофейный гноллий цеп"))["equipped"].get<bool>());
        // An equipped weapon gets its attack row.
        bool attackRow = false;
        for (const auto& row : c["attack_rows"]) {
            attackRow = attackRow || row["name"] == "Трофейный гноллий цеп";
        }
        QVERIFY(attackRow);

        QCOMPARE(c["armor"].get<int>(), 16);
        const Json* plate = entryNamed(c, "Латы");
        QVERIFY(plate);
        // Goes through with `confirm` false, unlike the trophy. The armour class then rises from
        // 16 to 18, and both armours are checked so that wearing the two at once would fail.
        const Json swap =
            pushOne(token, c, "plate", {{"source", "base"}, {"item_id", (*plate)["id"]}, {"confirm", false}});
        QCOMPARE(swap["accepted"].size(), std::size_t(1));
        c = m_fixture.character(c["id"].get<std::int64_t>(), token);
        QCOMPARE(c["armor"].get<int>(), 18);
        QVERIFY((*entryNamed(c, "Латы"))["equipped"].get<bool>());
        QVERIFY(!(*entryNamed(c, "Кольчуга"))["equipped"].get<bool>());
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(DevServerDemoSheetsTest)
#include "devserver_demo_sheets_test.moc"
