#pragma once

#include "core/api/api_client.h"
#include "core/errors/app_exception.h"

#include <QPointer>

// The client a repository was given, or a state failure when it has gone: repositories outlive
// nothing, but an awaited request may resume after the session that owned the client ended.
inline ApiClient& requireClient(const QPointer<ApiClient>& client)
{
    if (!client) {
        throw StateFailure(QStringLiteral("The HTTP client is no longer available."));
    }
    return *client;
}
