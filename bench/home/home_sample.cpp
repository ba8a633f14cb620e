/*
 * Generates characters and notifications from their numbers alone, so each run measures the same
 * data, and serves them from a fake backend to a signed-in scope. The constructor registers the
 * answers first, then builds the scope and stores a session. The load functions then wait until
 * the data has arrived, so that a screen built afterwards starts with it already there. The
 * screens use objects that belong to the scope, so a Sample must outlive the screens made from it.
 */
#include "home_sample.h"

#include "core/storage/live_query.h"
#include "features/auth/data/auth_session_store.h"
#include "features/characters/presentation/characters_list_screen.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "features/notifications/presentation/notification_inbox_screen.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>

#include <chrono>

namespace homesample {

namespace {

constexpr int pageSize = 30;

// The lists have 10, 13 and 12 entries, and the code below takes indexes modulo exactly these
// numbers. Shortening a list without changing its modulus would read past its end.
const char* const names[] = {"Арвен", "Борин", "Кира", "Тарн", "Лира", "Грок", "Мирэль", "Эдрик", "Сельма", "Вальдо"};
const char* const classes[] = {"Волшебник", "Воин",  "Плут",   "Жрец",    "Паладин", "Следопыт",    "Бард",
                               "Друид",     "Монах", "Колдун", "Чародей", "Варвар",  "Изобретатель"};
const char* const races[] = {"Человек",          "Эльф",     "Дворф", "Гном",     "Табакси", "Совлин", "Кенку",
                             "Драконорождённый", "Пандарен", "Орк",   "Полуэльф", "Тифлинг"};

// The page of the inbox that starts before `beforeId` (0: the newest page).
Json inboxPage(int total, int beforeId)
{
    Json body;
    body["notifications"] = Json::array();
    // The limit is exclusive, so the page starts one id below it; a limit beyond the newest id is
    // cut back to the total.
    const int first = beforeId > 0 ? std::min(total, beforeId - 1) : total;
    int id = first;
    // With a total of 70 the first page holds ids 70 to 41 and leaves id at 40. With a total of 0
    // the loop does not run and the page is empty.
    for (; id > 0 && first - id < pageSize; --id) {
        body["notifications"].push_back(notification(id));
    }
    // Fits notification(), which marks one id in three as read: 300 notifications give 200 unread.
    body["unread_count"] = (total * 2) / 3;
    // The last id sent becomes the next exclusive limit: after 70 to 41 it is 41, so the next page
    // starts at 40. Null once id 1 has been sent, so a total of 60 ends after two full pages
    // without an empty third.
    body["next_before_id"] = id > 0 ? Json(id + 1) : Json(nullptr);
    return body;
}

} // namespace

// The index counts from 0 and the id from 1. Index 13 gives id 14, level 14, the fourth name, the
// first class and, as 13 % 7 is 6, a draft. The differing cycle lengths vary the combinations from
// row to row.
Json character(int index)
{
    Json item;
    item["id"] = index + 1;
    item["name"] = std::string(names[index % 10]) + " " + std::to_string(index + 1);
    item["level"] = 1 + index % 20;
    item["class_name"] = classes[index % 13];
    item["race_name"] = races[index % 12];
    item["status"] = index % 7 == 6 ? "draft" : "completed";
    item["avatar"] = std::to_string(index % 24);
    return item;
}

Json notification(int id)
{
    // Higher ids are newer, as the server numbers them.
    const QDateTime at = QDateTime(QDate(2026, 11, 1), QTime(18, 30), Qt::UTC).addSecs(qint64(id) * 3600);
    Json item;
    item["id"] = id;
    // Starts as an empty object, so the type without details sends {} and not null.
    Json data = Json::object();
    // The kind follows from the id, so the three alternate down the list. Id 3 is a level-up for
    // character 4 with level 5 available.
    switch (id % 3) {
    case 0:
        item["type"] = "level_up_available";
        data["character_id"] = id % 40 + 1;
        data["character_name"] = std::string(names[id % 10]);
        data["available_level"] = 2 + id % 18;
        break;
    case 1:
        item["type"] = "lobby_game_scheduled";
        data["lobby_id"] = id % 12 + 1;
        data["lobby_name"] = "Тени над Вальмором";
        data["scheduled_at"] = at.addDays(3).toString(Qt::ISODate).toStdString();
        break;
    default:
        item["type"] = "system_notice";
        break;
    }
    item["occurred_at"] = at.toString(Qt::ISODate).toStdString();
    item["data"] = data;
    // Only the ids in the default case above are read, ten minutes after they occurred; the others
    // stay unread.
    item["read_at"] = id % 3 == 2 ? Json(at.addSecs(600).toString(Qt::ISODate).toStdString()) : Json(nullptr);
    return item;
}

// The backend's answers are in place before the scope exists, so no request can arrive ahead of
// them.
Sample::Sample(int characters, int notifications)
{
    Json roster;
    roster["characters"] = Json::array();
    for (int i = 0; i < characters; ++i) {
        roster["characters"].push_back(character(i));
    }
    backend.on(QStringLiteral("GET"), QStringLiteral("/characters"), FakeResponse::json(roster));
    // The count is captured by value because the handler runs long after this constructor has
    // returned. A request without before_id reads as 0, which asks for the newest page.
    backend.on(QStringLiteral("GET"), QStringLiteral("/notifications"),
               [notifications](const RecordedRequest& request) {
                   return FakeResponse::json(
                       inboxPage(notifications, request.queryValue(QStringLiteral("before_id")).toInt()));
               });
    scope = std::make_unique<AppScope>(AppConfig::inFolder(backend.baseUrl(), dir.path()));
    // The session is stored through the scope's own store, so no login request is needed.
    const std::shared_ptr<AuthSessionStore> store = testsupport::await(scope->authSessionStoreProvider());
    testsupport::await(store->save(AuthSession{QStringLiteral("sample-token"), QStringLiteral("1"),
                                               QStringLiteral("Ада"), QStringLiteral("ada@example.test")}));
}

void Sample::loadRoster()
{
    AsyncRead<QList<CharacterListItem>>& list = scope->charactersListProvider();
    testsupport::await(list.future(), std::chrono::seconds(60));
}

void Sample::loadWholeInbox()
{
    inbox = scope->notificationInboxProvider();
    // The holder loads its first page as it is created.
    QDeadlineTimer deadline(std::chrono::seconds(60));
    // Ends on the first page, on an error or after a minute. Events are processed here because the
    // reply arrives through this thread's event loop.
    while (inbox->state().value() == nullptr && !inbox->state().hasError() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The state is read anew each time, since every load moves nextBeforeId. 3,000 notifications
    // take 99 further loads after the first page. If the first page failed, there is no value and
    // the loop is skipped.
    while (inbox->state().value() != nullptr && inbox->state().value()->nextBeforeId) {
        testsupport::await(inbox->loadMore(), std::chrono::seconds(60));
    }
}

// The caller owns the returned screen. The services are pointers into the scope, so the screen
// must be deleted before this Sample.
CharactersListScreen* Sample::rosterScreen()
{
    CharactersListServices services;
    services.log = &scope->appLogControllerProvider();
    services.auth = &scope->authControllerProvider();
    services.navigatorObserver = &scope->appNavigatorObserverProvider();
    services.repository = &scope->charactersRepositoryProvider();
    services.list = &scope->charactersListProvider();
    services.syncQueue = &scope->syncQueueProvider();
    services.syncEntries = &scope->syncQueueEntriesProvider();
    AppScope* root = scope.get();
    // The inbox is passed as a function, so it is fetched only when the screen asks for it.
    services.inbox = [root] { return root->notificationInboxProvider(); };
    return new CharactersListScreen(std::move(services));
}

// The caller owns this screen as well. Call loadWholeInbox() first if it is to open with every
// page loaded.
NotificationInboxScreen* Sample::inboxScreen()
{
    return new NotificationInboxScreen(&scope->appLogControllerProvider(), scope->notificationInboxProvider());
}

} // namespace homesample
