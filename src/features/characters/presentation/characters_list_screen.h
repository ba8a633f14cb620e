#pragma once

#include "core/logging/route_aware.h"
#include "core/state/async_read.h"
#include "features/characters/domain/character_list_item.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppLogController;
class AppNavigatorObserver;
class AppUpdateService;
class AuthController;
class CharactersRepository;
class CharacterCard;
class EHButton;
class EHLazyList;
class EHProgressIndicator;
class EHText;
class NotificationInboxController;
class QStackedLayout;
class QVBoxLayout;
class Route;
class SyncQueue;
struct PendingSyncCommand;
template <typename Row> class LiveQuery;

// What the home screen works with; every service outlives the screen.
struct CharactersListServices {
    AppLogController* log = nullptr;
    AuthController* auth = nullptr;
    AppNavigatorObserver* navigatorObserver = nullptr;
    CharactersRepository* repository = nullptr;
    AsyncRead<QList<CharacterListItem>>* list = nullptr;
    SyncQueue* syncQueue = nullptr;
    LiveQuery<PendingSyncCommand>* syncEntries = nullptr;
    std::function<std::shared_ptr<NotificationInboxController>()> inbox;
    // The start-up update check; none in tests that do not exercise it.
    AppUpdateService* updates = nullptr;
};

// The home of a signed-in user: the roster as cards, creation of a new character, deletion, and the
// place where the program synchronises: when first shown and whenever the window comes back to the
// foreground it pushes the offline queue, then reloads the roster and the inbox. Coming back from a
// screen opened above it reloads the roster only.
class CharactersListScreen : public QWidget, public RouteAware {
    Q_OBJECT
public:
    // Cards at least this wide put everything on one row.
    static constexpr int wideCardWidth = 520;
    static const QColor tealAccent;
    static const QColor amberAccent;

    explicit CharactersListScreen(CharactersListServices services, QWidget* parent = nullptr);
    ~CharactersListScreen() override;

    // The accent of the card at `position`: teal and amber in turn.
    [[nodiscard]] static QColor accentFor(qsizetype position);
    // The built-in portrait number held by an avatar text, if it holds one.
    [[nodiscard]] static std::optional<int> avatarNumber(const std::optional<QString>& avatar);
    // "Уровень 3 Волшебник / Эльф".
    [[nodiscard]] static QString levelLine(const CharacterListItem& item);

    [[nodiscard]] bool isDeleting(qint64 characterId) const { return m_deleting.contains(characterId); }
    // The roster's list: only the cards in view (and a margin around them) exist.
    [[nodiscard]] EHLazyList* cardList() const { return m_cards; }
    // The card of a character when it is built (in or near the view), else null.
    [[nodiscard]] CharacterCard* cardFor(qint64 characterId) const;

    // Pushes the queue, then reloads the roster and the inbox.
    QCoro::Task<> syncAndRefresh();
    void refreshCharacters();
    // Asks, then deletes one character on the server.
    QCoro::Task<> deleteCharacter(CharacterListItem item);
    void openCharacter(const CharacterListItem& item);

    void didPopNext() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribeToRoute();
    void onResumed();
    void applyListState();
    void showItems(const QList<CharacterListItem>& items);
    QWidget* buildCard(int index);
    void showDeleting(qint64 characterId);

    CharactersListServices m_services;
    std::shared_ptr<NotificationInboxController> m_inbox;

    QSet<qint64> m_deleting;
    bool m_initialSyncScheduled = false;
    QPointer<Route> m_subscribedRoute;
    bool m_listensToLifecycle = false;

    QStackedLayout* m_area = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    EHText* m_errorText = nullptr;
    EHLazyList* m_cards = nullptr;
    QList<CharacterListItem> m_shownItems;
};
