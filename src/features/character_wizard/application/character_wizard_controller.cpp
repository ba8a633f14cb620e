/*
 * Runs the wizard's requests against the repository and publishes each outcome as a new state. The
 * three coroutines share one pattern: publish a busy state, await the repository, check that the
 * controller still exists, then log and publish the result. A failed load replaces the state with
 * an error, while a failed start or submit goes back to the earlier data with an error text. Both
 * startDraft and submitStep need data, so a load has to succeed first.
 */
#include "features/character_wizard/application/character_wizard_controller.h"

#include "core/logging/app_log_controller.h"
#include "features/character_wizard/domain/character_wizard_repository.h"

#include <QPointer>

CharacterWizardViewState CharacterWizardViewState::copyWith(bool submitting,
                                                            const std::optional<CharacterWizardDraft>& newDraft,
                                                            const std::optional<QString>& newError,
                                                            bool clearError) const
{
    CharacterWizardViewState next;
    next.bootstrap = bootstrap;
    // An absent new draft means "keep the current one", so a draft cannot be removed through this
    // method; reset builds a fresh state for that.
    next.draft = newDraft ? newDraft : draft;
    next.isSubmitting = submitting;
    // The old error is not consulted at all, so it vanishes on every copy that does not bring a
    // new one.
    next.errorMessage = clearError ? std::nullopt : newError;
    return next;
}

CharacterWizardController::CharacterWizardController(CharacterWizardRepository& repository, AppLogController& log,
                                                     QObject* parent)
    : StateNotifier(parent)
    , m_repository(&repository)
    , m_log(&log)
{
}

void CharacterWizardController::setState(CharacterWizardValue next)
{
    // The state is stored before the signal goes out, so listeners that read state() in their slot
    // see the new value.
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> CharacterWizardController::load()
{
    // The controller may be destroyed while the coroutine is suspended. This guard lives in the
    // coroutine and becomes null in that case.
    QPointer<CharacterWizardController> self(this);
    if (m_state.hasData()) {
        // The form turns busy without losing what it shows.
        setState(CharacterWizardValue::data(m_state.value()->copyWith(true, std::nullopt, std::nullopt, true)));
    }
    m_log->add(QStringLiteral("wizard.load begin"), AppLogKind::system);

    std::optional<CharacterWizardBootstrap> bootstrap;
    std::optional<CharacterWizardDraft> draft;
    std::exception_ptr failure;
    // The handler only keeps the exception. Logging and state changes use members, so they have to
    // wait until the guard has been checked.
    try {
        bootstrap = co_await m_repository->fetchBootstrap();
        // Both requests must succeed: if this one throws, the options already fetched are dropped
        // too. Having no draft is not a failure and simply leaves the value empty.
        draft = co_await m_repository->fetchCurrentDraft();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_log->add(QStringLiteral("wizard.load failed ") + errorText(failure), AppLogKind::error);
        setState(CharacterWizardValue::error(failure));
        co_return;
    }
    if (draft) {
        m_log->add(QStringLiteral("wizard.load resume draft ") + QString::number(draft->character.id) +
                       QStringLiteral(" ") + draft->currentStep,
                   AppLogKind::system);
    } else {
        m_log->add(QStringLiteral("wizard.load no active draft"), AppLogKind::system);
    }
    CharacterWizardViewState loaded;
    // Dereferencing is valid here because the failure branch has returned, so the first request
    // did deliver its options.
    loaded.bootstrap = std::move(*bootstrap);
    // The new state starts with isSubmitting false and no error, so publishing it also ends the
    // busy state set above.
    loaded.draft = std::move(draft);
    setState(CharacterWizardValue::data(std::move(loaded)));
}

// The name is taken by value so that it lives in the coroutine and does not depend on the caller's
// string.
QCoro::Task<> CharacterWizardController::startDraft(qint64 avatarIndex, qint64 classId, QString name, qint64 raceId)
{
    if (!m_state.hasData()) {
        co_return;
    }
    QPointer<CharacterWizardController> self(this);
    // This must be a copy, as the next line replaces m_state. Both outcomes are built from it, so
    // a state published during the request, for example by reset, is overwritten when the answer
    // arrives.
    const CharacterWizardViewState before = *m_state.value();
    setState(CharacterWizardValue::data(before.copyWith(true, std::nullopt, std::nullopt, true)));
    const QString trimmed = name.trimmed();
    m_log->add(QStringLiteral("wizard.start submit ") + trimmed + QStringLiteral(" class=") + QString::number(classId) +
                   QStringLiteral(" race=") + QString::number(raceId) + QStringLiteral(" avatar=") +
                   QString::number(avatarIndex),
               AppLogKind::auth);

    std::optional<CharacterWizardDraft> draft;
    std::exception_ptr failure;
    try {
        draft = co_await m_repository->startDraft(avatarIndex, classId, trimmed, raceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // The draft stays empty when the request throws, so the other branch has an exception to
    // describe.
    if (draft) {
        m_log->add(QStringLiteral("wizard.start success draft=") + QString::number(draft->character.id) +
                       QStringLiteral(" step=") + draft->currentStep,
                   AppLogKind::auth);
        setState(CharacterWizardValue::data(before.copyWith(false, draft, std::nullopt, true)));
    } else {
        const QString text = errorText(failure);
        m_log->add(QStringLiteral("wizard.start failed ") + text, AppLogKind::error);
        // Passing no draft keeps the one from before, and false for submitting lets the forms be
        // used again.
        setState(CharacterWizardValue::data(before.copyWith(false, std::nullopt, text)));
    }
}

QCoro::Task<> CharacterWizardController::submitStep(qint64 characterId, Json payload, QString step)
{
    if (!m_state.hasData()) {
        co_return;
    }
    QPointer<CharacterWizardController> self(this);
    const CharacterWizardViewState before = *m_state.value();
    setState(CharacterWizardValue::data(before.copyWith(true, std::nullopt, std::nullopt, true)));
    m_log->add(QStringLiteral("wizard.submit ") + step + QStringLiteral(" draft=") + QString::number(characterId),
               AppLogKind::auth);

    std::optional<CharacterWizardDraft> draft;
    std::exception_ptr failure;
    try {
        // The payload is moved because it is not needed again, but the step is passed without a
        // move since the failure log still uses it.
        draft = co_await m_repository->submitStep(characterId, std::move(payload), step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (draft) {
        m_log->add(QStringLiteral("wizard.submit next=") + draft->currentStep + QStringLiteral(" status=") +
                       draft->character.status,
                   AppLogKind::auth);
        // The new draft brings its own currentStep, so publishing it is also what moves the wizard
        // on.
        setState(CharacterWizardValue::data(before.copyWith(false, draft, std::nullopt, true)));
    } else {
        const QString text = errorText(failure);
        m_log->add(QStringLiteral("wizard.submit failed ") + step + QStringLiteral(" ") + text, AppLogKind::error);
        setState(CharacterWizardValue::data(before.copyWith(false, std::nullopt, text)));
    }
}

// Sends no request. From a loading or error state it only publishes loading, so the caller has to
// run load() to get data.
void CharacterWizardController::reset()
{
    if (!m_state.hasData()) {
        setState(CharacterWizardValue::loading());
        return;
    }
    // Only the options are carried over; the draft, the error and the busy flag fall back to their
    // defaults.
    CharacterWizardViewState start;
    start.bootstrap = m_state.value()->bootstrap;
    setState(CharacterWizardValue::data(std::move(start)));
}
