#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>
#include <QMap>

#include <optional>

class EHButton;
class EHChoiceCard;
class EHDropdown;
class EHText;
class EHTextField;

// The inventory step: the starting equipment, group by group (fixed items, one entry to choose, or a
// bundle to choose with an item for each of its parts), and the starting money. The only form that
// checks its answers before sending: every choice group needs a chosen entry and its items.
class InventoryStepForm : public WizardStepForm {
    Q_OBJECT
public:
    explicit InventoryStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    // The name of an entry's item ("Предмет" without one), else its options' names joined by " / ",
    // else "Вариант снаряжения".
    [[nodiscard]] static QString inventoryEntryLabel(const Json& entry);

    // The payload when every group is answered; otherwise nothing, and the message is shown.
    [[nodiscard]] std::optional<Json> buildPayload();
    void submit();

    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    void chooseEntry(int group, int entry);
    [[nodiscard]] std::optional<int> chosenEntry(int group) const;
    // The card of an entry, and the drop-down under a selector key (null for a concrete item).
    [[nodiscard]] EHChoiceCard* entryCard(int group, int entry) const;
    [[nodiscard]] EHDropdown* selector(const QString& key) const { return m_dropdowns.value(key); }
    [[nodiscard]] EHTextField* moneyField(const QString& coin) const { return m_money.value(coin); }

private:
    struct EntryView {
        int group = 0;
        int entry = 0;
        EHChoiceCard* card = nullptr;
        QList<QWidget*> selectors;
    };

    QWidget* groupCard(int position, const Json& group);
    QWidget* selectorFor(const QString& key, const Json& entry);
    void setError(std::optional<QString> error);
    void refresh();

    Json m_groups = Json::array();
    QMap<int, int> m_selectedEntry;
    QMap<QString, qint64> m_selectedItems;
    QMap<QString, EHTextField*> m_money;
    QMap<QString, EHDropdown*> m_dropdowns;
    QList<EntryView> m_entries;
    std::optional<QString> m_error;
    EHText* m_errorText = nullptr;
    EHButton* m_submit = nullptr;
    bool m_submitting = false;
};
