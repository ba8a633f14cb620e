#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>
#include <QStringList>

class EHButton;
class QLineEdit;

// The characteristics step: the values the server computed (armour class, hit points, initiative...),
// each in a number field the player confirms or corrects.
class CharacteristicsStepForm : public WizardStepForm {
    Q_OBJECT
public:
    // What a characteristic card shows for a key.
    struct Presentation {
        QString label;
        QString subtitle;
        QString iconAsset;
    };

    explicit CharacteristicsStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    // The keys of "suggested" in lower case: armor, hit_points, initiative, passive_perception,
    // save_throw_difficulty and speed first (those present), then the others in first-seen order.
    [[nodiscard]] static QStringList characteristicOrderFor(const Json& suggested);
    [[nodiscard]] static Presentation presentationFor(const QString& key);

    [[nodiscard]] const QStringList& orderedKeys() const { return m_orderedKeys; }
    [[nodiscard]] QLineEdit* field(const QString& key) const;
    [[nodiscard]] Json payload() const;

private:
    QStringList m_orderedKeys;
    QList<QLineEdit*> m_fields;
    EHButton* m_submit = nullptr;
};
