/*
 * Builds the program's shared objects on first request and hands out the same ones afterwards.
 * Most accessors go through provide(), which fills an empty slot by calling a factory; the
 * factories call other accessors, so asking for one object first creates what it needs. Objects
 * with a slot of their own are returned by reference, while those tied to open pages or single
 * items come as shared pointers from AutoReleased and Family holders. Once dispose() has set
 * `m_disposed`, nothing new is created, but what already exists is still returned.
 */
#include "app/app_scope.h"

#include "core/api/api_base_url.h"
#include "core/api/api_client.h"
#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_log_controller.h"
#include "core/logging/app_navigator_observer.h"
#include "core/state/async_read.h"
#include "core/state/family.h"
#include "core/storage/api_snapshot_store.h"
#include "core/storage/app_database.h"
#include "core/storage/data_protector_factory.h"
#include "core/storage/live_query.h"
#include "core/storage/pending_sync_command.h"
#include "core/storage/preferences_store.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_device_identity_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_queue_store.h"
#include "core/update/app_update_service.h"
#include "core/update/update_signature.h"
#include "features/auth/application/auth_bootstrap.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/data/laravel_auth_repository.h"
#include "features/campaigns/application/lobby_reads.h"
#include "features/campaigns/data/lobby_repository.h"
#include "features/character_history/application/character_history_controller.h"
#include "features/character_history/data/character_history_repository.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/data/laravel_character_sheet_repository.h"
#include "features/character_wizard/application/character_wizard_controller.h"
#include "features/character_wizard/data/laravel_character_wizard_repository.h"
#include "features/characters/application/characters_list_read.h"
#include "features/characters/data/laravel_characters_repository.h"
#include "features/level_up/application/level_up_controller.h"
#include "features/level_up/data/level_up_repository.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "features/notifications/application/push_notification_service.h"
#include "features/notifications/data/notification_repository.h"
#include "features/notifications/data/user_device_repository.h"
#include "features/rulesets/data/ruleset_repository.h"

namespace {

// Both parameters are taken by value because a coroutine can outlive its caller's variables; the
// copies live in its own frame across the wait.
QCoro::Task<std::shared_ptr<AuthSessionStore>> openSessionStore(PreferencesStoreLoader preferences,
                                                                QString protectorKeyPath)
{
    // Made inside the task: a configuration without a key path fails whoever awaits the store.
    std::shared_ptr<DataProtector> protector = DataProtectorFactory::create(protectorKeyPath);
    // A failure to make the protector has ended the task by now, so the preferences are not
    // requested in that case.
    std::shared_ptr<PreferencesStore> store = co_await preferences();
    co_return std::make_shared<AuthSessionStore>(std::move(store), std::move(protector));
}

// Gives the wizard's load a result that AsyncRead<bool> can hold. The value is true whenever
// load() returns, so it says only that loading has ended; an exception from load() passes through
// to whoever awaits. The controller is a plain pointer and must live until the task finishes.
QCoro::Task<bool> loadWizard(CharacterWizardController* controller)
{
    co_await controller->load();
    co_return true;
}

} // namespace

AppScope::AppScope(AppConfig config)
    : m_config(std::move(config))
{
}

// Shuts the services down while all members still exist; they are destroyed only after this body.
// An earlier explicit dispose() makes this call do nothing.
AppScope::~AppScope()
{
    dispose();
}

// Returns the object in `slot`, making it first if the slot is empty. The slot is assigned only
// after `make` has returned, so a factory that throws leaves it empty and the next call tries
// again. For the same reason a factory must not ask for its own slot, directly or through other
// accessors: it would find it empty and recurse without end.
template <typename T, typename Make> T& AppScope::provide(std::unique_ptr<T>& slot, Make make)
{
    if (!slot) {
        // Disposal matters only for an empty slot. Code that is still finishing can go on using an
        // object made earlier, but cannot bring a new one to life.
        if (m_disposed) {
            throw StateFailure(QStringLiteral("The composition root was disposed."));
        }
        slot = make();
    }
    return *slot;
}

AppLogController& AppScope::appLogControllerProvider()
{
    return provide(m_appLogController, [] { return std::make_unique<AppLogController>(); });
}

AppNavigatorObserver& AppScope::appNavigatorObserverProvider()
{
    return provide(m_appNavigatorObserver, [this] {
        // The observer asks for the log feed each time it logs; after disposal there is none.
        return std::make_unique<AppNavigatorObserver>(
            [this]() -> AppLogController* { return m_disposed ? nullptr : &appLogControllerProvider(); });
    });
}

ApiClient& AppScope::apiClientProvider()
{
    return provide(m_apiClient, [this] {
        // The URL text is parsed at first use, not in the constructor. A scope given a URL that
        // parse() refuses therefore fails at the first accessor that needs the client.
        return std::make_unique<ApiClient>(ApiBaseUrl::parse(m_config.apiBaseUrl), &appLogControllerProvider());
    });
}

AppDatabase& AppScope::appDatabaseProvider()
{
    return provide(m_appDatabase, [this] { return std::make_unique<AppDatabase>(m_config.databasePath); });
}

ApiSnapshotStore& AppScope::apiSnapshotStoreProvider()
{
    return provide(m_apiSnapshotStore, [this] { return std::make_unique<ApiSnapshotStore>(&appDatabaseProvider()); });
}

// The slot holds the read rather than the store, so callers that arrive while the file is still
// being opened share one read. The path is copied into the function, which then needs nothing from
// the scope.
QCoro::Task<std::shared_ptr<PreferencesStore>> AppScope::sharedPreferencesProvider()
{
    AsyncRead<std::shared_ptr<PreferencesStore>>& read = provide(m_sharedPreferences, [this] {
        return std::make_unique<AsyncRead<std::shared_ptr<PreferencesStore>>>(
            [path = m_config.preferencesPath] { return PreferencesStore::open(path); });
    });
    return read.future();
}

QCoro::Task<std::shared_ptr<AuthSessionStore>> AppScope::authSessionStoreProvider()
{
    AsyncRead<std::shared_ptr<AuthSessionStore>>& read = provide(m_authSessionStore, [this] {
        // The preferences are requested when the task runs, not when the read is built. If that
        // happens after disposal and they were never requested before, the StateFailure arises
        // inside the task and reaches whoever awaits it.
        PreferencesStoreLoader preferences = [this] { return sharedPreferencesProvider(); };
        return std::make_unique<AsyncRead<std::shared_ptr<AuthSessionStore>>>(
            [preferences, keyPath = m_config.dataProtectorKeyPath] { return openSessionStore(preferences, keyPath); });
    });
    return read.future();
}

// Repositories are given this function instead of a store, because opening the store is
// asynchronous while the accessors that build them are not. The function captures the scope, which
// must outlive every holder of it.
AuthSessionStoreLoader AppScope::authSessionStoreLoader()
{
    // Not a coroutine: each call starts the accessor's own, which reads the one store.
    return [this] { return authSessionStoreProvider(); };
}

AuthRepository& AppScope::authRepositoryProvider()
{
    return provide(m_authRepository, [this] { return std::make_unique<LaravelAuthRepository>(apiClientProvider()); });
}

UserDeviceRepository& AppScope::userDeviceRepositoryProvider()
{
    return provide(m_userDeviceRepository,
                   [this] { return std::make_unique<UserDeviceRepository>(apiClientProvider()); });
}

PushNotificationService& AppScope::pushNotificationServiceProvider()
{
    return provide(m_pushNotificationService, [this] {
        // A message reloads the inbox only while someone shows it; a new one loads afresh anyway.
        return std::make_unique<PushNotificationService>(userDeviceRepositoryProvider(), [this] {
            // The slot is tested directly, because notificationInboxProvider() would create a
            // controller merely to reload it, or throw after disposal.
            if (!m_disposed && m_notificationInbox && m_notificationInbox->isAlive()) {
                runDetached(m_notificationInbox->get()->load());
            }
        });
    });
}

AuthController& AppScope::authControllerProvider()
{
    return provide(m_authController, [this] {
        return std::make_unique<AuthController>(
            appLogControllerProvider(), authRepositoryProvider(), authSessionStoreLoader(),
            [this] { return appDatabaseProvider().clearPrivateData(); },
            [this] { return pushNotificationServiceProvider().revokeRegistration(); });
    });
}

AuthBootstrap& AppScope::authBootstrapProvider()
{
    return provide(m_authBootstrap, [this] { return std::make_unique<AuthBootstrap>(authControllerProvider()); });
}

SyncQueueStore& AppScope::syncQueueStoreProvider()
{
    return provide(m_syncQueueStore, [this] { return std::make_unique<SyncQueueStore>(&appDatabaseProvider()); });
}

SyncApi& AppScope::syncApiProvider()
{
    return provide(m_syncApi, [this] {
        return std::make_unique<SyncApi>(&apiClientProvider(), accessTokenLoader(authSessionStoreLoader()));
    });
}

SyncQueue& AppScope::syncQueueProvider()
{
    return provide(m_syncQueue, [this] {
        PreferencesStoreLoader preferences = [this] { return sharedPreferencesProvider(); };
        // The device identity goes through the same preferences read as the session store, so both
        // work on one PreferencesStore.
        return std::make_unique<SyncQueue>(&syncQueueStoreProvider(), &syncApiProvider(),
                                           SyncDeviceIdentityStore::loaderFrom(preferences),
                                           &appLogControllerProvider());
    });
}

// Follows the rule of provide() written out by hand: an existing query is returned even after
// disposal, a missing one is then refused. The list, sheet and history pages all receive this one
// query.
LiveQuery<PendingSyncCommand>& AppScope::syncQueueEntriesProvider()
{
    if (!m_syncQueueEntries) {
        if (m_disposed) {
            throw StateFailure(QStringLiteral("The composition root was disposed."));
        }
        m_syncQueueEntries = syncQueueStoreProvider().watchAll();
    }
    return *m_syncQueueEntries;
}

CharactersRepository& AppScope::charactersRepositoryProvider()
{
    return provide(m_charactersRepository, [this] {
        return std::make_unique<LaravelCharactersRepository>(apiClientProvider(), authSessionStoreLoader(),
                                                             apiSnapshotStoreProvider());
    });
}

// The list sits in a plain slot, so it stays when the last page showing it closes, unlike the
// lobby list, which is auto-released. Callers refresh it with invalidate().
AsyncRead<QList<CharacterListItem>>& AppScope::charactersListProvider()
{
    return provide(m_charactersList, [this] { return makeCharactersListRead(charactersRepositoryProvider()); });
}

CharacterSheetRepository& AppScope::characterSheetRepositoryProvider()
{
    return provide(m_characterSheetRepository, [this] {
        return std::make_unique<LaravelCharacterSheetRepository>(apiClientProvider(), authSessionStoreLoader(),
                                                                 apiSnapshotStoreProvider());
    });
}

// Works in two levels: the slot holds the family, and the family holds one controller per
// character id. Sheet, edit and history pages of the same character therefore meet in one
// controller while it is alive.
std::shared_ptr<CharacterSheetController> AppScope::characterSheetProvider(qint64 characterId)
{
    Family<qint64, CharacterSheetController>& sheets = provide(m_characterSheets, [this] {
        return std::make_unique<Family<qint64, CharacterSheetController>>([this](const qint64& id) {
            auto* controller = new CharacterSheetController(
                &appLogControllerProvider(), &characterSheetRepositoryProvider(), &syncQueueProvider(), id);
            // Loading starts when the controller is created. A later request for a live controller
            // returns it without loading again.
            runDetached(controller->load());
            return controller;
        });
    });
    // provide() guards only the family, which may have been made long before disposal, so the
    // entry needs a check of its own. After disposal a live controller for character 7 is still
    // returned, while a request for character 8 with none alive throws instead of starting a load.
    if (!sheets.isAlive(characterId) && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return sheets.get(characterId);
}

NotificationRepository& AppScope::notificationRepositoryProvider()
{
    return provide(m_notificationRepository, [this] {
        return std::make_unique<NotificationRepository>(apiClientProvider(), authSessionStoreLoader());
    });
}

// The controller is shared by the pages that show the inbox. Unlike the character sheet, it is not
// told to load here.
std::shared_ptr<NotificationInboxController> AppScope::notificationInboxProvider()
{
    AutoReleased<NotificationInboxController>& inbox = provide(m_notificationInbox, [this] {
        return std::make_unique<AutoReleased<NotificationInboxController>>(
            [this] { return new NotificationInboxController(notificationRepositoryProvider()); });
    });
    // The holder can outlast its controller, so a filled slot does not mean that one is alive.
    // This check stops get() from creating another after disposal.
    if (!inbox.isAlive() && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return inbox.get();
}

AppUpdateService& AppScope::appUpdateServiceProvider()
{
    return provide(m_appUpdateService, [this] {
        // The service parses the base URL for itself, so asking for it does not create the API
        // client or touch the session.
        return std::make_unique<AppUpdateService>(ApiBaseUrl::parse(m_config.apiBaseUrl),
                                                  std::make_shared<SystemUpdatePlatform>(),
                                                  updatesignature::builtInPublicKey());
    });
}

RulesetRepository& AppScope::rulesetRepositoryProvider()
{
    return provide(m_rulesetRepository, [this] {
        return std::make_unique<RulesetRepository>(apiClientProvider(), apiSnapshotStoreProvider(),
                                                   authSessionStoreLoader());
    });
}

std::shared_ptr<AsyncRead<RulesetLoadResult>> AppScope::defaultRulesetDefinitionsProvider()
{
    using Read = AsyncRead<RulesetLoadResult>;
    AutoReleased<Read>& read = provide(m_defaultRulesetDefinitions, [this] {
        return std::make_unique<AutoReleased<Read>>([this] {
            // The repository is looked up once, when the read is created. The fetch function then
            // holds only that pointer, so a repeated fetch does not pass through provide() again.
            RulesetRepository* repository = &rulesetRepositoryProvider();
            return new Read([repository] { return repository->fetchDefaultDefinitions(); });
        });
    });
    if (!read.isAlive() && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return read.get();
}

CharacterWizardRepository& AppScope::characterWizardRepositoryProvider()
{
    return provide(m_characterWizardRepository, [this] {
        return std::make_unique<LaravelCharacterWizardRepository>(apiClientProvider(), authSessionStoreLoader());
    });
}

CharacterWizardController& AppScope::characterWizardControllerProvider()
{
    return provide(m_characterWizardController, [this] {
        return std::make_unique<CharacterWizardController>(characterWizardRepositoryProvider(),
                                                           appLogControllerProvider());
    });
}

// Only the loader is ever replaced; the controller behind it stays in its own slot. A new loader
// therefore runs load() again on the same wizard controller.
AsyncRead<bool>& AppScope::characterWizardLoaderProvider()
{
    return provide(m_characterWizardLoader, [this] {
        CharacterWizardController* controller = &characterWizardControllerProvider();
        return std::make_unique<AsyncRead<bool>>(
            [controller]() -> QCoro::Task<bool> { return loadWizard(controller); });
    });
}

void AppScope::invalidateCharacterWizardLoader()
{
    // Released from the event loop: the caller may be running inside one of its emissions.
    if (m_characterWizardLoader) {
        // release() empties the slot at once, so the next request makes a new loader while the old
        // one lives on until the event loop deletes it. It also gives up ownership, without which
        // the object would be deleted twice. References handed out earlier must not be used once
        // control is back in the loop.
        m_characterWizardLoader.release()->deleteLater();
    }
}

LobbyRepository& AppScope::lobbyRepositoryProvider()
{
    return provide(m_lobbyRepository, [this] {
        return std::make_unique<LobbyRepository>(apiClientProvider(), apiSnapshotStoreProvider(),
                                                 authSessionStoreLoader());
    });
}

// The list read exists while somebody holds it; the next request after that builds a new one,
// which fetches through the same repository.
std::shared_ptr<LobbiesRead> AppScope::lobbiesProvider()
{
    AutoReleased<LobbiesRead>& read = provide(m_lobbies, [this] {
        return std::make_unique<AutoReleased<LobbiesRead>>([this] {
            LobbyRepository* repository = &lobbyRepositoryProvider();
            return new LobbiesRead([repository] { return repository->fetchLobbies(); });
        });
    });
    if (!read.isAlive() && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return read.get();
}

std::shared_ptr<LobbyDetailRead> AppScope::lobbyDetailProvider(qint64 lobbyId)
{
    Family<qint64, LobbyDetailRead>& family = provide(m_lobbyDetails, [this] {
        return std::make_unique<Family<qint64, LobbyDetailRead>>([this](const qint64& id) {
            LobbyRepository* repository = &lobbyRepositoryProvider();
            // The id is copied into the function, because the read may call it long after the
            // reference given to this factory has ended.
            return new LobbyDetailRead([repository, id] { return repository->fetchLobby(id); });
        });
    });
    if (!family.isAlive(lobbyId) && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return family.get(lobbyId);
}

// Uses the lobby id as its key, as lobbyDetailProvider() does, but in a family of its own, so a
// lobby's details can be open without its invitations being fetched.
std::shared_ptr<LobbyInvitationsRead> AppScope::lobbyInvitationsProvider(qint64 lobbyId)
{
    Family<qint64, LobbyInvitationsRead>& family = provide(m_lobbyInvitations, [this] {
        return std::make_unique<Family<qint64, LobbyInvitationsRead>>([this](const qint64& id) {
            LobbyRepository* repository = &lobbyRepositoryProvider();
            return new LobbyInvitationsRead([repository, id] { return repository->fetchInvitations(id); });
        });
    });
    if (!family.isAlive(lobbyId) && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return family.get(lobbyId);
}

void AppScope::invalidateLobbies()
{
    // Refreshes the list only if someone holds it; otherwise there is nothing stale to drop, since
    // the next request builds a new read. Because nothing is created, this call does not throw
    // after disposal. Lobby details and invitations are left as they are.
    if (m_lobbies && m_lobbies->isAlive()) {
        m_lobbies->get()->invalidate();
    }
}

LevelUpRepository& AppScope::levelUpRepositoryProvider()
{
    return provide(m_levelUpRepository, [this] {
        return std::make_unique<LevelUpRepository>(apiClientProvider(), authSessionStoreLoader());
    });
}

// One controller per character, kept apart from the sheet controllers. No load is started here.
std::shared_ptr<LevelUpController> AppScope::levelUpControllerProvider(qint64 characterId)
{
    Family<qint64, LevelUpController>& family = provide(m_levelUpControllers, [this] {
        return std::make_unique<Family<qint64, LevelUpController>>(
            [this](const qint64& id) { return new LevelUpController(levelUpRepositoryProvider(), id); });
    });
    if (!family.isAlive(characterId) && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return family.get(characterId);
}

CharacterHistoryRepository& AppScope::characterHistoryRepositoryProvider()
{
    return provide(m_characterHistoryRepository, [this] {
        return std::make_unique<CharacterHistoryRepository>(apiClientProvider(), authSessionStoreLoader());
    });
}

std::shared_ptr<CharacterHistoryController> AppScope::characterHistoryProvider(qint64 characterId)
{
    Family<qint64, CharacterHistoryController>& family = provide(m_characterHistories, [this] {
        return std::make_unique<Family<qint64, CharacterHistoryController>>([this](const qint64& id) {
            // The history controller receives the character's sheet controller as a shared
            // pointer. If the sheet page is open this is the same object; if not, it is created
            // here and begins to load.
            return new CharacterHistoryController(characterHistoryRepositoryProvider(), characterSheetProvider(id), id);
        });
    });
    if (!family.isAlive(characterId) && m_disposed) {
        throw StateFailure(QStringLiteral("The composition root was disposed."));
    }
    return family.get(characterId);
}

// Stops the services that exist but destroys nothing: the slots stay filled until the scope itself
// goes, so references already handed out still point to objects.
void AppScope::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before the steps below, so that whatever they trigger cannot create new objects and a
    // nested call to dispose() returns at once.
    m_disposed = true;
    if (m_pushNotificationService) {
        // Cancelling a subscription may take a while; the cancellations hold what they need.
        runDetached(m_pushNotificationService->dispose());
    }
    // The slots are read directly, since an object that was never made needs no closing and its
    // accessor would throw by now.
    if (m_appDatabase) {
        m_appDatabase->close();
    }
    // The log feed goes last, so it is still open while the steps above run.
    if (m_appLogController) {
        m_appLogController->dispose();
    }
}
