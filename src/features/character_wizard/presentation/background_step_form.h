#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>

#include <optional>

class EHButton;
class EHDropdown;
class EHTextField;
class WizardTextArea;

// The last step: the alignment and the character's story (background, personality traits, ideals,
// bonds, flaws). Nothing is required; its button finishes the creation.
class BackgroundStepForm : public WizardStepForm {
    Q_OBJECT
public:
    explicit BackgroundStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);

    void setSubmitting(bool submitting) override;

    [[nodiscard]] std::optional<qint64> alignmentId() const { return m_alignmentId; }
    [[nodiscard]] EHDropdown* alignmentDropdown() const { return m_alignment; }
    [[nodiscard]] Json payload() const;

private:
    std::optional<qint64> m_alignmentId;
    EHDropdown* m_alignment = nullptr;
    EHTextField* m_background = nullptr;
    QList<WizardTextArea*> m_areas; // traits, ideals, bonds, flaws
    EHButton* m_submit = nullptr;
};
