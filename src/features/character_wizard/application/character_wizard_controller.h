#pragma once

#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "features/character_wizard/domain/character_wizard_models.h"

#include <qcoro/qcorotask.h>

#include <optional>

class AppLogController;
class CharacterWizardRepository;

// What the wizard screen shows: the start options, the draft (none: the start form), whether a
// request runs (forms disable their controls) and the last failure's text.
struct CharacterWizardViewState {
    CharacterWizardBootstrap bootstrap;
    std::optional<CharacterWizardDraft> draft;
    bool isSubmitting = false;
    std::optional<QString> errorMessage;

    // Keeps the bootstrap; takes `draft` when given; every copy drops an earlier error unless it passes
    // a new one, and `clearError` drops it in any case.
    [[nodiscard]] CharacterWizardViewState copyWith(bool submitting,
                                                    const std::optional<CharacterWizardDraft>& newDraft = std::nullopt,
                                                    const std::optional<QString>& newError = std::nullopt,
                                                    bool clearError = false) const;
};

using CharacterWizardValue = AsyncValue<CharacterWizardViewState>;

// The wizard's state (loading, data or error) and its requests. One for the program's whole run, so
// a request that ends after the screen closed still lands here. Every transition is logged. Overlapping
// calls are not guarded: the screens disable their controls while `isSubmitting`.
class CharacterWizardController : public StateNotifier {
    Q_OBJECT
public:
    // `repository` and `log` must outlive the controller.
    CharacterWizardController(CharacterWizardRepository& repository, AppLogController& log, QObject* parent = nullptr);

    [[nodiscard]] const CharacterWizardValue& state() const noexcept { return m_state; }

    // Loads the start options and then the unfinished draft, if any (resumed where it stopped). Never
    // fails: a failure becomes the error state.
    QCoro::Task<> load();
    // Starts a draft with the trimmed name. Without data, does nothing. A failure stays in the data
    // as `errorMessage`, keeping what was shown.
    QCoro::Task<> startDraft(qint64 avatarIndex, qint64 classId, QString name, qint64 raceId);
    // Submits the current step's form; the answer's draft replaces the shown one. A failure keeps the
    // draft and sets `errorMessage`.
    QCoro::Task<> submitStep(qint64 characterId, Json payload, QString step);
    // Back to the start form with the options already loaded (loading when there are none).
    void reset();

private:
    void setState(CharacterWizardValue next);

    CharacterWizardRepository* m_repository;
    AppLogController* m_log;
    CharacterWizardValue m_state = CharacterWizardValue::loading();
};
