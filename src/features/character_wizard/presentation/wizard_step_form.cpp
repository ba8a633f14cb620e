#include "features/character_wizard/presentation/wizard_step_form.h"

#include "shared/ui/eh_button.h"

EHButton* WizardSubmitButton::create(const QString& label)
{
    auto* button = new EHButton(label, EHButtonVariant::primary);
    button->setObjectName(QStringLiteral("wizardStepSubmit"));
    button->setIconName(QStringLiteral("arrow_forward"));
    return button;
}

void WizardSubmitButton::setSubmitting(EHButton* button, bool submitting, const QString& label)
{
    button->setLabel(submitting ? QStringLiteral("Сохранение...") : label);
    button->setEnabled(!submitting);
}

WizardStepForm* createWizardStepForm(const WizardScreenData& screen, bool isSubmitting)
{
    // The step forms join here as they are built.
    Q_UNUSED(screen)
    Q_UNUSED(isSubmitting)
    return nullptr;
}
