/*
 * Produces the identity sent with a push, creating the client id on first use and reading the same
 * one back afterwards. Both load() and the loader from loaderFrom() end in loadFrom(), so the rule
 * for making an id exists once.
 */
#include "core/sync/sync_device_identity_store.h"

#include "core/api/client_label.h"
#include "core/errors/app_exception.h"
#include "core/storage/preferences_store.h"

#include <QUuid>

SyncDeviceIdentityStore::SyncDeviceIdentityStore(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

QCoro::Task<SyncDeviceIdentity> SyncDeviceIdentityStore::load() const
{
    // The shared pointer goes into the coroutine by value, so the store may be gone when it runs.
    return loadFrom(m_preferences);
}

SyncDeviceIdentityLoader SyncDeviceIdentityStore::loaderFrom(PreferencesStoreLoader preferences)
{
    // A plain lambda, not a coroutine: `preferences` is copied into the frame of loadThrough(), so
    // a running load does not depend on this closure staying alive.
    return [preferences] { return loadThrough(preferences); };
}

QCoro::Task<SyncDeviceIdentity> SyncDeviceIdentityStore::loadFrom(std::shared_ptr<PreferencesStore> preferences)
{
    if (!preferences) {
        throw StateFailure(QStringLiteral("The preferences store is not available."));
    }
    QString clientId = preferences->getString(clientIdKey).value_or(QString());
    if (clientId.isEmpty()) {
        clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Without this write the next load would find no id and make a different one.
        preferences->setString(clientIdKey, clientId);
    }
    co_return SyncDeviceIdentity{clientId, clientLabel()};
}

QCoro::Task<SyncDeviceIdentity> SyncDeviceIdentityStore::loadThrough(PreferencesStoreLoader preferences)
{
    if (!preferences) {
        throw StateFailure(QStringLiteral("The preferences store is not available."));
    }
    std::shared_ptr<PreferencesStore> store = co_await preferences();
    co_return co_await loadFrom(std::move(store));
}
