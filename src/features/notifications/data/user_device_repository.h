#pragma once

#include <QPointer>

class ApiClient;

// The backend client reserved for this machine's device registration records
// (userDeviceRepositoryProvider). The desktop program obtains no device token, so nothing is
// registered yet and the repository offers no operation; it exists so that push delivery can be added
// behind PushNotificationService without changing who owns what.
class UserDeviceRepository {
public:
    // `client` is the shared HTTP client; the repository is created after it and lives no longer.
    explicit UserDeviceRepository(ApiClient& client);

private:
    QPointer<ApiClient> m_client;
};
