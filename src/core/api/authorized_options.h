#pragma once

#include "core/api/request_options.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// Yields the access token of the stored session, or nothing when nobody is signed in. Repositories
// pass a plain (non-coroutine) lambda that returns the session store's task, for example
//   [store] { return store->loadAccessToken(); }
// so that nothing captured has to outlive a suspension.
using AccessTokenLoader = std::function<QCoro::Task<std::optional<QString>>()>;

// Builds the failure a repository raises when nobody is signed in.
using SignedOutFailure = std::function<std::exception_ptr()>;

// The bearer header of every authorised request. The token is loaded from the session store before
// each request and never kept. Without a session or with an empty token it fails with the
// repository's own failure, before any request is sent or logged.
class AuthorizedOptions {
public:
    AuthorizedOptions(AccessTokenLoader loader, SignedOutFailure signedOut);

    // A GeneralFailure ("Exception: " + text) or a StateFailure ("Bad state: " + text) when signed out.
    [[nodiscard]] static AuthorizedOptions withGeneralFailure(AccessTokenLoader loader, QString text);
    [[nodiscard]] static AuthorizedOptions withStateFailure(AccessTokenLoader loader, QString text);

    // Options with "Authorization: Bearer <token>", or the signed-out failure.
    [[nodiscard]] QCoro::Task<RequestOptions> operator()() const;

    // The same for callers that hold no AuthorizedOptions.
    [[nodiscard]] static QCoro::Task<RequestOptions> load(AccessTokenLoader loader, SignedOutFailure signedOut);

    // Options carrying a token the caller already has (the auth repository's own session).
    [[nodiscard]] static RequestOptions bearer(const QString& token);

private:
    AccessTokenLoader m_loader;
    SignedOutFailure m_signedOut;
};
