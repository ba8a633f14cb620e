/*
 * Feeds the wizard's models small JSON answers and checks what they read, then checks the labels
 * for step and status keys. Reading is lenient for missing keys, for numbers sent as text and for
 * list entries of the wrong kind, which become defaults. Text keys are the strict case: a value of
 * another type throws JsonTypeError. The tests share no state and need no backend.
 */
#include "core/errors/app_exception.h"
#include "features/character_wizard/domain/character_wizard_models.h"

#include <QTest>

// Lets the data functions below keep JSON values in a test-data column.
Q_DECLARE_METATYPE(Json)

class CharacterWizardModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheStartOptions()
    {
        // The types are mixed on purpose: the id "3" is read as 3, the speed 30.9 loses its
        // fraction and becomes 30, and the bare 7 stands where a race object belongs.
        const Json answer = Json::parse(R"({"start": {
            "races": [{"id": "3", "name": "Эльф", "speed": 30.9, "dark_vision": 60,
                       "ability_bonuses": {"DEX": "2", "INT": 1, "WIS": "много"}}, 7],
            "classes": [{"id": 1, "name": "Воин", "base_hit_dice": 10, "base_ability": "STR",
                         "saving_throws": ["STR", "CON"]}],
            "avatars": [{"index": 4, "url": null}]}})");
        const CharacterWizardBootstrap b = CharacterWizardBootstrap::fromJson(answer);
        // The 7 is kept as an entry with defaults rather than skipped, so positions in the list
        // still match the answer.
        QCOMPARE(b.races.size(), 2);
        const WizardRaceOption& elf = b.races[0];
        QCOMPARE(elf.id, qint64(3));
        QCOMPARE(elf.speed, qint64(30));
        QVERIFY(!elf.darkVision); // a number is not the literal true
        using Bonus = QPair<QString, qint64>;
        // A list of pairs, so the order is compared too. The unreadable "много" becomes 0 and its
        // key stays.
        QCOMPARE(elf.abilityBonuses,
                 (QList<Bonus>{{QStringLiteral("DEX"), 2}, {QStringLiteral("INT"), 1}, {QStringLiteral("WIS"), 0}}));
        QCOMPARE(b.races[1].name, QString()); // not an object: defaults
        QCOMPARE(b.classes[0].baseHitDice, qint64(10));
        QCOMPARE(b.classes[0].savingThrows, (QStringList{QStringLiteral("STR"), QStringLiteral("CON")}));
        QCOMPARE(b.avatars[0].index, qint64(4));
        // A null address stays distinct from an empty text.
        QCOMPARE(b.avatars[0].url, std::nullopt);

        // A missing "start" and one that is not an object both give empty lists instead of an
        // error.
        QVERIFY(CharacterWizardBootstrap::fromJson(Json::object()).races.isEmpty());
        QVERIFY(CharacterWizardBootstrap::fromJson(Json{{"start", "x"}}).classes.isEmpty());
    }

    void readsADraft()
    {
        const Json draft = Json::parse(R"({
            "character": {"id": 41, "name": "Арвен", "avatar": "5", "status": "skills", "race": null,
                          "classes": [{"id": 2, "name": "Волшебник", "level": 1}]},
            "current_step": "skills",
            "steps": [{"id": "features", "state": "completed"}, {"id": "skills", "state": "active"},
                      {"id": "abilities", "state": "pending"}],
            "screen": {"type": "skills", "data": {"limit": 2}}})");
        const CharacterWizardDraft d = CharacterWizardDraft::fromJson(draft);
        QCOMPARE(d.character.id, qint64(41));
        QCOMPARE(d.character.avatar, QStringLiteral("5"));
        QVERIFY(!d.character.race);
        QCOMPARE(d.character.classes[0].name, QStringLiteral("Волшебник"));
        QCOMPARE(d.currentStep, QStringLiteral("skills"));
        QCOMPARE(d.steps.size(), 3);
        QVERIFY(d.steps[0].isCompleted());
        QVERIFY(d.steps[1].isActive());
        // "pending" is neither completed nor active, so both checks must be false.
        QVERIFY(!d.steps[2].isCompleted() && !d.steps[2].isActive());
        QCOMPARE(d.screen.type, QStringLiteral("skills"));
        QCOMPARE(d.screen.data.dump(), std::string(R"({"limit":2})"));
        // One completed step does not complete the draft.
        QVERIFY(!d.isCompleted());

        const CharacterWizardDraft bare = CharacterWizardDraft::fromJson(Json::object());
        QVERIFY(bare.steps.isEmpty());
        QVERIFY(bare.currentStep.isEmpty());
        QVERIFY(bare.screen.type.isEmpty());
        // Without a screen the data is an empty object, not null.
        QCOMPARE(bare.screen.data.dump(), std::string("{}"));
    }

    // The step's content may sit under "data" or beside "type".
    void screenDataComesFromDataOrBesideTheType_data()
    {
        QTest::addColumn<Json>("screen");
        QTest::addColumn<QString>("data");
        // A filled "data" object is taken alone, so "x" beside it is dropped.
        QTest::addRow("under data") << Json{{"type", "spells"}, {"data", {{"limit", 2}}}, {"x", 1}} << R"({"limit":2})";
        // With no "data" key, everything except "type" becomes the content.
        QTest::addRow("beside type") << Json{{"type", "spells"}, {"limit", 2}, {"x", 1}} << R"({"limit":2,"x":1})";
        // An empty "data" object does not count as content. The rule for keys beside the type
        // applies, and "data" itself stays among them.
        QTest::addRow("empty data") << Json{{"type", "spells"}, {"data", Json::object()}, {"limit", 3}}
                                    << R"({"data":{},"limit":3})";
        // An array is not unwrapped either; it stays under its key.
        QTest::addRow("data not an object") << Json{{"type", "spells"}, {"data", {1, 2}}} << R"({"data":[1,2]})";
    }
    void screenDataComesFromDataOrBesideTheType()
    {
        QFETCH(Json, screen);
        QFETCH(QString, data);
        const WizardScreenData s = WizardScreenData::fromJson(screen);
        QCOMPARE(s.type, QStringLiteral("spells"));
        QCOMPARE(QString::fromStdString(s.data.dump()), data);
    }

    // Each row breaks one text key at a different depth, so the error must come through the nested
    // models as well. Leaving these keys out is allowed, as the empty draft above shows.
    void textKeysOfAnotherTypeFail_data()
    {
        QTest::addColumn<Json>("draft");
        QTest::addRow("character name") << Json{{"character", {{"name", 42}}}};
        QTest::addRow("current step") << Json{{"current_step", true}};
        QTest::addRow("step id") << Json{{"steps", {{{"id", 1}}}}};
        QTest::addRow("screen type") << Json{{"screen", {{"type", {"a"}}}}};
        QTest::addRow("race name") << Json{{"character", {{"race", {{"name", 3}}}}}};
    }
    void textKeysOfAnotherTypeFail()
    {
        QFETCH(Json, draft);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, (void)CharacterWizardDraft::fromJson(draft));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("status");
        QTest::addRow("abilities") << "abilities"
                                   << "Характеристики"
                                   << "Характеристики";
        // Only the status lookup knows this key, and it gives the same label as "abilities"; the
        // step lookup returns the key itself.
        QTest::addRow("states") << "states"
                                << "states"
                                << "Характеристики";
        // The two lookups word the finished state differently, so they cannot share one table
        // entry.
        QTest::addRow("completed") << "completed"
                                   << "Готово"
                                   << "Готов";
        // Status keys match in any letter case, while step keys must match exactly.
        QTest::addRow("upper-case status") << "INVENTORY"
                                           << "INVENTORY"
                                           << "Снаряжение";
        // An unknown key comes back unchanged from both, so a new server step still shows some
        // text.
        QTest::addRow("unknown") << "feats"
                                 << "feats"
                                 << "feats";
    }
    void labels()
    {
        QFETCH(QString, key);
        QFETCH(QString, step);
        QFETCH(QString, status);
        QCOMPARE(wizardlabels::stepLabel(key), step);
        QCOMPARE(wizardlabels::statusLabel(key), status);
    }
};

QTEST_GUILESS_MAIN(CharacterWizardModelsTest)
#include "character_wizard_models_test.moc"
