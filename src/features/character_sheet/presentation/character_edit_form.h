#pragma once

#include "core/json/json.h"
#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/freeform_edit_model.h"
#include "features/character_sheet/presentation/sheet_section_tabs.h"
#include "features/rulesets/domain/ruleset_definitions.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class EHButton;
class EHIconButton;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace freeformedit {
class ValidatedField;
class SelectorTab;
class ManualAttackEditor;
} // namespace freeformedit

// The form of the freeform editor for one version of one character: the header with its close
// button, the tab bar, the seven tabs (all kept built, so switching keeps what was typed) and the
// save button. It is made for `identity` (id + ":" + version): a character that arrives with
// another version gets a fresh form.
//
// Saving validates every field of every tab first; an invalid field shows its message and selects
// the tab holding it ("attacks" for a blank attack name, else "main"). A failed save keeps all
// input and tells why in a passing message.
class CharacterEditForm : public QWidget {
    Q_OBJECT
public:
    // Sends the payload; fails with the save's failure.
    using SaveAction = std::function<QCoro::Task<>(Json payload)>;

    CharacterEditForm(const CharacterDetail& character, const RulesetDefinitions& catalogue, SaveAction save,
                      QWidget* parent = nullptr);
    ~CharacterEditForm() override;

    [[nodiscard]] static QString identityOf(const CharacterDetail& character);
    [[nodiscard]] const QString& identity() const { return m_identity; }

    [[nodiscard]] const QString& selectedTab() const { return m_selectedTab; }
    void selectTab(const QString& key);
    [[nodiscard]] static const QList<SheetTabMeta>& tabs();

    [[nodiscard]] bool isSaving() const { return m_saving; }
    // Checks every field, showing the messages; true when all are valid.
    bool validate();
    // What the form holds now.
    [[nodiscard]] freeformedit::FreeformEditValues values() const;
    // The save button.
    QCoro::Task<> save();

    // The tabs' actions, for the buttons and the tests.
    void addManualAttack();
    void removeManualAttack(const QString& key);
    void changeItemCount(int index, int delta);
    void removeItem(int index);
    void removeSpell(int index);
    // Open the pickers and add what is chosen.
    QCoro::Task<> pickItem();
    QCoro::Task<> pickSpell();

    // A text of the form by its key ("name", "experience", "ability:STR", "class:3", "background"...).
    [[nodiscard]] QLineEdit* lineEdit(const QString& key) const;
    [[nodiscard]] QPlainTextEdit* textArea(const QString& key) const;
    // The message shown under a field, or an empty text.
    [[nodiscard]] QString fieldMessage(const QString& key) const;

Q_SIGNALS:
    void savingChanged(bool saving);

private:
    QWidget* buildHeader();
    QWidget* buildMainTab(const CharacterDetail& character);
    QWidget* buildSelectorTab(const QString& key, const QList<freeformedit::SelectorItem>& items,
                              QSet<qint64>* selection);
    QWidget* buildAttacksTab(const CharacterDetail& character);
    QWidget* buildInventoryTab();
    QWidget* buildSpellsTab();
    QWidget* buildBackgroundTab();
    freeformedit::ValidatedField* addIntField(const freeformedit::IntFieldSpec& spec, const QString& text);
    void rebuildManualAttacks();
    void rebuildInventory();
    void rebuildSpells();
    void setSaving(bool saving);
    void close();

    QString m_identity;
    RulesetDefinitions m_catalogue;
    SaveAction m_saveAction;
    freeformedit::FreeformEditValues m_values;
    QString m_selectedTab = QStringLiteral("main");
    bool m_saving = false;

    QHash<QString, freeformedit::ValidatedField*> m_fields;
    QHash<QString, QPlainTextEdit*> m_areas;
    QHash<QString, freeformedit::ManualAttackEditor*> m_attackEditors;
    SheetSectionTabs* m_tabBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QHash<QString, QWidget*> m_pageByKey;
    EHIconButton* m_close = nullptr;
    EHButton* m_saveButton = nullptr;
    QVBoxLayout* m_attackList = nullptr;
    QVBoxLayout* m_inventoryList = nullptr;
    QVBoxLayout* m_spellList = nullptr;
};
