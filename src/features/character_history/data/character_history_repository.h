#pragma once

#include "core/api/authorized_options.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/character_history/domain/character_history_entry.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class ApiClient;

// A character's change history on the backend ("/characters/<id>/history", paged, newest first),
// with the backend's bearer tokens. The history is not kept offline: without a connection the read
// fails with the HTTP client's network failure, and the screen shows it.
//
// The answer is {"data": [entries], "meta": {"current_page", "per_page", "total", "last_page"}}.
// Entries are read leniently and one that cannot be read is left out rather than failing the page;
// an answer without a list under "data" is a FormatFailure.
class CharacterHistoryRepository {
public:
    static const QString signedOutMessage; // the StateFailure text without a session
    static const QString missingMessage;   // the FormatFailure text of an answer without "data"
    static constexpr int pageSize = 50;

    // The client must outlive the repository (the composition root orders them so).
    CharacterHistoryRepository(ApiClient& client, AuthSessionStoreLoader sessionStore);
    virtual ~CharacterHistoryRepository() = default;

    // Page `page` (from 1) of the character's history.
    [[nodiscard]] virtual QCoro::Task<CharacterHistoryPage> fetchPage(qint64 characterId, qint64 page) const;

    // The page of an answer body; `requestedPage` stands in for a missing "meta".
    [[nodiscard]] static CharacterHistoryPage parsePage(const Json& body, qint64 requestedPage);

private:
    static QCoro::Task<CharacterHistoryPage> getPage(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                     qint64 characterId, qint64 page);

    QPointer<ApiClient> m_client;
    AuthorizedOptions m_auth;
};
