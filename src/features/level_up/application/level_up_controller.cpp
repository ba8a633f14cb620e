/*
 * Runs one character's level-up against the repository and publishes each outcome as a new state
 * followed by changed(). Both coroutines turn what the repository throws into such a state and,
 * after the wait, touch members only if the controller still exists.
 */
#include "features/level_up/application/level_up_controller.h"

#include "core/async/detached.h"
#include "features/level_up/data/level_up_repository.h"

#include <QPointer>

LevelUpController::LevelUpController(LevelUpRepository& repository, qint64 characterId, QObject* parent)
    : StateNotifier(parent)
    , m_repository(&repository)
    , m_characterId(characterId)
{
    // The task starts running at once, so changed() for the loading state goes out before a caller
    // can connect to it.
    runDetached(load());
}

void LevelUpController::setState(LevelUpValue next)
{
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> LevelUpController::load()
{
    QPointer<LevelUpController> self(this);
    setState(LevelUpValue::loading());
    std::optional<LevelUpState> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_repository->fetch(m_characterId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    setState(loaded ? LevelUpValue::data(std::move(*loaded)) : LevelUpValue::error(failure));
}

QCoro::Task<> LevelUpController::submit(Json payload)
{
    if (m_submitting || !m_state.hasData() || !m_state.value()->currentStep) {
        co_return;
    }
    QPointer<LevelUpController> self(this);
    // This copy survives the setState below, which replaces m_state; version and step are taken
    // from it, and a failure puts it back.
    const LevelUpState shown = *m_state.value();
    m_submitting = true;
    setState(LevelUpValue::loading(shown));

    std::optional<LevelUpState> next;
    std::exception_ptr failure;
    try {
        next = co_await m_repository->submit(m_characterId, shown.version, std::move(payload), *shown.currentStep);
    } catch (const LevelUpConflictException& conflict) {
        next = conflict.state();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Cleared before changed() goes out, so a listener asking isSubmitting() already gets false.
    m_submitting = false;
    setState(next ? LevelUpValue::data(std::move(*next)) : LevelUpValue::error(failure, shown));
}
