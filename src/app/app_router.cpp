/*
 * Turns route settings into a new screen widget and wraps it in a Route. match() decides from the
 * name and argument alone which screen is meant, screenFor() switches on that answer, and one
 * builder per screen collects what the screen needs from the AppScope. The router keeps a
 * reference to the scope, and the screens receive pointers into it and callbacks that use it, so
 * the scope must outlive them all.
 */
#include "app/app_router.h"

#include "app/app_scope.h"
#include "app/unknown_route_screen.h"
#include "core/api/api_base_url.h"
#include "core/api/api_client.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "features/campaigns/presentation/lobbies_screen.h"
#include "features/campaigns/presentation/lobby_screen.h"
#include "features/character_history/presentation/character_history_screen.h"
#include "features/character_sheet/presentation/character_freeform_edit_screen.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"
#include "features/character_wizard/presentation/character_wizard_screen.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "features/level_up/presentation/level_up_screen.h"
#include "features/notifications/presentation/notification_inbox_screen.h"

#include <limits>

AppRouter::AppRouter(AppScope& scope)
    : m_scope(scope)
{
}

// The key is a function-local static, made on the first call and shared by every router in the
// process.
NavigatorKey& AppRouter::navigatorKey()
{
    static NavigatorKey key;
    return key;
}

// Accepts a value only when the variant really holds an integer type. The text "12" or the double
// 12.0 gives nothing, although QVariant could convert both. Zero and negative numbers pass, so a
// caller must not take the result for an existing id.
std::optional<int> AppRouter::integerArgument(const QVariant& argument)
{
    constexpr qlonglong Max = std::numeric_limits<int>::max();
    constexpr qlonglong Min = std::numeric_limits<int>::min();
    switch (argument.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qlonglong value = argument.toLongLong();
        // The value is compared in the wider type before it is narrowed: 2147483648 is one above
        // the largest int and gives nothing instead of wrapping to a negative id.
        if (value >= Min && value <= Max) {
            return int(value);
        }
        return std::nullopt;
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong value = argument.toULongLong();
        // An unsigned value needs only the upper bound. 4294967295 in a UInt is refused here,
        // where a plain cast would turn it into -1.
        if (value <= qulonglong(Max)) {
            return int(value);
        }
        return std::nullopt;
    }
    // An absent argument is an invalid QVariant, whose type matches none of the cases above, so it
    // ends here too.
    default:
        return std::nullopt;
    }
}

RouteMatch AppRouter::match(const RouteSettings& settings)
{
    const QString& name = settings.name;
    // Joins the screen and its id in one step. Without a usable id the whole match falls back to
    // the default RouteMatch, so a screen of one item never leaves match() without an id;
    // screenFor() relies on that.
    const auto withId = [&settings](AppScreen screen) {
        const std::optional<int> id = integerArgument(settings.argument);
        return id ? RouteMatch{screen, id} : RouteMatch{};
    };
    if (name == AppRoutes::login) {
        return {AppScreen::login, std::nullopt};
    }
    if (name == AppRoutes::registration) {
        return {AppScreen::registration, std::nullopt};
    }
    if (name == AppRoutes::characters) {
        return {AppScreen::charactersList, std::nullopt};
    }
    if (name == AppRoutes::characterWizard) {
        return {AppScreen::characterWizard, std::nullopt};
    }
    if (name == AppRoutes::characterEdit) {
        return withId(AppScreen::characterFreeformEdit);
    }
    if (name == AppRoutes::lobbies) {
        return {AppScreen::lobbies, std::nullopt};
    }
    if (name == AppRoutes::lobbyDetail) {
        return withId(AppScreen::lobbyDetail);
    }
    if (name == AppRoutes::notifications) {
        return {AppScreen::notificationInbox, std::nullopt};
    }
    if (name == AppRoutes::levelUp) {
        return withId(AppScreen::levelUp);
    }
    if (name == AppRoutes::characterHistory) {
        return withId(AppScreen::characterHistory);
    }
    // The only prefix test; the names above must match exactly. "/characters/sheet/12" with the
    // argument 7 opens sheet 7, because the rest of the name is ignored. None of the other names
    // begins with this prefix, and a new one that does must be tested before this line.
    if (name.startsWith(AppRoutes::characterSheet)) {
        return withId(AppScreen::characterSheet);
    }
    return {};
}

// An unknown name still yields a route, one that shows the unknown-route page, and the route keeps
// the settings that were asked for.
std::unique_ptr<Route> AppRouter::onGenerateRoute(const RouteSettings& settings) const
{
    return buildRoute(screenFor(settings), settings);
}

QWidget* AppRouter::screenFor(const RouteSettings& settings) const
{
    const RouteMatch matched = match(settings);
    QWidget* screen = nullptr;
    // There is no default case, so a compiler that checks enum switches can point out a screen
    // added without a builder.
    switch (matched.screen) {
    case AppScreen::login:
        screen = loginScreen();
        break;
    case AppScreen::registration:
        screen = registerScreen();
        break;
    case AppScreen::charactersList:
        screen = charactersListScreen();
        break;
    case AppScreen::characterWizard:
        screen = characterWizardScreen();
        break;
    case AppScreen::characterFreeformEdit:
        // The id is read without a test here and in the cases below, because match() returns these
        // screens only through `withId`.
        screen = characterFreeformEditScreen(*matched.id);
        break;
    case AppScreen::lobbies:
        screen = lobbiesScreen();
        break;
    case AppScreen::lobbyDetail:
        screen = lobbyScreen(*matched.id);
        break;
    case AppScreen::notificationInbox:
        screen = notificationInboxScreen();
        break;
    case AppScreen::levelUp:
        screen = levelUpScreen(*matched.id);
        break;
    case AppScreen::characterHistory:
        screen = characterHistoryScreen(*matched.id);
        break;
    case AppScreen::characterSheet:
        screen = characterSheetScreen(*matched.id);
        break;
    case AppScreen::unknownRoute:
        screen = unknownRouteScreen();
        break;
    }
    return screen;
}

std::unique_ptr<Route> AppRouter::buildRoute(QWidget* screen, const RouteSettings& settings)
{
    return std::make_unique<Route>(settings, screen);
}

// Screens join the table as they are built; until then their routes open the unknown-route page.

QWidget* AppRouter::loginScreen() const
{
    // The host comes from the client itself rather than from the configuration, so the text
    // matches the address the client works with.
    return new LoginScreen(m_scope.authControllerProvider(), m_scope.appLogControllerProvider(),
                           ApiBaseUrl::hostText(m_scope.apiClientProvider().baseUrl()));
}

QWidget* AppRouter::registerScreen() const
{
    return new RegisterScreen(m_scope.authControllerProvider(), m_scope.appLogControllerProvider());
}

QWidget* AppRouter::charactersListScreen() const
{
    CharactersListServices services;
    services.log = &m_scope.appLogControllerProvider();
    services.auth = &m_scope.authControllerProvider();
    services.navigatorObserver = &m_scope.appNavigatorObserverProvider();
    services.repository = &m_scope.charactersRepositoryProvider();
    services.list = &m_scope.charactersListProvider();
    services.syncQueue = &m_scope.syncQueueProvider();
    services.syncEntries = &m_scope.syncQueueEntriesProvider();
    // The callbacks capture the scope's address instead of `this`, so they do not depend on the
    // router staying alive after the screen is built.
    AppScope* scope = &m_scope;
    // Passed as a function, so building the page does not create an inbox controller; that happens
    // when the screen calls it and none is alive.
    services.inbox = [scope] { return scope->notificationInboxProvider(); };
    services.updates = &m_scope.appUpdateServiceProvider();
    return new CharactersListScreen(std::move(services));
}

QWidget* AppRouter::characterWizardScreen() const
{
    CharacterWizardServices services;
    services.log = &m_scope.appLogControllerProvider();
    services.controller = &m_scope.characterWizardControllerProvider();
    AppScope* scope = &m_scope;
    // The loader can be replaced while the page is open: invalidateLoader empties the scope's slot
    // and the next call here makes a new one. A screen must therefore ask again after invalidating
    // and not keep the old reference. The written return type matters, since a lambda without it
    // would return by value.
    services.loader = [scope]() -> AsyncRead<bool>& { return scope->characterWizardLoaderProvider(); };
    services.invalidateLoader = [scope] { scope->invalidateCharacterWizardLoader(); };
    services.characters = &m_scope.charactersListProvider();
    return new CharacterWizardScreen(std::move(services));
}

QWidget* AppRouter::characterFreeformEditScreen(int characterId) const
{
    CharacterFreeformEditServices services;
    services.log = &m_scope.appLogControllerProvider();
    // The edit page asks for the same per-character entry as the sheet page, so while that
    // controller is alive both work on one object.
    services.controller = m_scope.characterSheetProvider(characterId);
    services.catalogue = m_scope.defaultRulesetDefinitionsProvider();
    AppScope* scope = &m_scope;
    services.invalidateCharacters = [scope] { scope->charactersListProvider().invalidate(); };
    return new CharacterFreeformEditScreen(characterId, std::move(services));
}

// Fills a new set of services on each call, so each lobby page owns its copy while the objects
// behind the pointers are the scope's shared ones. Only the read differs between the two pages,
// which is why it is passed separately.
LobbyServices AppRouter::lobbyServices() const
{
    LobbyServices services;
    services.log = &m_scope.appLogControllerProvider();
    services.auth = &m_scope.authControllerProvider();
    services.repository = &m_scope.lobbyRepositoryProvider();
    services.characters = &m_scope.charactersListProvider();
    AppScope* scope = &m_scope;
    services.inbox = [scope] { return scope->notificationInboxProvider(); };
    // Invitations are looked up by lobby when the screen asks, so the list page can carry the same
    // services without naming a lobby.
    services.invitations = [scope](qint64 lobbyId) { return scope->lobbyInvitationsProvider(lobbyId); };
    services.invalidateLobbies = [scope] { scope->invalidateLobbies(); };
    return services;
}

QWidget* AppRouter::lobbiesScreen() const
{
    return new LobbiesScreen(lobbyServices(), m_scope.lobbiesProvider());
}

QWidget* AppRouter::lobbyScreen(int lobbyId) const
{
    return new LobbyScreen(lobbyId, lobbyServices(), m_scope.lobbyDetailProvider(lobbyId));
}

QWidget* AppRouter::notificationInboxScreen() const
{
    return new NotificationInboxScreen(&m_scope.appLogControllerProvider(), m_scope.notificationInboxProvider());
}

QWidget* AppRouter::levelUpScreen(int characterId) const
{
    return new LevelUpScreen(&m_scope.appLogControllerProvider(), m_scope.levelUpControllerProvider(characterId));
}

QWidget* AppRouter::characterHistoryScreen(int characterId) const
{
    CharacterHistoryServices services;
    services.log = &m_scope.appLogControllerProvider();
    services.syncEntries = &m_scope.syncQueueEntriesProvider();
    services.syncQueue = &m_scope.syncQueueProvider();
    // When no history controller is alive for this character, the scope builds one around the
    // character's sheet controller, so opening this page can also start the sheet's load.
    services.history = m_scope.characterHistoryProvider(characterId);
    return new CharacterHistoryScreen(characterId, std::move(services));
}

QWidget* AppRouter::characterSheetScreen(int characterId) const
{
    CharacterSheetServices services;
    services.log = &m_scope.appLogControllerProvider();
    services.syncEntries = &m_scope.syncQueueEntriesProvider();
    services.syncQueue = &m_scope.syncQueueProvider();
    AppScope* scope = &m_scope;
    services.invalidateCharacters = [scope] { scope->charactersListProvider().invalidate(); };
    // If no controller is alive for this character, this call creates one and starts its load,
    // before the screen itself is constructed.
    services.controller = m_scope.characterSheetProvider(characterId);
    return new CharacterSheetScreen(characterId, std::move(services));
}

QWidget* AppRouter::unknownRouteScreen()
{
    return new UnknownRouteScreen();
}
