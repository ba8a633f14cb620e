#pragma once

#include "core/api/authorized_options.h"
#include "core/errors/http_failure.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/character_sheet/domain/character_sheet_repository.h"

#include <QPointer>

class ApiClient;
class ApiSnapshotStore;

// CharacterSheetRepository on the backend's REST interface ("/characters/<id>" and its
// "/freeform"), with the backend's bearer tokens and error bodies.
//
// Reading works offline: every answer is stored as the snapshot "character:<id>" before it is
// parsed, and only a network failure (no connection, a time-out, an unclassified transport failure)
// reads that snapshot instead. A freeform save sends the version the edit was made against as
// "expected_version", stores the saved answer as the character's snapshot and drops the roster's
// snapshot, whose name or level may now be stale.
class LaravelCharacterSheetRepository : public CharacterSheetRepository {
public:
    static const QString offlineMessage;   // the StateFailure text offline without a snapshot
    static const QString signedOutMessage; // the GeneralFailure text without a session
    static const QString missingMessage;   // the GeneralFailure text of an answer without "character"

    // The client and the snapshot store must outlive the repository (the composition root orders
    // them so). `sessionStore` is asked for the stored session before every request.
    LaravelCharacterSheetRepository(ApiClient& client, AuthSessionStoreLoader sessionStore,
                                    ApiSnapshotStore& snapshots);

    QCoro::Task<CharacterDetail> fetchCharacter(qint64 characterId) override;
    QCoro::Task<CharacterDetail> updateFreeform(CharacterDetail current, Json payload) override;

    // "character:" followed by the id in decimal.
    [[nodiscard]] static QString snapshotKey(qint64 characterId);

    // The character of an answer body (or snapshot): its "character" must be an object, else a
    // GeneralFailure with missingMessage.
    [[nodiscard]] static CharacterDetail parseAnswer(const Json& body);

private:
    // Static, with copies of what they need: a caller may drop the repository while they wait.
    static QCoro::Task<CharacterDetail> fetch(QPointer<ApiClient> client, AuthorizedOptions auth,
                                              ApiSnapshotStore* snapshots, qint64 characterId);
    static QCoro::Task<CharacterDetail> save(QPointer<ApiClient> client, AuthorizedOptions auth,
                                             ApiSnapshotStore* snapshots, CharacterDetail current, Json payload);
    static QCoro::Task<HttpAnswer> getCharacter(QPointer<ApiClient> client, RequestOptions options, qint64 characterId);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_auth;
    ApiSnapshotStore* m_snapshots;
};
