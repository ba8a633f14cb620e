#pragma once

#include "core/api/authorized_options.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/characters/domain/characters_repository.h"

#include <QPointer>

class ApiClient;
class ApiSnapshotStore;

// CharactersRepository on the backend's REST interface ("/characters", "/characters/<id>"), with the
// backend's bearer tokens and error bodies.
//
// The list works offline: every answer is stored as the snapshot "characters:list" before it is
// parsed, and a network failure (no connection, a time-out, an unclassified transport failure)
// reads that snapshot instead. Every other failure (an error status, a signed-out user, a malformed
// answer, the local database) reaches the caller unchanged and leaves the snapshot alone.
class LaravelCharactersRepository : public CharactersRepository {
public:
    static const QString listSnapshotKey;  // "characters:list"
    static const QString offlineMessage;   // the StateFailure text offline without a snapshot
    static const QString signedOutMessage; // the GeneralFailure text without a session

    // The client and the snapshot store must outlive the repository (the composition root orders
    // them so). `sessionStore` is asked for the stored session before every request.
    LaravelCharactersRepository(ApiClient& client, AuthSessionStoreLoader sessionStore, ApiSnapshotStore& snapshots);

    QCoro::Task<QList<CharacterListItem>> fetchCharacters() override;
    QCoro::Task<> deleteCharacter(qint64 characterId) override;

    // The key of the sheet's snapshot of one character ("character:12").
    [[nodiscard]] static QString characterSnapshotKey(qint64 characterId);

private:
    // Static, with copies of what they need: a caller may drop the repository while they wait.
    static QCoro::Task<QList<CharacterListItem>> fetch(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                       ApiSnapshotStore* snapshots);
    static QCoro::Task<> remove(QPointer<ApiClient> client, AuthorizedOptions auth, ApiSnapshotStore* snapshots,
                                qint64 characterId);
    // The list request; an answer that is neither an object nor empty is a JsonTypeError.
    static QCoro::Task<HttpAnswer> getList(QPointer<ApiClient> client, RequestOptions options);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_auth;
    ApiSnapshotStore* m_snapshots;
};
