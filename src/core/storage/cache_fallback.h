#pragma once

#include "core/api/api_errors.h"
#include "core/errors/app_exception.h"
#include "core/errors/http_failure.h"
#include "core/json/json.h"
#include "core/storage/api_snapshot_store.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

// When an answer is written to the snapshot store relative to parsing it.
enum class SnapshotWriteOrder {
    // Written first, then parsed: a newer answer replaces the snapshot even if it fails to parse.
    WriteThenParse,
    // Parsed (and checked) first; only an answer that parsed is written.
    ParseThenWrite,
};

// The settings of one cached read. (A constructor rather than an aggregate: see CacheFallback.)
struct CacheFallbackOptions {
    CacheFallbackOptions(QString key, QString offlineText,
                         SnapshotWriteOrder order = SnapshotWriteOrder::WriteThenParse)
        : cacheKey(std::move(key))
        , offlineMessage(std::move(offlineText))
        , writeOrder(order)
    {
    }

    // The repository's snapshot key ("characters:list", "character:12"...).
    QString cacheKey;
    // The StateFailure message when the network failed and there is no snapshot.
    QString offlineMessage;
    SnapshotWriteOrder writeOrder;
};

template <typename T> struct CachedRead {
    T value;
    // The value was parsed from the snapshot because the network failed.
    bool fromCache = false;
};

// Whether a failure of the HTTP client is a network failure (no connection, a time-out, an
// unclassified transport failure): only those fall back to the snapshot.
using NetworkFailurePredicate = std::function<bool(const std::exception_ptr&)>;
// The request of the read, sent with the bearer headers by the repository.
using SnapshotFetch = std::function<QCoro::Task<HttpAnswer>()>;
// Parses an answer body, or the cached object when `fromCache`, into the repository's result.
template <typename T> using SnapshotParse = std::function<T(const Json& body, bool fromCache)>;

// The cache-fallback read shared by the caching repositories: the server's answer is kept as a
// snapshot, and the snapshot stands in for the server only when the network failed.
//
// 1. Sends the read. 2. On an answer, takes its body (null counts as an empty object), stores it
// under the key and parses it, in the order the options give. 3. On a network failure, parses the
// stored snapshot instead, or fails with StateFailure(offlineMessage) when there is none.
// 4. Any other failure (an error status, a parse failure, a signed-out user) propagates unchanged,
// and the snapshot is neither read nor written. Database failures propagate too.
//
// "Network failure" is the HTTP client's rule (isNetworkFailure of core/api) unless a predicate
// is given.
//
// The callables must be named variables (or functions): GCC 12 destroys the captures of a lambda
// written inside a co_await expression twice, so temporaries are refused at compile time.
//     const auto fetch = [this] { return fetchCharacters(); };
//     co_await CacheFallback::read<CharacterList>(store, options, fetch, parse);
class CacheFallback {
public:
    template <typename T, typename Fetch, typename Parse>
    static QCoro::Task<CachedRead<T>> read(ApiSnapshotStore* store, const CacheFallbackOptions& options, Fetch&& fetch,
                                           Parse&& parse)
    {
        static_assert(std::is_lvalue_reference_v<Fetch> && std::is_lvalue_reference_v<Parse>,
                      "Name the fetch and parse callables first: a lambda written inside co_await loses its "
                      "captures twice with GCC 12.");
        return run<T>(store, options, SnapshotFetch(fetch), SnapshotParse<T>(parse),
                      NetworkFailurePredicate([](const std::exception_ptr& error) { return isNetworkFailure(error); }));
    }

    template <typename T, typename Fetch, typename Parse, typename IsNetworkFailure>
    static QCoro::Task<CachedRead<T>> read(ApiSnapshotStore* store, const CacheFallbackOptions& options, Fetch&& fetch,
                                           Parse&& parse, IsNetworkFailure&& isNetworkFailure)
    {
        static_assert(std::is_lvalue_reference_v<Fetch> && std::is_lvalue_reference_v<Parse> &&
                          std::is_lvalue_reference_v<IsNetworkFailure>,
                      "Name the fetch, parse and network-failure callables first: a lambda written inside "
                      "co_await loses its captures twice with GCC 12.");
        return run<T>(store, options, SnapshotFetch(fetch), SnapshotParse<T>(parse),
                      NetworkFailurePredicate(isNetworkFailure));
    }

private:
    template <typename T>
    static QCoro::Task<CachedRead<T>> run(ApiSnapshotStore* store, CacheFallbackOptions options, SnapshotFetch fetch,
                                          SnapshotParse<T> parse, NetworkFailurePredicate isNetworkFailure)
    {
        std::optional<HttpAnswer> answer;
        std::exception_ptr failure;
        try {
            answer = co_await fetch();
        } catch (...) {
            failure = std::current_exception();
        }

        if (answer) {
            Json body = answer->body.is_null() ? Json::object() : std::move(answer->body);
            if (options.writeOrder == SnapshotWriteOrder::ParseThenWrite) {
                T value = parse(body, false);
                co_await store->put(options.cacheKey, std::move(body));
                co_return CachedRead<T>{std::move(value), false};
            }
            co_await store->put(options.cacheKey, body);
            co_return CachedRead<T>{parse(body, false), false};
        }

        if (!isNetworkFailure || !isNetworkFailure(failure)) {
            std::rethrow_exception(failure);
        }
        std::optional<Json> cached = co_await store->get(options.cacheKey);
        if (!cached) {
            throw StateFailure(options.offlineMessage);
        }
        co_return CachedRead<T>{parse(*cached, true), true};
    }
};
