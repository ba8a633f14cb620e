/*
 * Fetches one page of a character's history over the API and turns the JSON answer into entries
 * and paging numbers. fetchPage hands everything the request needs to getPage, which obtains the
 * authorized options, sends the request and gives the body to parsePage. A body without a list of
 * entries fails the whole page, while faulty entries or paging numbers are tolerated.
 */
#include "features/character_history/data/character_history_repository.h"

#include "core/api/api_client.h"
#include "core/api/require_client.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

#include <algorithm>

const QString CharacterHistoryRepository::signedOutMessage =
    QStringLiteral("You need to sign in to view the character history.");
const QString CharacterHistoryRepository::missingMessage = QStringLiteral("Character history not found in response.");

namespace {

} // namespace

CharacterHistoryRepository::CharacterHistoryRepository(ApiClient& client, AuthSessionStoreLoader sessionStore)
    : m_client(&client)
    , m_auth(AuthorizedOptions::withStateFailure(accessTokenLoader(std::move(sessionStore)), signedOutMessage))
{
}

QCoro::Task<CharacterHistoryPage> CharacterHistoryRepository::fetchPage(qint64 characterId, qint64 page) const
{
    // The client and the authorization are passed by value, so the running request does not depend
    // on this repository's members.
    return getPage(m_client, m_auth, characterId, page);
}

CharacterHistoryPage CharacterHistoryRepository::parsePage(const Json& body, qint64 requestedPage)
{
    using namespace jsonread;
    const Json& data = member(body, "data");
    if (!data.is_array()) {
        throw FormatFailure(missingMessage);
    }
    CharacterHistoryPage page;
    for (const Json& element : data) {
        // An element that yields no entry is counted and left out, so one bad record does not cost
        // the user the rest of the page.
        if (std::optional<CharacterHistoryEntry> entry = CharacterHistoryEntry::fromJson(element)) {
            page.entries.append(std::move(*entry));
        } else {
            ++page.skipped;
        }
    }
    const Json& meta = member(body, "meta");
    const std::optional<qint64> current = toIntOrNull(member(meta, "current_page"));
    // A missing or non-positive page number falls back to the one asked for: requesting page 3 and
    // getting 0 gives 3, so the next request is still for page 4.
    page.currentPage = current && *current >= 1 ? *current : requestedPage;
    page.perPage = std::max<qint64>(0, toInt(member(meta, "per_page")));
    const std::optional<qint64> total = toIntOrNull(member(meta, "total"));
    // The fallback counts the elements received, skipped ones included.
    page.total = total && *total >= 0 ? *total : qint64(data.size());
    // Without a usable last page there is nothing more to ask for.
    const std::optional<qint64> last = toIntOrNull(member(meta, "last_page"));
    page.lastPage = last && *last >= 1 ? *last : page.currentPage;
    return page;
}

QCoro::Task<CharacterHistoryPage>
CharacterHistoryRepository::getPage(QPointer<ApiClient> client, AuthorizedOptions auth, qint64 characterId, qint64 page)
{
    RequestOptions options = co_await auth();
    options.addQueryItem(QStringLiteral("page"), QString::number(page));
    options.addQueryItem(QStringLiteral("per_page"), QString::number(pageSize));
    const QString path = QStringLiteral("/characters/") + QString::number(characterId) + QStringLiteral("/history");
    // The client is checked only after the wait for authorization, during which it may have been
    // destroyed.
    const HttpAnswer answer = co_await requireClient(client).get(path, options);
    co_return parsePage(answer.body, page);
}
