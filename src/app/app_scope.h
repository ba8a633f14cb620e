#pragma once

#include "app/app_config.h"
#include "features/auth/data/auth_session_store_loader.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <variant>

class ApiClient;
class ApiSnapshotStore;
class AppUpdateService;
class AppDatabase;
class AppLogController;
class AppNavigatorObserver;
class AuthBootstrap;
class AuthController;
class AuthRepository;
class AuthSessionStore;
struct CharacterListItem;
class CharacterHistoryController;
class CharacterHistoryRepository;
class CharacterSheetController;
class CharacterSheetRepository;
class CharactersRepository;
class CharacterWizardController;
class LevelUpController;
class LobbyRepository;
class LevelUpRepository;
class CharacterWizardRepository;
class NotificationInboxController;
class NotificationRepository;
class PreferencesStore;
class PushNotificationService;
class RulesetRepository;
struct RulesetLoadResult;
class SyncApi;
class SyncQueue;
class SyncQueueStore;
class UserDeviceRepository;
struct PendingSyncCommand;
template <typename T> class AsyncRead;
template <typename T> struct LobbyLoadResult;
struct LobbySummary;
struct LobbyDetail;
struct LobbyInvitation;
template <typename T> class AutoReleased;
template <typename Key, typename T> class Family;
template <typename Row> class LiveQuery;

// The composition root: owns every shared service of the program. Each service is created once, at
// its first use, by its accessor (named after the service it provides), and lives until the root is
// disposed. Screens and state holders obtain services here and never construct them.
//
// Adding a service: a member slot declared after the services it is built from (members are
// destroyed in reverse order, so a service never outlives what it uses), one accessor that builds
// it through `provide`, and its release in `dispose` when it holds a resource.
class AppScope {
public:
    explicit AppScope(AppConfig config);
    ~AppScope();

    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    [[nodiscard]] const AppConfig& config() const noexcept { return m_config; }

    AppLogController& appLogControllerProvider();
    AppNavigatorObserver& appNavigatorObserverProvider();
    // The HTTP client on config().apiBaseUrl, logging to the log feed.
    ApiClient& apiClientProvider();
    // The local database on config().databasePath; closed by dispose.
    AppDatabase& appDatabaseProvider();
    ApiSnapshotStore& apiSnapshotStoreProvider();
    // The preferences store on config().preferencesPath, once its file is read. Every caller gets
    // the same store; the file is opened once.
    QCoro::Task<std::shared_ptr<PreferencesStore>> sharedPreferencesProvider();
    // The one session store, over the preferences store.
    QCoro::Task<std::shared_ptr<AuthSessionStore>> authSessionStoreProvider();
    // The loader handed to repositories: yields the session store afresh on each call.
    [[nodiscard]] AuthSessionStoreLoader authSessionStoreLoader();
    AuthRepository& authRepositoryProvider();
    AuthController& authControllerProvider();
    // The session restore, started at its first use (the root screen's start).
    AuthBootstrap& authBootstrapProvider();
    UserDeviceRepository& userDeviceRepositoryProvider();
    // Its message subscriptions are cancelled by dispose.
    PushNotificationService& pushNotificationServiceProvider();
    SyncQueueStore& syncQueueStoreProvider();
    SyncApi& syncApiProvider();
    SyncQueue& syncQueueProvider();
    // The live list of queued commands (SyncQueueStore::watchAll).
    LiveQuery<PendingSyncCommand>& syncQueueEntriesProvider();
    CharactersRepository& charactersRepositoryProvider();
    // The roster, loaded at its first use and kept for the program's life, so a screen that opens
    // again shows the last list at once; screens reload it with invalidate().
    AsyncRead<QList<CharacterListItem>>& charactersListProvider();
    CharacterSheetRepository& characterSheetRepositoryProvider();
    // The sheet of one character, shared by every screen of that character while one holds it:
    // created (and loading) at the first request for its id, released when the last holder lets go.
    [[nodiscard]] std::shared_ptr<CharacterSheetController> characterSheetProvider(qint64 characterId);
    NotificationRepository& notificationRepositoryProvider();
    // The inbox, shared while someone holds it: created (and loading its first page) at the first
    // request, released when the last holder lets go, and created afresh at the next request.
    [[nodiscard]] std::shared_ptr<NotificationInboxController> notificationInboxProvider();
    // Update checks, downloads and installs, on the backend's base URL with its own HTTP client.
    AppUpdateService& appUpdateServiceProvider();
    RulesetRepository& rulesetRepositoryProvider();
    // The active ruleset's catalogue, loaded while someone holds it: created (and loading) at the first
    // request, released with the last holder, and loaded afresh at the next request. A holder may
    // invalidate() it to reload.
    [[nodiscard]] std::shared_ptr<AsyncRead<RulesetLoadResult>> defaultRulesetDefinitionsProvider();
    CharacterWizardRepository& characterWizardRepositoryProvider();
    // The wizard's state, kept for the program's whole run (a request may end after its screen closed).
    CharacterWizardController& characterWizardControllerProvider();
    // The wizard's first load (its value only says it ran): computed at the first use (the controller's load) and then
    // kept, so returning to the wizard resumes what it shows; after invalidateCharacterWizardLoader the next use loads
    // again.
    AsyncRead<bool>& characterWizardLoaderProvider();
    void invalidateCharacterWizardLoader();
    LobbyRepository& lobbyRepositoryProvider();
    // The user's lobbies, shared while someone holds the read: created (and loading) at the first
    // request, released with the last holder, and loaded afresh at the next request.
    [[nodiscard]] std::shared_ptr<AsyncRead<LobbyLoadResult<QList<LobbySummary>>>> lobbiesProvider();
    // One lobby, per lobby id, shared and released like the list.
    [[nodiscard]] std::shared_ptr<AsyncRead<LobbyLoadResult<LobbyDetail>>> lobbyDetailProvider(qint64 lobbyId);
    // The invitations of one lobby, per lobby id, shared and released like the list.
    [[nodiscard]] std::shared_ptr<AsyncRead<QList<LobbyInvitation>>> lobbyInvitationsProvider(qint64 lobbyId);
    // Reloads the lobby list only while someone shows it: one nobody holds loads afresh at its next
    // use anyway.
    void invalidateLobbies();
    LevelUpRepository& levelUpRepositoryProvider();
    // The level-up of one character, shared by whoever shows it: created (and loading) at the first
    // request for its id, released with its last holder.
    [[nodiscard]] std::shared_ptr<LevelUpController> levelUpControllerProvider(qint64 characterId);
    CharacterHistoryRepository& characterHistoryRepositoryProvider();
    // The change history of one character, shared by whoever shows it: created (and loading) at the
    // first request for its id, released with its last holder. It holds the character's sheet.
    [[nodiscard]] std::shared_ptr<CharacterHistoryController> characterHistoryProvider(qint64 characterId);

    // Releases what the services hold: the log feed stops taking entries, the database is closed and
    // the push service cancels its subscriptions. Services created so far stay reachable until the
    // root is destroyed; creating a new one after disposal is refused.
    void dispose();
    [[nodiscard]] bool isDisposed() const noexcept { return m_disposed; }

private:
    template <typename T, typename Make> T& provide(std::unique_ptr<T>& slot, Make make);

    AppConfig m_config;
    bool m_disposed = false;

    std::unique_ptr<AppLogController> m_appLogController;
    std::unique_ptr<AppNavigatorObserver> m_appNavigatorObserver;
    std::unique_ptr<ApiClient> m_apiClient;
    std::unique_ptr<AppDatabase> m_appDatabase;
    std::unique_ptr<ApiSnapshotStore> m_apiSnapshotStore;
    std::unique_ptr<AsyncRead<std::shared_ptr<PreferencesStore>>> m_sharedPreferences;
    std::unique_ptr<AsyncRead<std::shared_ptr<AuthSessionStore>>> m_authSessionStore;
    std::unique_ptr<AuthRepository> m_authRepository;
    std::unique_ptr<UserDeviceRepository> m_userDeviceRepository;
    std::unique_ptr<PushNotificationService> m_pushNotificationService;
    std::unique_ptr<AuthController> m_authController;
    std::unique_ptr<AuthBootstrap> m_authBootstrap;
    std::unique_ptr<SyncQueueStore> m_syncQueueStore;
    std::unique_ptr<SyncApi> m_syncApi;
    std::unique_ptr<SyncQueue> m_syncQueue;
    std::shared_ptr<LiveQuery<PendingSyncCommand>> m_syncQueueEntries;
    std::unique_ptr<CharactersRepository> m_charactersRepository;
    std::unique_ptr<AsyncRead<QList<CharacterListItem>>> m_charactersList;
    std::unique_ptr<CharacterSheetRepository> m_characterSheetRepository;
    std::unique_ptr<Family<qint64, CharacterSheetController>> m_characterSheets;
    std::unique_ptr<NotificationRepository> m_notificationRepository;
    std::unique_ptr<AutoReleased<NotificationInboxController>> m_notificationInbox;
    std::unique_ptr<AppUpdateService> m_appUpdateService;
    std::unique_ptr<RulesetRepository> m_rulesetRepository;
    std::unique_ptr<AutoReleased<AsyncRead<RulesetLoadResult>>> m_defaultRulesetDefinitions;
    std::unique_ptr<CharacterWizardRepository> m_characterWizardRepository;
    std::unique_ptr<CharacterWizardController> m_characterWizardController;
    std::unique_ptr<AsyncRead<bool>> m_characterWizardLoader;
    std::unique_ptr<LobbyRepository> m_lobbyRepository;
    std::unique_ptr<AutoReleased<AsyncRead<LobbyLoadResult<QList<LobbySummary>>>>> m_lobbies;
    std::unique_ptr<Family<qint64, AsyncRead<LobbyLoadResult<LobbyDetail>>>> m_lobbyDetails;
    std::unique_ptr<Family<qint64, AsyncRead<QList<LobbyInvitation>>>> m_lobbyInvitations;
    std::unique_ptr<LevelUpRepository> m_levelUpRepository;
    std::unique_ptr<Family<qint64, LevelUpController>> m_levelUpControllers;
    std::unique_ptr<CharacterHistoryRepository> m_characterHistoryRepository;
    std::unique_ptr<Family<qint64, CharacterHistoryController>> m_characterHistories;
};
