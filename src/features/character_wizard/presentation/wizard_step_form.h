#pragma once

#include "core/json/json.h"
#include "features/character_wizard/domain/character_wizard_models.h"

#include <QWidget>

class EHButton;

// The form of one wizard step, shown by the step host below the step's header. It keeps the player's
// choices in its own state, set up from the screen data when it is created, and hands its payload to
// the host through `submitted`; the host adds the step key. While a request runs the host calls
// setSubmitting(true): the form disables its choices and its submit button.
class WizardStepForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setSubmitting(bool submitting) = 0;

Q_SIGNALS:
    void submitted(const Json& payload);
};

// The submit button every step form ends with: "Продолжить" with a forward arrow (the background step
// passes its own label), primary, not full width; "Сохранение..." and disabled while submitting.
class WizardSubmitButton {
public:
    [[nodiscard]] static EHButton* create(const QString& label = QStringLiteral("Продолжить"));
    static void setSubmitting(EHButton* button, bool submitting, const QString& label = QStringLiteral("Продолжить"));
};

// The form for a screen type, or null for a type this program has no form for (the host then says so).
[[nodiscard]] WizardStepForm* createWizardStepForm(const WizardScreenData& screen, bool isSubmitting);
