/*
 * Loads the character list and deletes characters through the API, keeping the stored snapshots in
 * step. Both public calls hand copies of what they need to coroutines that do not use `this`. Each
 * first awaits the authorized options, then talks to the server; a load goes through CacheFallback
 * with the list snapshot, and a delete removes the snapshots it has made stale.
 */
#include "features/characters/data/laravel_characters_repository.h"

#include "core/api/api_client.h"
#include "core/api/require_client.h"
#include "core/errors/app_exception.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/cache_fallback.h"

const QString LaravelCharactersRepository::listSnapshotKey = QStringLiteral("characters:list");
const QString LaravelCharactersRepository::offlineMessage =
    QStringLiteral("Character list is unavailable offline and has no cached snapshot.");
const QString LaravelCharactersRepository::signedOutMessage =
    QStringLiteral("Нужно войти в аккаунт, прежде чем загружать персонажей.");

namespace {

// The flag is part of the signature SnapshotParse expects; cached and fresh bodies are parsed
// alike.
QList<CharacterListItem> parseList(const Json& body, bool /*fromCache*/)
{
    return CharacterListItem::listFromJson(body);
}

} // namespace

// The client and the snapshot store are kept by address and not owned. The store is held as a
// plain pointer, so it must outlive the repository and any task still running.
LaravelCharactersRepository::LaravelCharactersRepository(ApiClient& client, AuthSessionStoreLoader sessionStore,
                                                         ApiSnapshotStore& snapshots)
    : m_client(&client)
    , m_auth(AuthorizedOptions::withGeneralFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
    , m_snapshots(&snapshots)
{
}

// Character 42 gives "character:42", which cannot clash with the list's own key.
QString LaravelCharactersRepository::characterSnapshotKey(qint64 characterId)
{
    return QStringLiteral("character:") + QString::number(characterId);
}

QCoro::Task<QList<CharacterListItem>> LaravelCharactersRepository::fetchCharacters()
{
    return fetch(m_client, m_auth, m_snapshots);
}

QCoro::Task<> LaravelCharactersRepository::deleteCharacter(qint64 characterId)
{
    return remove(m_client, m_auth, m_snapshots, characterId);
}

// A null body passes the check and goes on to the parser. An array is refused, with "array" as the
// type named in the message.
QCoro::Task<HttpAnswer> LaravelCharactersRepository::getList(QPointer<ApiClient> client, RequestOptions options)
{
    const QString path = QStringLiteral("/characters");
    HttpAnswer answer = co_await requireClient(client).get(path, std::move(options));
    if (!answer.body.is_null() && !answer.body.is_object()) {
        // The list is an object; anything else is not an answer to keep as the snapshot.
        throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type 'Map<String, dynamic>?'")
                                .arg(QString::fromLatin1(answer.body.type_name())));
    }
    co_return answer;
}

QCoro::Task<QList<CharacterListItem>>
LaravelCharactersRepository::fetch(QPointer<ApiClient> client, AuthorizedOptions auth, ApiSnapshotStore* snapshots)
{
    // Signed out fails here, before any request and without looking at the snapshot.
    const RequestOptions options = co_await auth();
    // Captures copies and passes a fresh copy of the options on each call, so the request does not
    // depend on the locals of this coroutine.
    const SnapshotFetch request = [client, options] { return getList(client, options); };
    const SnapshotParse<QList<CharacterListItem>> parse = parseList;
    // The order asked for is to store first and parse second, so the shape check has to sit in
    // getList(), ahead of both.
    const CacheFallbackOptions cache(listSnapshotKey, offlineMessage, SnapshotWriteOrder::WriteThenParse);
    CachedRead<QList<CharacterListItem>> read =
        co_await CacheFallback::read<QList<CharacterListItem>>(snapshots, cache, request, parse);
    co_return std::move(read.value);
}

QCoro::Task<> LaravelCharactersRepository::remove(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                  ApiSnapshotStore* snapshots, qint64 characterId)
{
    const RequestOptions options = co_await auth();
    const QString path = QStringLiteral("/characters/") + QString::number(characterId);
    const std::optional<Json> noBody;
    co_await requireClient(client).deleteResource(path, noBody, options);
    // Only once the server deleted it: a failed delete leaves both snapshots as they were.
    const QString characterKey = characterSnapshotKey(characterId);
    // The character's own snapshot goes first, then the list that still names the character. If
    // the first removal throws, the second is not reached.
    co_await snapshots->remove(characterKey);
    const QString listKey = listSnapshotKey;
    co_await snapshots->remove(listKey);
}
