#include "features/auth/data/auth_session_store_loader.h"

#include "core/errors/app_exception.h"
#include "features/auth/data/auth_session_store.h"

namespace {

QCoro::Task<std::optional<QString>> loadToken(AuthSessionStoreLoader loader)
{
    const std::shared_ptr<AuthSessionStore> store = co_await loader();
    if (!store) {
        throw StateFailure(QStringLiteral("The session store is not available."));
    }
    co_return co_await store->loadAccessToken();
}

} // namespace

AccessTokenLoader accessTokenLoader(AuthSessionStoreLoader loader)
{
    // Not a coroutine itself: the lambda only starts one, handing it a copy of the loader.
    return [loader = std::move(loader)] { return loadToken(loader); };
}
