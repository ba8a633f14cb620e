#pragma once

#include "core/api/authorized_options.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AuthSessionStore;

// Yields the one AuthSessionStore, waiting for it the first time (authSessionStoreProvider). Given to
// every repository that authorises its requests and to the session controller.
using AuthSessionStoreLoader = std::function<QCoro::Task<std::shared_ptr<AuthSessionStore>>()>;

// The token loader of AuthorizedOptions over a session store loader: the token of the stored
// session, read afresh on every call.
[[nodiscard]] AccessTokenLoader accessTokenLoader(AuthSessionStoreLoader loader);
