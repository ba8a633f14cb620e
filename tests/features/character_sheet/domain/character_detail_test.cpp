/*
 * Checks how JSON turns into a CharacterDetail and what the finished value can do, without network
 * or storage. Input is the shared fixture, the fixture with one member changed, or a short JSON
 * text; it passes through fromJson of the whole character or of one nested record and is compared
 * with literal values. Two reading policies run through the tests: plain text keys throw
 * JsonTypeError on a value of another kind, while numbers, flags, lists and nested records fall
 * back to defaults. The later tests work on values already read: ability modifiers, equipping, the
 * spell payload and partial copies.
 */
#include "core/errors/app_exception.h"
#include "features/character_sheet/character_fixture.h"
#include "features/character_sheet/domain/character_detail.h"

#include <QTest>

// Reading the full character: one realistic answer field by field, the lenient and strict rules
// at every level, the defaults, and the derived values and copies the sheet relies on.
class CharacterDetailTest : public QObject {
    Q_OBJECT

    static Json parse(const QString& text) { return Json::parse(text.toStdString()); }

    // The fixture character with one member replaced (or removed when `value` is empty).
    static Json withMember(const char* key, const QString& value)
    {
        Json json = fixture::character();
        if (value.isEmpty()) {
            json.erase(key);
        } else {
            // The value is parsed as JSON, so text needs its own quotes: 27 sets a number, "27"
            // with quotes sets a string. The word null sets a JSON null, which keeps the key
            // present and so differs from erasing it.
            json[key] = parse(value);
        }
        return json;
    }

private Q_SLOTS:
    void readsAFullCharacterFieldByField()
    {
        // One read feeds the whole test, and the checks follow the parts of the sheet. A failed
        // QCOMPARE leaves the function, so only the first mismatch is reported per run.
        const CharacterDetail c = CharacterDetail::fromJson(fixture::character());
        QCOMPARE(c.id, qint64(2));
        QCOMPARE(c.name, QStringLiteral("Элара Звёздный Свет"));
        QCOMPARE(c.avatar, QStringLiteral("2"));
        QCOMPARE(c.status, QStringLiteral("completed"));
        QVERIFY(c.isCompleted);
        QCOMPARE(c.version, qint64(7));
        QCOMPARE(c.race, std::optional<CharacterRace>(CharacterRace{QStringLiteral("Эльф")}));
        QCOMPARE(c.classes.size(), 2);
        // Expected records are written by position here and below. Adding or moving a field in one
        // of these structs changes what the literals mean, so they have to be changed together.
        QCOMPARE(c.classes[0], (CharacterClass{2, QStringLiteral("Волшебник"), 4}));
        QCOMPARE(c.classes[1], (CharacterClass{1, QStringLiteral("Воин"), 1}));
        // Agrees with the class levels above: 4 + 1.
        QCOMPARE(c.totalLevel, qint64(5));
        QCOMPARE(c.experience, qint64(7000));
        QCOMPARE(c.alignment,
                 std::optional<CharacterAlignment>(CharacterAlignment{QStringLiteral("Нейтрально-добрый")}));
        QCOMPARE(c.abilities.size(), 6);
        QCOMPARE(c.abilities.value(QStringLiteral("INT")), qint64(17));
        QCOMPARE(c.abilities.value(QStringLiteral("STR")), qint64(8));
        QCOMPARE(c.armor, qint64(12));
        QCOMPARE(c.hitPoints, qint64(30));
        QCOMPARE(c.currentHp, qint64(22));
        QCOMPARE(c.tempHp, qint64(3));
        QCOMPARE(c.initiative, qint64(2));
        QCOMPARE(c.speed, qint64(30));
        QCOMPARE(c.passivePerception, qint64(11));
        QCOMPARE(c.saveThrowDifficulty, qint64(13));
        QCOMPARE(c.masteryBonus, qint64(3));
        QCOMPARE(c.savingThrows, (QStringList{QStringLiteral("INT"), QStringLiteral("WIS")}));
        QCOMPARE(c.savingThrowRows.size(), 2);
        // The bonus is text ready for display, sign included. It agrees with the other numbers of
        // the fixture: INT 17 gives +3, and the mastery bonus adds 3. Rows carry a display name,
        // while savingThrows holds the ability codes.
        QCOMPARE(c.savingThrowRows[1], (CharacterSavingThrowRow{QStringLiteral("ИНТ"), QStringLiteral("+6"), true}));
        QCOMPARE(c.deathSaves, (DeathSaves{1, 2}));
        QCOMPARE(c.skills, (QList<CharacterSkill>{CharacterSkill{10}}));
        QCOMPARE(c.skillRows.size(), 2);
        QCOMPARE(c.skillRows[0],
                 (CharacterSkillRow{QStringLiteral("Акробатика"), QStringLiteral("DEX"), QStringLiteral("+2"), false}));
        QCOMPARE(c.skillRows[1].proficient, true);
        QCOMPARE(c.features.size(), 2);
        QCOMPARE(c.features[0].id, qint64(3));
        QCOMPARE(c.features[0].description, std::optional<QString>(QStringLiteral(
                                                "Во время короткого отдыха возвращает часть ячеек заклинаний.")));
        // A feature without a description stays nullopt, so a reader can tell it from an empty
        // text.
        QCOMPARE(c.features[1].description, std::nullopt);

        QCOMPARE(c.spells.size(), 2);
        // A reference into c, like the others further down. They stay valid because c is const and
        // lives until the end of the test.
        const CharacterSpell& cantrip = c.spells[0];
        QCOMPARE(cantrip.id, qint64(1));
        QCOMPARE(cantrip.level, qint64(0));
        QCOMPARE(cantrip.components, (QStringList{QStringLiteral("V"), QStringLiteral("S")}));
        // This spell has no M among its components and no material text; the second spell covers
        // the case where the text is given.
        QCOMPARE(cantrip.requiredComponents, std::nullopt);
        QCOMPARE(cantrip.distance, std::optional<qint64>(120));
        QCOMPARE(cantrip.duration, std::optional<QString>(QStringLiteral("Мгновенная")));
        QCOMPARE(cantrip.castingTime, std::optional<QString>(QStringLiteral("1 действие")));
        QVERIFY(!cantrip.concentration);
        const CharacterSpell& hold = c.spells[1];
        QCOMPARE(hold.name, QStringLiteral("Удержание личности"));
        QCOMPARE(hold.level, qint64(2));
        QCOMPARE(hold.requiredComponents, std::optional<QString>(QStringLiteral("небольшой прямой кусочек железа")));
        QVERIFY(hold.concentration);

        QCOMPARE(c.componentLabels.value(QStringLiteral("M")), QStringLiteral("Материальный"));
        QCOMPARE(c.componentLabels.size(), 3);
        QCOMPARE(c.spellSlots, (TextIntMap{{QStringLiteral("1"), 4}, {QStringLiteral("2"), 3}}));
        QCOMPARE(c.usedSpellSlots, (TextIntMap{{QStringLiteral("1"), 1}, {QStringLiteral("2"), 2}}));
        // The same slot numbers are held twice: by level in spellSlots and usedSpellSlots, and
        // paired in spellSlotRows. Level 1 is 4 in total with 1 used, level 2 is 3 with 2 used.
        // Code that changes one form has to change the other as well.
        QCOMPARE(c.spellSlotRows.value(QStringLiteral("1")), (CharacterSpellSlotRow{4, 1}));
        QCOMPARE(c.spellSlotRows.value(QStringLiteral("2")), (CharacterSpellSlotRow{3, 2}));
        QCOMPARE(c.languages, (QList<CharacterLanguage>{{QStringLiteral("Общий")}, {QStringLiteral("Эльфийский")}}));
        QCOMPARE(c.money, (CharacterMoney{120, 5, 7, 1, 2}));
        QCOMPARE(c.background, std::optional<QString>(QStringLiteral("Выросла в библиотеке лунного храма.")));
        QCOMPARE(c.personalityTraits, std::optional<QString>(QStringLiteral("Задаёт слишком много вопросов.")));
        QCOMPARE(c.ideals, std::optional<QString>(QStringLiteral("Знание должно быть доступно всем.")));
        QCOMPARE(c.bonds, std::optional<QString>(QStringLiteral("Ищет пропавшую наставницу.")));
        QCOMPARE(c.flaws, std::optional<QString>(QStringLiteral("Уверена, что всегда права.")));
        QCOMPARE(c.mastery, (CharacterMastery{{1}, {1, 2}}));
        QCOMPARE(c.pendingLevelUps, qint64(1));
        // The figures agree with one another: 7000 of 14000 is 50.0 percent and leaves 7000.
        QCOMPARE(c.experienceProgress, (ExperienceProgress{6, 7000, 14000, 7000, 50.0, false}));

        QCOMPARE(c.attackRows.size(), 2);
        QCOMPARE(c.attackRows[0],
                 (CharacterAttackRow{QStringLiteral("Боевой посох"), QStringLiteral("+2"),
                                     QStringLiteral("1d6-1 дробящий"), QStringLiteral("weapon"), std::nullopt}));
        QCOMPARE(c.attackRows[1].kind, QStringLiteral("manual"));
        // Index 0 is a real position, which is why the field is optional: the weapon row above has
        // nullopt, and reading that as 0 would point it at this manual row.
        QCOMPARE(c.attackRows[1].manualIndex, std::optional<qint64>(0));

        QCOMPARE(c.inventoryGroups.size(), 3);
        QCOMPARE(c.inventoryGroups[0].key, QStringLiteral("weapon"));
        QCOMPARE(c.inventoryGroups[0].label, QStringLiteral("Оружие"));
        const CharacterInventoryEntry& staff = c.inventoryGroups[0].entries[0];
        QCOMPARE(staff.source, QStringLiteral("base"));
        QCOMPARE(staff.id, qint64(3));
        QCOMPARE(staff.count, qint64(1));
        QVERIFY(staff.equipped);
        QCOMPARE(staff.type, QStringLiteral("weapon"));
        QCOMPARE(staff.item.name, QStringLiteral("Боевой посох"));
        QCOMPARE(staff.item.description, std::optional<QString>(QStringLiteral("Крепкий деревянный посох.")));
        QCOMPARE(staff.item.damage, std::optional<QString>(QStringLiteral("1d6 дробящий")));
        // A weapon has damage and no armour class; the leather armour below has it the other way
        // round. The missing one is nullopt in both cases.
        QCOMPARE(staff.item.armorClass, std::nullopt);
        QCOMPARE(staff.item.subtype, std::optional<qint64>(1));
        const CharacterInventoryEntry& leather = c.inventoryGroups[1].entries[0];
        QCOMPARE(leather.item.armorClass, std::optional<QString>(QStringLiteral("11 + модификатор Ловкости")));
        QCOMPARE(leather.item.damage, std::nullopt);
        const CharacterInventoryEntry& amulet = c.inventoryGroups[2].entries[1];
        QCOMPARE(amulet.source, QStringLiteral("custom"));
        // The staff has id 3 too, but with source "base". An id alone does not identify an entry;
        // the source has to be compared with it.
        QCOMPARE(amulet.id, qint64(3));
        QCOMPARE(amulet.item.subtype, std::nullopt);
        QCOMPARE(c.inventoryGroups[2].entries[0].count, qint64(2));

        // Names are joined in list order, with no sorting.
        QCOMPARE(c.classNames(), QStringLiteral("Волшебник / Воин"));
        // (17 - 10) / 2 is 3.5, rounded down to 3.
        QCOMPARE(c.abilityModifier(QStringLiteral("INT")), qint64(3));
    }

    void anEmptyObjectGivesEveryDefault_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addRow("empty object") << "{}";
        // A root that is no object is read like an empty one and does not throw.
        QTest::addRow("not an object") << "[1, 2]";
        QTest::addRow("null") << "null";
        // Null counts as absent, even for keys such as name that are strict about their type
        // otherwise.
        QTest::addRow("every key null")
            << R"({"id":null,"name":null,"avatar":null,"status":null,"is_completed":null,"version":null,"race":null,
                  "classes":null,"total_level":null,"alignment":null,"abilities":null,"death_saves":null,
                  "spell_slot_rows":null,"money":null,"background":null,"mastery":null,"experience_progress":null,
                  "inventory_groups":null,"component_labels":null})";
    }
    void anEmptyObjectGivesEveryDefault()
    {
        QFETCH(QString, json);
        const CharacterDetail c = CharacterDetail::fromJson(parse(json));
        // Comparing with a default-constructed value ties the fallbacks in fromJson to the
        // struct's own initial values. Changing a default in one place only makes this fail.
        QCOMPARE(c, CharacterDetail{});
        QCOMPARE(c.id, qint64(0));
        QCOMPARE(c.name, QString());
        QCOMPARE(c.avatar, QString());
        // The one top-level text with a default that isn't empty. It does not follow isCompleted,
        // which is false in the same value: the two are read from separate keys.
        QCOMPARE(c.status, QStringLiteral("completed"));
        QVERIFY(!c.isCompleted);
        QVERIFY(!c.race.has_value());
        QVERIFY(!c.alignment.has_value());
        QVERIFY(c.classes.isEmpty());
        QCOMPARE(c.hitPoints, qint64(0));
        QCOMPARE(c.deathSaves, (DeathSaves{0, 0}));
        QVERIFY(c.spells.isEmpty() && c.inventoryGroups.isEmpty() && c.spellSlotRows.isEmpty());
        QVERIFY(c.abilities.isEmpty() && c.componentLabels.isEmpty());
        QVERIFY(!c.background && !c.personalityTraits && !c.ideals && !c.bonds && !c.flaws);
        QCOMPARE(c.experienceProgress.progressPercent, 0.0);
        QVERIFY(!c.experienceProgress.isMaxLevel);
        QCOMPARE(c.money, CharacterMoney{});
        // Without classes the result is empty text, with no stray separator.
        QCOMPARE(c.classNames(), QString());
    }

    void integerKeysAreLenient_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("integer") << "27" << qint64(27);
        QTest::addRow("integer text") << R"("27")" << qint64(27);
        QTest::addRow("real truncated") << "27.9" << qint64(27);
        // Truncation goes toward zero, so -2.5 gives -2 and not -3. The ability modifier rounds
        // the other way, always down.
        QTest::addRow("negative real toward zero") << "-2.5" << qint64(-2);
        QTest::addRow("unparsable text") << R"("n/a")" << qint64(0);
        QTest::addRow("null") << "null" << qint64(0);
        // A flag is not taken as a number: true gives 0, not 1.
        QTest::addRow("flag") << "true" << qint64(0);
        QTest::addRow("object") << R"({"a": 1})" << qint64(0);
    }
    void integerKeysAreLenient()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        // hit_points stands for the integer keys of the character itself. The lines after it put
        // the same value into nested records, a map and a list.
        const CharacterDetail c = CharacterDetail::fromJson(withMember("hit_points", value));
        QCOMPARE(c.hitPoints, expected);
        // The same rule inside nested records and maps.
        const Json v = parse(value);
        QCOMPARE(DeathSaves::fromJson(Json{{"successes", v}}).successes, expected);
        QCOMPARE(CharacterMoney::fromJson(Json{{"pp", v}}).pp, expected);
        QCOMPARE(CharacterSpellSlotRow::fromJson(Json{{"total", v}}).total, expected);
        QCOMPARE(CharacterDetail::fromJson(Json{{"abilities", Json{{"STR", v}}}}).abilities.value("STR"), expected);
        // An unreadable element is kept as 0 and not dropped: a list holding only null gives a
        // list with one 0, so the length matches the JSON.
        QCOMPARE(CharacterMastery::fromJson(Json{{"weapons", Json::array({v})}}).weapons, QList<qint64>{expected});
    }

    void optionalIntegersAreAbsentOnlyForNull_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<qint64>>("expected");
        // The empty text makes the loop below leave the key out, which is a different input from
        // the explicit null in the next row.
        QTest::addRow("missing") << QString() << std::optional<qint64>();
        QTest::addRow("null") << "null" << std::optional<qint64>();
        QTest::addRow("integer") << "30" << std::optional<qint64>(30);
        QTest::addRow("text") << R"("30")" << std::optional<qint64>(30);
        // The value is there but can't be read, so the result is a present 0. Only a missing key
        // or null gives nullopt.
        QTest::addRow("unparsable text reads 0") << R"("далеко")" << std::optional<qint64>(0);
    }
    void optionalIntegersAreAbsentOnlyForNull()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<qint64>, expected);
        // Pairs a JSON key with a function that reads the matching field, so three record types
        // are held to one rule. A new optional integer needs only another pair here.
        for (const auto& [key, read] :
             std::initializer_list<std::pair<const char*, std::function<std::optional<qint64>(const Json&)>>>{
                 {"distance", [](const Json& j) { return CharacterSpell::fromJson(j).distance; }},
                 {"subtype", [](const Json& j) { return CharacterInventoryItem::fromJson(j).subtype; }},
                 {"manual_index", [](const Json& j) { return CharacterAttackRow::fromJson(j).manualIndex; }}}) {
            // Starts as an object on purpose: in the missing row the reader gets {} and not a JSON
            // null.
            Json json = Json::object();
            if (!value.isEmpty()) {
                json[key] = parse(value);
            }
            QCOMPARE(read(json), expected);
        }
    }

    void trimmedTextsDropBlankValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        // Text made only of spaces is trimmed to nothing and then counts as absent, the same as
        // empty text and null.
        QTest::addRow("blank") << R"("   ")" << std::optional<QString>();
        QTest::addRow("empty") << R"("")" << std::optional<QString>();
        QTest::addRow("null") << "null" << std::optional<QString>();
        QTest::addRow("padded") << R"("  1 час ")" << std::optional<QString>(QStringLiteral("1 час"));
        // These three keys accept a number and turn it into text, where the strict text keys would
        // throw.
        QTest::addRow("number becomes its text") << "10" << std::optional<QString>(QStringLiteral("10"));
    }
    void trimmedTextsDropBlankValues()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, expected);
        for (const char* key : {"duration", "casting_time", "required_components"}) {
            const CharacterSpell spell = CharacterSpell::fromJson(Json{{key, parse(value)}});
            // The key is turned into a std::string because == on two const char pointers would
            // compare addresses. All the branches name members of spell, so the reference binds to
            // the field itself and not to a temporary.
            const std::optional<QString>& read = std::string(key) == "duration"       ? spell.duration
                                                 : std::string(key) == "casting_time" ? spell.castingTime
                                                                                      : spell.requiredComponents;
            QCOMPARE(read, expected);
        }
    }

    void aNonTextUnderATextKeyFailsTheWholeRead_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addRow("character name") << R"({"name": 42})";
        // The avatar looks like a number, "2" in the fixture, but is text: an unquoted 3 is
        // refused.
        QTest::addRow("avatar as number") << R"({"avatar": 3})";
        QTest::addRow("status as flag") << R"({"status": true})";
        QTest::addRow("background as object") << R"({"background": {"text": "x"}})";
        QTest::addRow("flaws as array") << R"({"flaws": ["x"]})";
        QTest::addRow("race name") << R"({"race": {"name": 1}})";
        QTest::addRow("alignment name") << R"({"alignment": {"name": []}})";
        // One bad element is enough. The exception leaves fromJson, so the caller gets no
        // character at all, not one with the element skipped.
        QTest::addRow("class name") << R"({"classes": [{"name": 5}]})";
        QTest::addRow("language name") << R"({"languages": [{"name": false}]})";
        QTest::addRow("skill row value") << R"({"skill_rows": [{"value": 3}]})";
        QTest::addRow("skill row group") << R"({"skill_rows": [{"group": 1}]})";
        QTest::addRow("saving throw row name") << R"({"saving_throw_rows": [{"name": 1}]})";
        QTest::addRow("feature description") << R"({"features": [{"description": 1}]})";
        // Strict, although duration and casting_time of the same spell accept other types. The
        // rule belongs to the key, not to the record.
        QTest::addRow("spell description") << R"({"spells": [{"description": {}}]})";
        QTest::addRow("attack damage") << R"({"attack_rows": [{"damage": 7}]})";
        QTest::addRow("attack kind") << R"({"attack_rows": [{"kind": 1}]})";
        QTest::addRow("group label") << R"({"inventory_groups": [{"label": 1}]})";
        QTest::addRow("entry source") << R"({"inventory_groups": [{"entries": [{"source": 1}]}]})";
        QTest::addRow("entry type") << R"({"inventory_groups": [{"entries": [{"type": 1}]}]})";
        // Armour class is text because it can hold a formula such as the one in the fixture, so a
        // bare 14 is an error here and not a lenient integer.
        QTest::addRow("item armour class") << R"({"inventory_groups": [{"entries": [{"item": {"armor_class": 14}}]}]})";
        QTest::addRow("item name") << R"({"inventory_groups": [{"entries": [{"item": {"name": 14}}]}]})";
    }
    void aNonTextUnderATextKeyFailsTheWholeRead()
    {
        QFETCH(QString, json);
        // The cast to void discards the result openly, since only the exception matters here.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, static_cast<void>(CharacterDetail::fromJson(parse(json))));
    }

    void laxKeysAbsorbWrongShapes_data()
    {
        QTest::addColumn<QString>("json");
        // A single object is not taken as a list of one: its id is ignored and the list stays
        // empty.
        QTest::addRow("classes as object") << R"({"classes": {"id": 1}})";
        QTest::addRow("spells as text") << R"({"spells": "many"})";
        QTest::addRow("death saves as number") << R"({"death_saves": 3})";
        QTest::addRow("money as list") << R"({"money": [1, 2]})";
        QTest::addRow("abilities as list") << R"({"abilities": [10, 12]})";
        QTest::addRow("slot rows as text") << R"({"spell_slot_rows": "1"})";
        // The text is not read as a percentage either; a nested record needs an object.
        QTest::addRow("experience progress as text") << R"({"experience_progress": "50%"})";
        QTest::addRow("mastery as flag") << R"({"mastery": true})";
    }
    void laxKeysAbsorbWrongShapes()
    {
        QFETCH(QString, json);
        // Comparing the whole character shows that the wrong shape left no trace in a neighbouring
        // field, which a check of the one key would miss.
        QCOMPARE(CharacterDetail::fromJson(parse(json)), CharacterDetail{});
    }

    void listElementsThatAreNotObjectsReadAsDefaults()
    {
        // Here the lists have the right shape and only their elements are wrong, so the lists
        // themselves are kept.
        const CharacterDetail c = CharacterDetail::fromJson(parse(
            R"({"classes": [5, {"name": "Жрец", "level": "3"}], "inventory_groups": ["x", {"entries": [null]}],
                "spells": [[]], "spell_slot_rows": {"1": 4, "2": {"total": "2", "used": 1}}})"));
        // The 5 becomes a default class and keeps its place, so positions match the JSON. The
        // second element has no id, which gives 0, and its level "3" is read as a number.
        QCOMPARE(c.classes, (QList<CharacterClass>{CharacterClass{}, CharacterClass{0, QStringLiteral("Жрец"), 3}}));
        QCOMPARE(c.inventoryGroups.size(), 2);
        QCOMPARE(c.inventoryGroups[0], CharacterInventoryGroup{});
        // A default group is not blank: it gets the key and label of ordinary items, so it can be
        // shown as it is.
        QCOMPARE(c.inventoryGroups[0].key, QStringLiteral("item"));
        QCOMPARE(c.inventoryGroups[0].label, QStringLiteral("Предметы"));
        // A null inside a list is an element like any other and gives a default entry; it does not
        // shorten the list.
        QCOMPARE(c.inventoryGroups[1].entries, QList<CharacterInventoryEntry>{CharacterInventoryEntry{}});
        QCOMPARE(c.spells, QList<CharacterSpell>{CharacterSpell{}});
        // The bare 4 is not taken as the total: a row that is no object reads as 0 of 0. The other
        // key of the map is read normally, with "2" as 2.
        QCOMPARE(c.spellSlotRows.value(QStringLiteral("1")), (CharacterSpellSlotRow{0, 0}));
        QCOMPARE(c.spellSlotRows.value(QStringLiteral("2")), (CharacterSpellSlotRow{2, 1}));
    }

    void nestedDefaults()
    {
        const CharacterInventoryEntry entry = CharacterInventoryEntry::fromJson(Json::object());
        QCOMPARE(entry.source, QStringLiteral("base"));
        QCOMPARE(entry.type, QStringLiteral("item"));
        QVERIFY(!entry.equipped);
        // The item key is missing altogether, and the nested item still gets its placeholder name,
        // so an entry has a name to show.
        QCOMPARE(entry.item.name, QStringLiteral("Неизвестный предмет"));
        const CharacterAttackRow attack = CharacterAttackRow::fromJson(Json::object());
        // Missing attack texts become a dash and missing bonuses "+0". They are meant to be shown
        // directly and are not empty like the character's own name.
        QCOMPARE(attack.attack, QStringLiteral("-"));
        QCOMPARE(attack.damage, QStringLiteral("-"));
        QCOMPARE(attack.kind, QStringLiteral("default"));
        QCOMPARE(CharacterSkillRow::fromJson(Json::object()).value, QStringLiteral("+0"));
        QCOMPARE(CharacterSavingThrowRow::fromJson(Json::object()).value, QStringLiteral("+0"));
    }

    void raceAndAlignmentAreAbsentOnlyWhenMissingOrNull_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("name");
        QTest::addRow("missing") << QString() << false << QString();
        QTest::addRow("null") << "null" << false << QString();
        // A number is no race record, but it is not null either. The race is present with an empty
        // name, so has_value() does not promise a name to show.
        QTest::addRow("number") << "5" << true << QString();
        QTest::addRow("object") << R"({"name": "Дварф"})" << true << QStringLiteral("Дварф");
    }
    void raceAndAlignmentAreAbsentOnlyWhenMissingOrNull()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(QString, name);
        const CharacterDetail race = CharacterDetail::fromJson(withMember("race", value));
        // The presence check comes first, since QCOMPARE leaves the function on a mismatch. The
        // names below are then only read from an optional that holds a value.
        QCOMPARE(race.race.has_value(), present);
        const CharacterDetail alignment = CharacterDetail::fromJson(withMember("alignment", value));
        QCOMPARE(alignment.alignment.has_value(), present);
        if (present) {
            QCOMPARE(race.race->name, name);
            QCOMPARE(alignment.alignment->name, name);
        }
    }

    void flagsAreTrueOnlyForTheBooleanTrue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::addRow("true") << "true" << true;
        QTest::addRow("false") << "false" << false;
        // Numbers are read leniently from text, but flags are not: both "true" in quotes and 1
        // give false.
        QTest::addRow("text true") << R"("true")" << false;
        QTest::addRow("one") << "1" << false;
        QTest::addRow("null") << "null" << false;
    }
    void flagsAreTrueOnlyForTheBooleanTrue()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        const Json v = parse(value);
        QCOMPARE(CharacterDetail::fromJson(Json{{"is_completed", v}}).isCompleted, expected);
        QCOMPARE(CharacterSpell::fromJson(Json{{"concentration", v}}).concentration, expected);
        QCOMPARE(CharacterInventoryEntry::fromJson(Json{{"equipped", v}}).equipped, expected);
        QCOMPARE(CharacterSkillRow::fromJson(Json{{"proficient", v}}).proficient, expected);
        // The keys of this record are written in camel case, unlike the underscored keys of the
        // rest of the JSON. Spelling it is_max_level here would read as absent.
        QCOMPARE(ExperienceProgress::fromJson(Json{{"isMaxLevel", v}}).isMaxLevel, expected);
    }

    void progressPercentIsALenientReal_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("expected");
        QTest::addRow("real") << "55.5" << 55.5;
        // A JSON integer is accepted and widened, so 40 gives 40.0.
        QTest::addRow("integer") << "40" << 40.0;
        QTest::addRow("text") << R"("55.5")" << 55.5;
        // Unreadable text gives 0.0 and does not throw, like the integer rule.
        QTest::addRow("unparsable") << R"("half")" << 0.0;
        QTest::addRow("null") << "null" << 0.0;
    }
    void progressPercentIsALenientReal()
    {
        QFETCH(QString, value);
        QFETCH(double, expected);
        QCOMPARE(ExperienceProgress::fromJson(Json{{"progressPercent", parse(value)}}).progressPercent, expected);
    }

    void listsOfTextTakeEachElementsTextForm()
    {
        const CharacterDetail c = CharacterDetail::fromJson(parse(
            R"({"saving_throws": ["DEX", 3, null], "component_labels": {"V": "Вербальный", "X": 5, "N": null}})"));
        // Inside a list each element is replaced by its text form, so 3 becomes "3" and null
        // becomes the word "null". The three positions are kept.
        QCOMPARE(c.savingThrows, (QStringList{QStringLiteral("DEX"), QStringLiteral("3"), QStringLiteral("null")}));
        QCOMPARE(c.componentLabels.value(QStringLiteral("X")), QStringLiteral("5"));
        // A map treats null differently: the key stays and its value is empty. contains() is
        // needed because value() gives an empty text for a missing key too, so the next line alone
        // would not tell the cases apart.
        QVERIFY(c.componentLabels.contains(QStringLiteral("N")));
        QCOMPARE(c.componentLabels.value(QStringLiteral("N")), QString());
        const CharacterSpell spell = CharacterSpell::fromJson(parse(R"({"components": ["V", 1]})"));
        QCOMPARE(spell.components, (QStringList{QStringLiteral("V"), QStringLiteral("1")}));
    }

    void abilityModifierFloors_data()
    {
        QTest::addColumn<QString>("abilities");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("12") << R"({"STR": 12})" << qint64(1);
        QTest::addRow("10") << R"({"STR": 10})" << qint64(0);
        // (9 - 10) / 2 is -0.5 and must go down to -1. Plain integer division would cut it to 0,
        // so the odd scores below 10 are the rows that catch a lost floor.
        QTest::addRow("9") << R"({"STR": 9})" << qint64(-1);
        QTest::addRow("8") << R"({"STR": 8})" << qint64(-1);
        QTest::addRow("7") << R"({"STR": 7})" << qint64(-2);
        QTest::addRow("20") << R"({"STR": 20})" << qint64(5);
        // (1 - 10) / 2 is -4.5, rounded down to -5.
        QTest::addRow("1") << R"({"STR": 1})" << qint64(-5);
        // The object has DEX but no STR. A missing score counts as 10 and gives 0; counting it as
        // 0 would give -5.
        QTest::addRow("missing counts as 10") << R"({"DEX": 18})" << qint64(0);
        // The score passes through the lenient integer first: "15" becomes 15, and 2.5 is rounded
        // down to 2.
        QTest::addRow("text score") << R"({"STR": "15"})" << qint64(2);
    }
    void abilityModifierFloors()
    {
        QFETCH(QString, abilities);
        QFETCH(qint64, expected);
        const CharacterDetail c = CharacterDetail::fromJson(Json{{"abilities", parse(abilities)}});
        QCOMPARE(c.abilityModifier(QStringLiteral("STR")), expected);
    }

    void canEquipOnlyWeaponsAndArmour_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("expected");
        QTest::addRow("weapon") << "weapon" << true;
        QTest::addRow("armor") << "armor" << true;
        QTest::addRow("item") << "item" << false;
        // The comparison is case-sensitive, so the type has to arrive in lower case.
        QTest::addRow("upper case") << "Weapon" << false;
        QTest::addRow("shield") << "shield" << false;
    }
    void canEquipOnlyWeaponsAndArmour()
    {
        QFETCH(QString, type);
        QFETCH(bool, expected);
        // Only the type is given and the rest of the entry is defaults, so the answer depends on
        // the type alone and not on the item or on whether it is equipped.
        QCOMPARE(CharacterInventoryEntry::fromJson(Json{{"type", toStd(type)}}).canEquip(), expected);
    }

    void spellPayloadHoldsEveryFieldWithNullsForAbsentValues()
    {
        const CharacterDetail c = CharacterDetail::fromJson(fixture::character());
        // The second spell of the fixture has a value for each optional field, so this payload
        // shows the filled form of every key.
        const Json full = c.spells[1].toSpellPayload();
        // The dump is compared as text, which fixes the order of the keys along with their values.
        QCOMPARE(
            QString::fromStdString(full.dump()),
            QStringLiteral(R"({"id":11,"name":"Удержание личности","level":2,"description":"Гуманоид парализован.",)"
                           R"("components":["V","S","M"],"required_components":"небольшой прямой кусочек железа",)"
                           R"("distance":60,"duration":"Концентрация, вплоть до 1 минуты","concentration":true,)"
                           R"("casting_time":"1 действие"})"));
        // A default spell has the same ten keys. Absent optionals are written as null and not left
        // out, while the plain name stays an empty text and components an empty list.
        const Json empty = CharacterSpell{}.toSpellPayload();
        QCOMPARE(QString::fromStdString(empty.dump()),
                 QStringLiteral(R"({"id":0,"name":"","level":0,"description":null,"components":[],)"
                                R"("required_components":null,"distance":null,"duration":null,"concentration":false,)"
                                R"("casting_time":null})"));
    }

    void copiesReplaceOnlyWhatIsGiven()
    {
        const CharacterDetail original = CharacterDetail::fromJson(fixture::character());
        // An empty set of changes has to give an equal character, which would expose a field that
        // copyWith forgets to carry over.
        QCOMPARE(original.copyWith({}), original);

        // Zero is a given value, not a missing one: tempHp goes from 3 to 0. Only members that are
        // not named keep their old value.
        const CharacterDetail hp = original.copyWith({.currentHp = 5, .tempHp = 0});
        QCOMPARE(hp.currentHp, qint64(5));
        QCOMPARE(hp.tempHp, qint64(0));
        // The expected value is changed by hand from the original, so the comparison covers the
        // fields that were not meant to change as well.
        CharacterDetail expected = original;
        expected.currentHp = 5;
        expected.tempHp = 0;
        QCOMPARE(hp, expected);

        // A copy of the map is edited, because original is const and is compared with the result
        // further down.
        QMap<QString, CharacterSpellSlotRow> rows = original.spellSlotRows;
        // Only the used count is replaced: the total of 4 stays and 1 becomes 3.
        rows[QStringLiteral("1")] = rows[QStringLiteral("1")].copyWith(3);
        QCOMPARE(rows[QStringLiteral("1")], (CharacterSpellSlotRow{4, 3}));
        QList<CharacterInventoryGroup> groups = original.inventoryGroups;
        // The list passed in replaces the group's entries and is not merged with them. The second
        // entry, marked as equipped, becomes the only one, while key and label are kept.
        groups[0] = groups[0].copyWith({groups[0].entries[1].copyWith(true)});
        // Designated initialisers have to follow the order in which the members are declared, so a
        // new change must be put in at its own place in this list.
        const CharacterDetail all = original.copyWith({.version = 8,
                                                       .armor = 13,
                                                       .deathSaves = original.deathSaves.copyWith(3, std::nullopt),
                                                       .usedSpellSlots = TextIntMap{{QStringLiteral("1"), 3}},
                                                       .spellSlotRows = rows,
                                                       .inventoryGroups = groups});
        QCOMPARE(all.version, qint64(8));
        QCOMPARE(all.armor, qint64(13));
        // The original was {1, 2}. The 3 replaces the first count, and nullopt leaves the 2 alone.
        QCOMPARE(all.deathSaves, (DeathSaves{3, 2}));
        // The map is replaced as a whole: the original also had level 2 with 2 used, and that
        // entry is gone.
        QCOMPARE(all.usedSpellSlots, (TextIntMap{{QStringLiteral("1"), 3}}));
        QCOMPARE(all.spellSlotRows, rows);
        QCOMPARE(all.inventoryGroups[0].entries.size(), 1);
        QVERIFY(all.inventoryGroups[0].entries[0].equipped);
        QCOMPARE(all.inventoryGroups[0].label, QStringLiteral("Оружие"));
        // The members below were not named in the copy and must still equal the original.
        QCOMPARE(all.name, original.name);
        QCOMPARE(all.currentHp, original.currentHp);
        QCOMPARE(all.spells, original.spells);
    }
};

// Supplies a main of its own, so this test has to be built as a separate program from other tests
// that do the same.
QTEST_GUILESS_MAIN(CharacterDetailTest)
#include "character_detail_test.moc"
