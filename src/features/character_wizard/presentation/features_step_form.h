#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>
#include <QMap>

#include <optional>

class EHButton;
class SelectionTile;

// The features step: the class's and race's required features as information, and one choice per
// selectable group. Groups that carry the same title share one choice.
class FeaturesStepForm : public WizardStepForm {
    Q_OBJECT
public:
    explicit FeaturesStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    // The key a selectable group's choice is kept under: the first of "group", "name", "title" and
    // "id" that is not null, as trimmed text; "Группа " + (position + 1) when all are null or that
    // text is empty.
    [[nodiscard]] static QString groupKey(const Json& group, int position);

    [[nodiscard]] Json payload() const;
    [[nodiscard]] QList<SelectionTile*> tiles() const;

private:
    struct Option {
        QString groupKey;
        qint64 id = 0;
        SelectionTile* tile = nullptr;
    };

    void choose(const QString& groupKey, qint64 id);
    void refresh();

    QList<qint64> m_required;
    QStringList m_groupKeys; // distinct keys, in first-seen order
    QList<Option> m_options;
    QMap<QString, std::optional<qint64>> m_selectedByGroup;
    EHButton* m_submit = nullptr;
    bool m_submitting = false;
};
