/*
 * Loads a character from the backend, with a stored snapshot to fall back on, and saves freeform
 * edits of it. The two public methods only pass copies of the members to the static coroutines
 * fetch and save, which wait for the authorized options before they send anything. A fresh answer,
 * a snapshot and a saved answer all end in parseAnswer, so one set of rules reads them. Both paths
 * build their key with snapshotKey, so a save replaces what a later offline read finds.
 */
#include "features/character_sheet/data/laravel_character_sheet_repository.h"

#include "core/api/api_client.h"
#include "core/api/require_client.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/cache_fallback.h"

const QString LaravelCharacterSheetRepository::offlineMessage =
    QStringLiteral("Character is unavailable offline and has no cached snapshot.");
const QString LaravelCharacterSheetRepository::signedOutMessage =
    QStringLiteral("You need to sign in to view character details.");
const QString LaravelCharacterSheetRepository::missingMessage = QStringLiteral("Character data not found in response.");

namespace {

// The roster's snapshot; a saved edit makes it stale.
const QString listSnapshotKey = QStringLiteral("characters:list");

QString characterPath(qint64 characterId)
{
    return QStringLiteral("/characters/") + QString::number(characterId);
}

// Adapts parseAnswer to the signature the cached read expects; whether the body came from the
// cache makes no difference to the parse.
CharacterDetail parseCached(const Json& body, bool /*fromCache*/)
{
    return LaravelCharacterSheetRepository::parseAnswer(body);
}

} // namespace

LaravelCharacterSheetRepository::LaravelCharacterSheetRepository(ApiClient& client, AuthSessionStoreLoader sessionStore,
                                                                 ApiSnapshotStore& snapshots)
    : m_client(&client)
    , m_auth(AuthorizedOptions::withGeneralFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
    , m_snapshots(&snapshots)
{
}

QString LaravelCharacterSheetRepository::snapshotKey(qint64 characterId)
{
    return QStringLiteral("character:") + QString::number(characterId);
}

CharacterDetail LaravelCharacterSheetRepository::parseAnswer(const Json& body)
{
    const Json& character = jsonread::member(body, "character");
    // member() gives null for a missing key and for a body that is no object, so these cases fail
    // here too instead of giving a character of defaults.
    if (!character.is_object()) {
        throw GeneralFailure(missingMessage);
    }
    return CharacterDetail::fromJson(character);
}

QCoro::Task<CharacterDetail> LaravelCharacterSheetRepository::fetchCharacter(qint64 characterId)
{
    return fetch(m_client, m_auth, m_snapshots, characterId);
}

// Only the id and version of `current` are used. The character returned is read from the server's
// answer, not merged from `current` and the payload.
QCoro::Task<CharacterDetail> LaravelCharacterSheetRepository::updateFreeform(CharacterDetail current, Json payload)
{
    return save(m_client, m_auth, m_snapshots, std::move(current), std::move(payload));
}

QCoro::Task<HttpAnswer> LaravelCharacterSheetRepository::getCharacter(QPointer<ApiClient> client,
                                                                      RequestOptions options, qint64 characterId)
{
    const QString path = characterPath(characterId);
    HttpAnswer answer = co_await requireClient(client).get(path, std::move(options));
    // A null body is let through here; parseAnswer throws the same failure when it is given one.
    if (!answer.body.is_null() && !answer.body.is_object()) {
        // Not an answer to keep as the snapshot: the snapshot store holds objects only.
        throw GeneralFailure(missingMessage);
    }
    co_return answer;
}

QCoro::Task<CharacterDetail> LaravelCharacterSheetRepository::fetch(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                                    ApiSnapshotStore* snapshots, qint64 characterId)
{
    // Signed out fails here, before any request and without looking at the snapshot.
    const RequestOptions options = co_await auth();
    // getCharacter takes its arguments by value, so the running request does not depend on the
    // captures of this lambda.
    const SnapshotFetch request = [client, options, characterId] { return getCharacter(client, options, characterId); };
    const SnapshotParse<CharacterDetail> parse = parseCached;
    const CacheFallbackOptions cache(snapshotKey(characterId), offlineMessage, SnapshotWriteOrder::WriteThenParse);
    CachedRead<CharacterDetail> read = co_await CacheFallback::read<CharacterDetail>(snapshots, cache, request, parse);
    co_return std::move(read.value);
}

QCoro::Task<CharacterDetail> LaravelCharacterSheetRepository::save(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                                   ApiSnapshotStore* snapshots, CharacterDetail current,
                                                                   Json payload)
{
    // The version the editor started from, whatever the payload says: the server refuses the edit
    // when the character changed meanwhile.
    Json body = payload.is_object() ? std::move(payload) : Json::object();
    // With version 7 and a payload that is not an object, the body is just {"expected_version":
    // 7}.
    body["expected_version"] = current.version;

    const RequestOptions options = co_await auth();
    const QString path = characterPath(current.id) + QStringLiteral("/freeform");
    const std::optional<Json> requestBody = std::move(body);
    // The client is looked up only after the wait above, because a QPointer becomes null if its
    // object is destroyed meanwhile.
    HttpAnswer answer = co_await requireClient(client).put(path, requestBody, options);

    Json saved = answer.body.is_null() ? Json::object() : std::move(answer.body);
    // An answer without the character replaces no snapshot.
    if (!jsonread::member(saved, "character").is_object()) {
        throw GeneralFailure(missingMessage);
    }
    const QString key = snapshotKey(current.id);
    co_await snapshots->put(key, saved);
    const QString listKey = listSnapshotKey;
    co_await snapshots->remove(listKey);
    // Both snapshots are updated by now, so a JsonTypeError from this parse leaves the saved
    // answer in the store.
    co_return parseAnswer(saved);
}
