#pragma once

#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "features/level_up/domain/level_up_state.h"

#include <qcoro/qcorotask.h>

class LevelUpRepository;

using LevelUpValue = AsyncValue<LevelUpState>;

// The level-up of one character: loading, data or error. Created, it loads at once. A submit keeps the
// shown step visible while it runs; a conflict's fresh state replaces it as if the submit had succeeded;
// any other failure becomes the error with the step still shown.
class LevelUpController : public StateNotifier {
    Q_OBJECT
public:
    // `repository` must outlive the controller.
    LevelUpController(LevelUpRepository& repository, qint64 characterId, QObject* parent = nullptr);

    [[nodiscard]] const LevelUpValue& state() const noexcept { return m_state; }
    [[nodiscard]] qint64 characterId() const noexcept { return m_characterId; }
    [[nodiscard]] bool isSubmitting() const noexcept { return m_submitting; }

    // Never fails: a failure becomes the error state.
    QCoro::Task<> load();
    // Sends the current step's answer. Does nothing while a submit runs, without data or without a
    // current step. Never fails.
    QCoro::Task<> submit(Json payload);

private:
    void setState(LevelUpValue next);

    LevelUpRepository* m_repository;
    qint64 m_characterId;
    LevelUpValue m_state = LevelUpValue::loading();
    bool m_submitting = false;
};
