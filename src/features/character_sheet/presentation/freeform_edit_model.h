#pragma once

#include "core/json/json.h"
#include "features/character_sheet/domain/character_detail.h"
#include "features/rulesets/domain/ruleset_definitions.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

// The non-visual half of the freeform character editor: the edit records, the values the form
// starts from, the payload it sends, field validation and the wording of a failed save. The form
// widgets only carry these values; everything that decides what reaches the server lives here.
namespace freeformedit {

struct InventoryEditEntry {
    QString source;
    qint64 itemId = 0;
    QString name;
    QString type;
    qint64 count = 1;
    bool equipped = false;

    bool operator==(const InventoryEditEntry&) const = default;
};

struct SpellEditEntry {
    qint64 id = 0;
    QString name;
    qint64 level = 0;
    bool concentration = false;

    bool operator==(const SpellEditEntry&) const = default;
};

struct ManualAttackEditEntry {
    // Stable identity of the editor row: "saved-" + index (or name) for an attack the character
    // had, "new-" + a time stamp for one added here.
    QString key;
    QString name;
    QString attack;
    QString damage;

    bool operator==(const ManualAttackEditEntry&) const = default;
    [[nodiscard]] ManualAttackEditEntry copyWith(std::optional<QString> newName, std::optional<QString> newAttack,
                                                 std::optional<QString> newDamage) const;
    // An empty attack row with a fresh "new-" key.
    [[nodiscard]] static ManualAttackEditEntry fresh();
};

struct SelectorItem {
    qint64 id = 0;
    QString title;
    QString subtitle;
};

struct PickerEntry {
    qint64 id = 0;
    QString title;
    QString subtitle;
    std::optional<QString> badge;
    bool disabled = false;
};

// The integer fields and their allowed ranges.
struct IntFieldSpec {
    QString key;
    QString label;
    qint64 min = 0;
    qint64 max = 0;
};

// Everything the form edits, as plain values. `texts` holds one text per field key: "name",
// "experience", the combat keys, "ability:STR" ... "ability:CHA", "class:" + class id, and the
// five background keys.
struct FreeformEditValues {
    QMap<QString, QString> texts;
    QList<CharacterClass> classes;
    QSet<qint64> skillIds;
    QSet<qint64> featureIds;
    QSet<QString> savingThrows;
    QList<InventoryEditEntry> inventory;
    QList<SpellEditEntry> spells;
    QList<ManualAttackEditEntry> manualAttacks;

    // The values at the start of an edit of `character`: skills and features the catalogue does not
    // know are dropped, saving throws upper-cased, manual attacks taken from the attack rows.
    [[nodiscard]] static FreeformEditValues fromCharacter(const CharacterDetail& character,
                                                          const RulesetDefinitions& catalogue);

    // The payload of the save, keys in the order the server expects; integers from the trimmed
    // texts (the fields must have been validated).
    [[nodiscard]] Json payload() const;

    // Adds one of `item`: a further one of an existing "base" entry of that item, else a new entry.
    void addItem(const RulesetItem& item);
    // Adds `spell` unless it is already known. Answers whether it was added.
    bool addSpell(const RulesetSpell& spell);
};

inline const QStringList abilityKeys = {QStringLiteral("STR"), QStringLiteral("DEX"), QStringLiteral("CON"),
                                        QStringLiteral("INT"), QStringLiteral("WIS"), QStringLiteral("CHA")};
inline const QStringList backgroundKeys = {QStringLiteral("background"), QStringLiteral("personality_traits"),
                                           QStringLiteral("ideals"), QStringLiteral("bonds"), QStringLiteral("flaws")};

// The eight combat numbers of the main tab, in order.
[[nodiscard]] const QList<IntFieldSpec>& combatFields();
[[nodiscard]] IntFieldSpec experienceField();
[[nodiscard]] IntFieldSpec abilityField(const QString& key);
[[nodiscard]] IntFieldSpec classLevelField(const CharacterClass& characterClass);

// The message of an integer field holding `text`, or nothing when it is valid.
[[nodiscard]] std::optional<QString> intFieldError(const QString& text, qint64 min, qint64 max);
// The message of the name field, or nothing when it is valid.
[[nodiscard]] std::optional<QString> nameError(const QString& text);
// The message of a manual attack's name, or nothing when it is valid.
[[nodiscard]] std::optional<QString> attackNameError(const QString& text);

// The Russian label of an item type; an unknown type is shown as it is.
[[nodiscard]] QString typeLabel(const QString& type);

// What the player reads when saving failed.
[[nodiscard]] QString resolveError(const std::exception_ptr& error);

[[nodiscard]] QList<SelectorItem> skillItems(const RulesetDefinitions& catalogue);
[[nodiscard]] QList<SelectorItem> featureItems(const RulesetDefinitions& catalogue);
[[nodiscard]] QList<PickerEntry> itemPickerEntries(const RulesetDefinitions& catalogue);
[[nodiscard]] QList<PickerEntry> spellPickerEntries(const RulesetDefinitions& catalogue,
                                                    const QList<SpellEditEntry>& known);

// A search over a fixed list of titles and subtitles: each entry's texts are lower-cased once, so a
// keystroke costs one substring test per entry and nothing else.
class SearchIndex {
public:
    SearchIndex() = default;
    void reset(const QList<QPair<QString, QString>>& titlesAndSubtitles);
    // The positions of the entries whose title or subtitle holds `query` (trimmed, any case), in order;
    // every position for an empty query.
    [[nodiscard]] std::vector<int> matching(const QString& query) const;
    [[nodiscard]] int size() const { return int(m_texts.size()); }

private:
    std::vector<QPair<QString, QString>> m_texts;
};

} // namespace freeformedit
