/*
 * Turns a stored access token into request options, or raises the failure chosen when the object
 * was built. The factories differ only in the exception type their callback creates, and
 * operator() hands both stored callbacks to the static coroutine that does the work.
 */
#include "core/api/authorized_options.h"

#include "core/errors/app_exception.h"

AuthorizedOptions::AuthorizedOptions(AccessTokenLoader loader, SignedOutFailure signedOut)
    : m_loader(std::move(loader))
    , m_signedOut(std::move(signedOut))
{
}

AuthorizedOptions AuthorizedOptions::withGeneralFailure(AccessTokenLoader loader, QString text)
{
    // The text is captured by value, since the callback runs later, on each signed-out request.
    return AuthorizedOptions(std::move(loader), [text] { return std::make_exception_ptr(GeneralFailure(text)); });
}

AuthorizedOptions AuthorizedOptions::withStateFailure(AccessTokenLoader loader, QString text)
{
    return AuthorizedOptions(std::move(loader), [text] { return std::make_exception_ptr(StateFailure(text)); });
}

QCoro::Task<RequestOptions> AuthorizedOptions::operator()() const
{
    // Copies go into the coroutine: the repository holding this object may be gone when it resumes.
    return load(m_loader, m_signedOut);
}

// Parameters are taken by value so that they live in the coroutine frame across the suspension.
QCoro::Task<RequestOptions> AuthorizedOptions::load(AccessTokenLoader loader, SignedOutFailure signedOut)
{
    std::optional<QString> token;
    if (loader) {
        token = co_await loader();
    }
    // An empty loader leaves the token unset and so ends here too, like a missing session.
    if (!token || token->isEmpty()) {
        if (signedOut) {
            std::rethrow_exception(signedOut());
        }
        throw StateFailure(QStringLiteral("Authentication is required."));
    }
    co_return bearer(*token);
}

RequestOptions AuthorizedOptions::bearer(const QString& token)
{
    RequestOptions options;
    options.setHeader("Authorization", "Bearer " + token.toUtf8());
    return options;
}
