/*
 * Loads ruleset definitions over HTTP and falls back to a stored snapshot when the network fails.
 * Both fetch methods hand copies of the members to static coroutines: loadDefault takes the slug
 * of the first listed ruleset and passes it to loadDefinitions, which does the cached read for
 * both. The request options are awaited before each request, and the client pointer is checked
 * only after that wait, as the client may have gone meanwhile.
 */
#include "features/rulesets/data/ruleset_repository.h"

#include "core/api/api_client.h"
#include "core/api/require_client.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/cache_fallback.h"

const QString RulesetRepository::signedOutMessage =
    QStringLiteral("You need to sign in before loading ruleset definitions.");
const QString RulesetRepository::noActiveRulesetMessage = QStringLiteral("No active ruleset is available.");
const QString RulesetRepository::noSlugMessage = QStringLiteral("Ruleset response has no slug.");
const QString RulesetRepository::emptySlugMessage = QStringLiteral("Ruleset slug cannot be empty.");
const QString RulesetRepository::slugMismatchMessage =
    QStringLiteral("Ruleset response slug does not match the request.");
const QString RulesetRepository::offlineMessage =
    QStringLiteral("Ruleset is unavailable offline and has no cached snapshot.");

namespace {

// Keeps spellings of one slug from getting separate paths and snapshots: " Core " and "core" both
// become "core".
QString normalisedSlug(const QString& slug)
{
    return slug.trimmed().toLower();
}

} // namespace

RulesetRepository::RulesetRepository(ApiClient& client, ApiSnapshotStore& snapshots,
                                     AuthSessionStoreLoader sessionStore)
    : m_client(&client)
    , m_snapshots(&snapshots)
    , m_auth(AuthorizedOptions::withStateFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
{
}

// Does not normalise the slug itself: "core" gives "ruleset:core:definitions", while "Core" would
// name a different snapshot.
QString RulesetRepository::snapshotKey(const QString& normalisedSlug)
{
    return QStringLiteral("ruleset:") + normalisedSlug + QStringLiteral(":definitions");
}

QCoro::Task<RulesetLoadResult> RulesetRepository::fetchDefaultDefinitions()
{
    return loadDefault(m_client, m_auth, m_snapshots);
}

QCoro::Task<RulesetLoadResult> RulesetRepository::fetchDefinitions(QString slug)
{
    return loadDefinitions(m_client, m_auth, m_snapshots, std::move(slug));
}

QCoro::Task<RulesetLoadResult> RulesetRepository::loadDefault(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                              ApiSnapshotStore* snapshots)
{
    const RequestOptions options = co_await auth();
    // No snapshot stands in for this list: every failure, a network failure included, is the caller's.
    QCoro::Task<HttpAnswer> sending = requireClient(client).get(QStringLiteral("/rulesets"), options);
    const HttpAnswer answer = co_await std::move(sending);
    // This reference and those taken from it can point into answer.body, so the answer must stay
    // alive until the slug's text has been copied out.
    const Json& rulesets = jsonread::member(answer.body, "rulesets");
    if (!rulesets.is_array() || rulesets.empty()) {
        throw StateFailure(noActiveRulesetMessage);
    }
    const Json& first = rulesets.front();
    const Json& slug = jsonread::member(first, "slug");
    // A null slug is turned into an empty text here, so that it fails as a missing slug instead of
    // going through textForm.
    const QString slugText = slug.is_null() ? QString() : jsonread::textForm(slug);
    if (slugText.isEmpty()) {
        throw FormatFailure(noSlugMessage);
    }
    co_return co_await loadDefinitions(client, auth, snapshots, slugText);
}

QCoro::Task<RulesetLoadResult> RulesetRepository::loadDefinitions(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                                  ApiSnapshotStore* snapshots, QString slug)
{
    const QString normalised = normalisedSlug(slug);
    // Checked before the key and path are built, as an empty slug would ask for
    // "/rulesets//definitions".
    if (normalised.isEmpty()) {
        throw ArgumentFailure(QStringLiteral("slug"), emptySlugMessage);
    }
    const QString key = snapshotKey(normalised);
    const QString path = QStringLiteral("/rulesets/") + normalised + QStringLiteral("/definitions");

    // Signing in is checked inside the read, like the request itself; a signed-out failure is not a
    // network failure, so it never falls back to the snapshot.
    const SnapshotFetch fetch = [client, auth, path]() -> QCoro::Task<HttpAnswer> {
        // The values are passed as parameters because a coroutine copies those into its own frame.
        // Captures stay in the lambda object and would be lost if it were destroyed while the
        // request waits.
        return [](QPointer<ApiClient> c, AuthorizedOptions a, QString p) -> QCoro::Task<HttpAnswer> {
            const RequestOptions options = co_await a();
            co_return co_await requireClient(c).get(p, options);
        }(client, auth, path);
    };
    // An answer for another ruleset is refused (and not kept); the snapshot was checked when it was
    // stored, so it is taken as it is.
    const SnapshotParse<RulesetDefinitions> parse = [normalised](const Json& body, bool fromCache) {
        RulesetDefinitions definitions = RulesetDefinitions::fromJson(body);
        // The comparison is exact, so for the request "core" a parsed slug of "Core" is refused
        // too.
        if (!fromCache && definitions.ruleset.slug != normalised) {
            throw FormatFailure(slugMismatchMessage);
        }
        return definitions;
    };
    // Parsing, with the slug check in it, comes before writing, so a refused answer cannot replace
    // a good snapshot.
    const CacheFallbackOptions cache(key, offlineMessage, SnapshotWriteOrder::ParseThenWrite);
    CachedRead<RulesetDefinitions> read =
        co_await CacheFallback::read<RulesetDefinitions>(snapshots, cache, fetch, parse);
    co_return RulesetLoadResult{std::move(read.value)};
}
