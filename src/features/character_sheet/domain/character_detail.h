#pragma once

#include "core/json/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The full character as the backend describes it under "character", and the records it is built
// from. Every record is an immutable value: a change is a copy with some fields replaced.
//
// Reading never fails on a missing key; every key has a default. Numbers are read leniently (an
// integer as is, another number truncated toward zero, a text parsed as a decimal number, anything
// else 0), nested objects and arrays of the wrong kind read as empty, and a list element that is
// not an object reads as a record of defaults. The one hard failure: a key that must hold text
// holding a number, a flag, an object or an array fails the whole read with a JsonTypeError, at
// every level of the character.

// Ability scores, slot counts and the like, keyed by text ("STR", "1"...).
using TextIntMap = QMap<QString, qint64>;

struct CharacterClass {
    qint64 id = 0;
    QString name;
    qint64 level = 0;

    bool operator==(const CharacterClass&) const = default;
    [[nodiscard]] static CharacterClass fromJson(const Json& json);
};

struct CharacterRace {
    QString name;

    bool operator==(const CharacterRace&) const = default;
    [[nodiscard]] static CharacterRace fromJson(const Json& json);
};

struct CharacterAlignment {
    QString name;

    bool operator==(const CharacterAlignment&) const = default;
    [[nodiscard]] static CharacterAlignment fromJson(const Json& json);
};

struct CharacterLanguage {
    QString name;

    bool operator==(const CharacterLanguage&) const = default;
    [[nodiscard]] static CharacterLanguage fromJson(const Json& json);
};

// A skill the character is proficient in; the sheet only needs its id.
struct CharacterSkill {
    qint64 id = 0;

    bool operator==(const CharacterSkill&) const = default;
    [[nodiscard]] static CharacterSkill fromJson(const Json& json);
};

// A skill line as the server formats it.
struct CharacterSkillRow {
    QString name;
    // The ability key the skill belongs to ("STR" ... "CHA"); compare without regard to case.
    QString group;
    // The bonus already formatted ("+3").
    QString value = QStringLiteral("+0");
    bool proficient = false;

    bool operator==(const CharacterSkillRow&) const = default;
    [[nodiscard]] static CharacterSkillRow fromJson(const Json& json);
};

struct CharacterSavingThrowRow {
    // The Russian three-letter ability abbreviation ("СИЛ" ... "ХАР"); compare without regard to case.
    QString name;
    QString value = QStringLiteral("+0");
    bool proficient = false;

    bool operator==(const CharacterSavingThrowRow&) const = default;
    [[nodiscard]] static CharacterSavingThrowRow fromJson(const Json& json);
};

struct DeathSaves {
    qint64 successes = 0;
    qint64 failures = 0;

    bool operator==(const DeathSaves&) const = default;
    [[nodiscard]] static DeathSaves fromJson(const Json& json);
    [[nodiscard]] DeathSaves copyWith(std::optional<qint64> newSuccesses, std::optional<qint64> newFailures) const;
};

struct CharacterFeature {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;

    bool operator==(const CharacterFeature&) const = default;
    [[nodiscard]] static CharacterFeature fromJson(const Json& json);
};

struct CharacterSpell {
    qint64 id = 0;
    QString name;
    // 0 is a cantrip.
    qint64 level = 0;
    std::optional<QString> description;
    // Component codes ("V", "S", "M"); CharacterDetail::componentLabels names them.
    QStringList components;
    std::optional<QString> requiredComponents;
    std::optional<qint64> distance;
    std::optional<QString> duration;
    bool concentration = false;
    std::optional<QString> castingTime;

    bool operator==(const CharacterSpell&) const = default;
    [[nodiscard]] static CharacterSpell fromJson(const Json& json);

    // The object the shared spell details sheet reads: "id", "name", "level", "description",
    // "components", "required_components", "distance", "duration", "concentration",
    // "casting_time", in this order, absent values as null.
    [[nodiscard]] Json toSpellPayload() const;
};

// Slots of one spell level. The screens show total minus used; the server's "available" is not kept.
struct CharacterSpellSlotRow {
    qint64 total = 0;
    qint64 used = 0;

    bool operator==(const CharacterSpellSlotRow&) const = default;
    [[nodiscard]] static CharacterSpellSlotRow fromJson(const Json& json);
    [[nodiscard]] CharacterSpellSlotRow copyWith(qint64 newUsed) const;
};

struct CharacterMoney {
    qint64 gp = 0;
    qint64 sp = 0;
    qint64 cp = 0;
    qint64 ep = 0;
    qint64 pp = 0;

    bool operator==(const CharacterMoney&) const = default;
    [[nodiscard]] static CharacterMoney fromJson(const Json& json);
};

// The armour and weapon kinds (item subtypes) the character is proficient with.
struct CharacterMastery {
    QList<qint64> armor;
    QList<qint64> weapons;

    bool operator==(const CharacterMastery&) const = default;
    [[nodiscard]] static CharacterMastery fromJson(const Json& json);
};

// Progress toward the next level. Unlike the rest of the character, its keys are in lower camel case.
struct ExperienceProgress {
    qint64 nextLevel = 0;
    qint64 currentXp = 0;
    qint64 nextLevelXp = 0;
    qint64 remainingXp = 0;
    // 0 to 100.
    double progressPercent = 0.0;
    bool isMaxLevel = false;

    bool operator==(const ExperienceProgress&) const = default;
    [[nodiscard]] static ExperienceProgress fromJson(const Json& json);
};

struct CharacterAttackRow {
    QString name;
    QString attack = QStringLiteral("-");
    QString damage = QStringLiteral("-");
    // "manual" for an attack entered by hand in the freeform editor; anything else is computed by
    // the server from the equipped weapons.
    QString kind = QStringLiteral("default");
    // The position of a manual attack among the character's manual attacks.
    std::optional<qint64> manualIndex;

    bool operator==(const CharacterAttackRow&) const = default;
    [[nodiscard]] static CharacterAttackRow fromJson(const Json& json);
};

struct CharacterInventoryItem {
    QString name = QStringLiteral("Неизвестный предмет");
    std::optional<QString> description;
    std::optional<QString> damage;
    // Free text, such as a number followed by a note.
    std::optional<QString> armorClass;
    // The armour or weapon kind, matched against CharacterMastery.
    std::optional<qint64> subtype;

    bool operator==(const CharacterInventoryItem&) const = default;
    [[nodiscard]] static CharacterInventoryItem fromJson(const Json& json);
};

// One inventory line. An entry is identified by (source, id): the same id may occur under two sources.
struct CharacterInventoryEntry {
    QString source = QStringLiteral("base");
    qint64 id = 0;
    qint64 count = 0;
    bool equipped = false;
    // "weapon" and "armor" can be equipped.
    QString type = QStringLiteral("item");
    CharacterInventoryItem item;

    bool operator==(const CharacterInventoryEntry&) const = default;
    [[nodiscard]] static CharacterInventoryEntry fromJson(const Json& json);
    [[nodiscard]] CharacterInventoryEntry copyWith(bool newEquipped) const;

    // True for the types "weapon" and "armor", exactly in lower case.
    [[nodiscard]] bool canEquip() const;
};

struct CharacterInventoryGroup {
    QString key = QStringLiteral("item");
    QString label = QStringLiteral("Предметы");
    QList<CharacterInventoryEntry> entries;

    bool operator==(const CharacterInventoryGroup&) const = default;
    [[nodiscard]] static CharacterInventoryGroup fromJson(const Json& json);
    [[nodiscard]] CharacterInventoryGroup copyWith(QList<CharacterInventoryEntry> newEntries) const;
};

// The fields CharacterDetail::copyWith can replace; a field left empty keeps its value.
struct CharacterDetailChanges {
    std::optional<qint64> version{};
    std::optional<qint64> armor{};
    std::optional<qint64> currentHp{};
    std::optional<qint64> tempHp{};
    std::optional<DeathSaves> deathSaves{};
    std::optional<TextIntMap> usedSpellSlots{};
    std::optional<QMap<QString, CharacterSpellSlotRow>> spellSlotRows{};
    std::optional<QList<CharacterInventoryGroup>> inventoryGroups{};
};

struct CharacterDetail {
    qint64 id = 0;
    QString name;
    // A built-in avatar number in decimal, or the web address of a picture; empty for none.
    QString avatar;
    QString status = QStringLiteral("completed");
    bool isCompleted = false;
    // The server's version of the character: the base of every queued command.
    qint64 version = 0;
    std::optional<CharacterRace> race;
    // One entry per class the character has levels in, in the server's order.
    QList<CharacterClass> classes;
    qint64 totalLevel = 0;
    qint64 experience = 0;
    std::optional<CharacterAlignment> alignment;
    // Keyed "STR", "DEX", "CON", "INT", "WIS", "CHA".
    TextIntMap abilities;
    qint64 armor = 0;
    qint64 hitPoints = 0;
    qint64 currentHp = 0;
    qint64 tempHp = 0;
    qint64 initiative = 0;
    qint64 speed = 0;
    qint64 passivePerception = 0;
    qint64 saveThrowDifficulty = 0;
    qint64 masteryBonus = 0;
    QStringList savingThrows;
    QList<CharacterSavingThrowRow> savingThrowRows;
    DeathSaves deathSaves;
    QList<CharacterSkill> skills;
    QList<CharacterSkillRow> skillRows;
    QList<CharacterFeature> features;
    // Known spells, cantrips included.
    QList<CharacterSpell> spells;
    // Display names of spell components by code.
    QMap<QString, QString> componentLabels;
    TextIntMap spellSlots;
    TextIntMap usedSpellSlots;
    // Keyed by the spell level in decimal.
    QMap<QString, CharacterSpellSlotRow> spellSlotRows;
    QList<CharacterLanguage> languages;
    CharacterMoney money;
    std::optional<QString> background;
    std::optional<QString> personalityTraits;
    std::optional<QString> ideals;
    std::optional<QString> bonds;
    std::optional<QString> flaws;
    CharacterMastery mastery;
    qint64 pendingLevelUps = 0;
    ExperienceProgress experienceProgress;
    QList<CharacterAttackRow> attackRows;
    QList<CharacterInventoryGroup> inventoryGroups;

    bool operator==(const CharacterDetail&) const = default;

    // The character object (the value under "character" of the backend's answer). Anything but an
    // object reads as an empty one.
    [[nodiscard]] static CharacterDetail fromJson(const Json& json);

    [[nodiscard]] CharacterDetail copyWith(CharacterDetailChanges changes) const;

    // The class names joined with " / " in list order; empty without classes.
    [[nodiscard]] QString classNames() const;
    // floor((score - 10) / 2), a missing ability counting as 10: 12 gives 1, 9 and 8 give -1.
    [[nodiscard]] qint64 abilityModifier(const QString& ability) const;
};
