/*
 * Chooses the form class that matches a screen's type and keeps the look and busy state of the
 * submit button in one place. createWizardStepForm() builds the form from the screen data and then
 * sets its submitting state, so the host receives a form that already matches any request under
 * way.
 */
#include "features/character_wizard/presentation/wizard_step_form.h"

#include "features/character_wizard/presentation/abilities_step_form.h"
#include "features/character_wizard/presentation/background_step_form.h"
#include "features/character_wizard/presentation/characteristics_step_form.h"
#include "features/character_wizard/presentation/features_step_form.h"
#include "features/character_wizard/presentation/inventory_step_form.h"
#include "features/character_wizard/presentation/languages_step_form.h"
#include "features/character_wizard/presentation/skills_step_form.h"
#include "features/character_wizard/presentation/spells_step_form.h"
#include "shared/ui/eh_button.h"

EHButton* WizardSubmitButton::create(const QString& label)
{
    auto* button = new EHButton(label, EHButtonVariant::primary);
    button->setObjectName(QStringLiteral("wizardStepSubmit"));
    button->setIconName(QStringLiteral("arrow_forward"));
    return button;
}

// The label is written on each call, so a form that created its button with its own label has to
// pass it here too; otherwise the default replaces it when submitting ends.
void WizardSubmitButton::setSubmitting(EHButton* button, bool submitting, const QString& label)
{
    button->setLabel(submitting ? QStringLiteral("Сохранение...") : label);
    button->setEnabled(!submitting);
}

// Types are matched exactly, including case. The form is created without a parent, so the caller
// takes it over, and must check for null first.
WizardStepForm* createWizardStepForm(const WizardScreenData& screen, bool isSubmitting)
{
    WizardStepForm* form = nullptr;
    const QString& type = screen.type;
    if (type == QLatin1String("features")) {
        form = new FeaturesStepForm(screen);
    } else if (type == QLatin1String("skills")) {
        form = new SkillsStepForm(screen);
    } else if (type == QLatin1String("abilities")) {
        form = new AbilitiesStepForm(screen);
    } else if (type == QLatin1String("spells")) {
        form = new SpellsStepForm(screen);
    } else if (type == QLatin1String("inventory")) {
        form = new InventoryStepForm(screen);
    } else if (type == QLatin1String("characteristics")) {
        form = new CharacteristicsStepForm(screen);
    } else if (type == QLatin1String("languages")) {
        form = new LanguagesStepForm(screen);
    } else if (type == QLatin1String("background")) {
        form = new BackgroundStepForm(screen);
    }
    // Comes after construction because setSubmitting() works on the button and tiles that the
    // form's constructor makes.
    if (form) {
        form->setSubmitting(isSubmitting);
    }
    return form;
}
