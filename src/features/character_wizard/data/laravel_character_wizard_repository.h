#pragma once

#include "core/api/authorized_options.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/character_wizard/domain/character_wizard_repository.h"

#include <QPointer>

#include <exception>

class ApiClient;

// The message a player reads for a failed wizard request: the first validation message of the
// answer, else its "message" (unless the server failed with 500), else a text for a lost connection,
// else a plain "could not save" (with its own wording for the inventory step).
[[nodiscard]] QString wizardErrorMessage(const std::exception_ptr& error, const std::optional<QString>& step = {});

// CharacterWizardRepository on the backend ("/character-wizard/..."), with the stored session's bearer
// token. Drafts live on the server only: nothing is cached and nothing works offline.
class LaravelCharacterWizardRepository : public CharacterWizardRepository {
public:
    static const QString signedOutMessage;  // GeneralFailure without a session
    static const QString noDraftMessage;    // GeneralFailure: a start or submit answer without a draft
    static const QString connectionMessage; // no answer came back
    static const QString inventoryMessage;  // the inventory step failed otherwise
    static const QString genericMessage;    // any other failure

    // `client` must outlive the repository; the session store is asked before every request.
    LaravelCharacterWizardRepository(ApiClient& client, AuthSessionStoreLoader sessionStore);

    QCoro::Task<CharacterWizardBootstrap> fetchBootstrap() override;
    QCoro::Task<std::optional<CharacterWizardDraft>> fetchCurrentDraft() override;
    QCoro::Task<CharacterWizardDraft> startDraft(qint64 avatarIndex, qint64 classId, QString name,
                                                 qint64 raceId) override;
    QCoro::Task<CharacterWizardDraft> submitStep(qint64 characterId, Json payload, QString step) override;

private:
    // Static, with copies of what they need: a caller may drop the repository while they wait.
    static QCoro::Task<HttpAnswer> send(QPointer<ApiClient> client, AuthorizedOptions auth, QString method,
                                        QString path, std::optional<Json> body, std::optional<QString> step);
    static QCoro::Task<CharacterWizardBootstrap> bootstrap(QPointer<ApiClient> client, AuthorizedOptions auth);
    static QCoro::Task<std::optional<CharacterWizardDraft>> current(QPointer<ApiClient> client, AuthorizedOptions auth);
    static QCoro::Task<CharacterWizardDraft> post(QPointer<ApiClient> client, AuthorizedOptions auth, QString path,
                                                  Json body, std::optional<QString> step);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_auth;
};
