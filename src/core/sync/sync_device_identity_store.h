#pragma once

#include "core/sync/sync_device_identity.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class PreferencesStore;

// Yields the device identity; SyncQueue runs it once per push.
using SyncDeviceIdentityLoader = std::function<QCoro::Task<SyncDeviceIdentity>()>;
// Yields the shared preferences store (sharedPreferencesProvider), waiting for it the first time.
using PreferencesStoreLoader = std::function<QCoro::Task<std::shared_ptr<PreferencesStore>>()>;

// The installation's identity towards the sync endpoint. The client id is made once, stored under
// "sync.client_id" and kept for good: signing out does not change it.
class SyncDeviceIdentityStore {
public:
    static inline const QString clientIdKey = QStringLiteral("sync.client_id");

    explicit SyncDeviceIdentityStore(std::shared_ptr<PreferencesStore> preferences);

    // The stored client id, or a new random UUID stored first when there is none (or it is empty).
    [[nodiscard]] QCoro::Task<SyncDeviceIdentity> load() const;

    // The identity loader of SyncQueue: obtains the preferences store through `preferences`, then
    // loads the identity through a SyncDeviceIdentityStore.
    [[nodiscard]] static SyncDeviceIdentityLoader loaderFrom(PreferencesStoreLoader preferences);

private:
    static QCoro::Task<SyncDeviceIdentity> loadFrom(std::shared_ptr<PreferencesStore> preferences);
    static QCoro::Task<SyncDeviceIdentity> loadThrough(PreferencesStoreLoader preferences);

    std::shared_ptr<PreferencesStore> m_preferences;
};
