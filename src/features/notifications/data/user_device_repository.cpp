/*
 * Keeps a guarded, non-owning pointer to the shared HTTP client.
 */
#include "features/notifications/data/user_device_repository.h"

#include "core/api/api_client.h"

UserDeviceRepository::UserDeviceRepository(ApiClient& client)
    : m_client(&client)
{
}
