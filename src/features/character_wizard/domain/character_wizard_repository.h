#pragma once

#include "core/errors/app_exception.h"
#include "features/character_wizard/domain/character_wizard_models.h"

#include <qcoro/qcorotask.h>

#include <optional>

// A failed wizard request, carrying the one message the player reads (built by wizardErrorMessage).
// Its text is that message alone.
class CharacterWizardRequestException : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override { return message(); }
};

// The wizard's four requests. Every operation fails with CharacterWizardRequestException when the
// request failed over HTTP; other failures (nobody signed in, an unreadable answer) pass unchanged.
class CharacterWizardRepository {
public:
    virtual ~CharacterWizardRepository() = default;

    virtual QCoro::Task<CharacterWizardBootstrap> fetchBootstrap() = 0;
    // The user's unfinished draft, or nothing.
    virtual QCoro::Task<std::optional<CharacterWizardDraft>> fetchCurrentDraft() = 0;
    virtual QCoro::Task<CharacterWizardDraft> startDraft(qint64 avatarIndex, qint64 classId, QString name,
                                                         qint64 raceId) = 0;
    virtual QCoro::Task<CharacterWizardDraft> submitStep(qint64 characterId, Json payload, QString step) = 0;
};
