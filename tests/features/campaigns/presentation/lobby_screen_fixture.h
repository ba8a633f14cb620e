#pragma once

#include "app/app_config.h"
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_session_store.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/user_input.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>

// The lobby screens on a real navigator and composition root, signed in as user 7 ("Ada"), talking
// to a fake backend over HTTP. Dialogs are answered in the order they open by the answers queued
// with `answer`; a dialog without a queued answer stays open.
namespace lobbytest {

constexpr int ownUserId = 7;

inline Json user(int id, const char* name)
{
    return Json{{"id", id}, {"name", name}};
}

inline Json summary(int id, const char* name, const char* role, const char* masterName = "Мира")
{
    return Json{{"id", id},
                {"name", name},
                {"status", "active"},
                {"version", 4},
                {"current_user_role", role},
                {"master", user(1, masterName)}};
}

inline Json member(int id, Json who, const char* role, int version, Json character = Json(nullptr))
{
    return Json{{"id", id},           {"role", role},           {"status", "active"},
                {"version", version}, {"user", std::move(who)}, {"active_character", std::move(character)}};
}

inline Json character(int id, const char* name)
{
    return Json{{"id", id}, {"name", name}, {"version", 1}};
}

// Lobby 3, "Тени над Вальмором": the master Мира (membership 10), the player Борин (11, with a
// character), the observer Кира (12) and the signed-in user (13) in `ownRole`, with `ownCharacter`.
inline Json lobby(const char* ownRole, Json ownCharacter = Json(nullptr))
{
    Json body = summary(3, "Тени над Вальмором", ownRole);
    body["description"] = "Кампания по вторникам.";
    body["telegram_chat_id"] = "-1001234567890";
    body["telegram_topic_id"] = nullptr;
    body["next_game"] = nullptr;
    Json members = Json::array();
    if (std::string(ownRole) != "master") {
        members.push_back(member(10, user(1, "Мира"), "master", 2));
    }
    members.push_back(member(13, user(ownUserId, "Ада"), ownRole, 5, std::move(ownCharacter)));
    members.push_back(member(11, user(2, "Борин"), "player", 3, character(21, "Торин")));
    members.push_back(member(12, user(3, "Кира"), "observer", 6));
    body["members"] = std::move(members);
    return body;
}

class Fixture {
public:
    std::unique_ptr<FakeBackend> backend = std::make_unique<FakeBackend>();
    QTemporaryDir dir;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<Navigator> navigator;
    std::deque<std::function<void(QWidget*)>> answers;

    Fixture()
    {
        backend->on(QStringLiteral("GET"), QStringLiteral("/notifications"),
                    FakeResponse::json(
                        Json{{"notifications", Json::array()}, {"unread_count", 0}, {"next_before_id", nullptr}}));
        backend->on(
            QStringLiteral("GET"), QStringLiteral("/auth/me"),
            FakeResponse::json(Json{{"user", {{"id", ownUserId}, {"name", "Ада"}, {"email", "ada@example.test"}}}}));
    }

    ~Fixture()
    {
        navigator.reset();
        router.reset();
        scope.reset();
        backend.reset();
    }

    // Signs in and opens `route` above an empty home page; the screen of the route.
    template <typename Screen> Screen* open(const QString& route, QVariant argument = {})
    {
        if (!scope) {
            scope = std::make_unique<AppScope>(AppConfig::inFolder(backend->baseUrl(), dir.path()));
            const std::shared_ptr<AuthSessionStore> store = testsupport::await(scope->authSessionStoreProvider());
            testsupport::await(store->save(AuthSession{QStringLiteral("token-1"), QString::number(ownUserId),
                                                       QStringLiteral("Ада"), QStringLiteral("ada@example.test")}));
            testsupport::await(scope->authControllerProvider().restoreSession());
            router = std::make_unique<AppRouter>(*scope);
        }
        // A screen opened again reads afresh: the reads of the previous window are released first.
        navigator.reset();
        testsupport::drainEvents();
        navigator = std::make_unique<Navigator>(
            [r = router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        navigator->setModalResponder([this](QWidget* surface) {
            if (answers.empty()) {
                return;
            }
            const std::function<void(QWidget*)> next = std::move(answers.front());
            answers.pop_front();
            next(surface);
        });
        navigator->resize(1280, 720);
        navigator->setHomePage(new QWidget());
        navigator->show();
        runDetached(navigator->pushNamed(route, std::move(argument)));
        QCoreApplication::processEvents();
        return qobject_cast<Screen*>(navigator->currentRoute()->page());
    }

    // Queues the answer to the next dialog.
    void answer(std::function<void(QWidget*)> how) { answers.push_back(std::move(how)); }
    void confirmNext(bool yes)
    {
        answer([yes](QWidget* surface) {
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            QVERIFY(dialog);
            QTest::mouseClick(yes ? static_cast<QWidget*>(dialog->confirmButton())
                                  : static_cast<QWidget*>(dialog->cancelButton()),
                              Qt::LeftButton);
        });
    }
    // Clicks the control named `name` in the next dialog.
    void clickInNext(const QString& name)
    {
        answer([name](QWidget* surface) {
            auto* control = surface->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            QTest::mouseClick(control, Qt::LeftButton);
        });
    }

    [[nodiscard]] QList<RecordedRequest> sent(const char* method, const QString& path) const
    {
        return backend->requestsTo(QString::fromLatin1(method), path);
    }

    // Serves nothing from now on: every request fails as a lost connection.
    void goOffline() { backend.reset(); }
};

// The body of a request without its random command id, as compact JSON text; member order counts.
inline QString bodyWithoutCommandId(const RecordedRequest& request)
{
    Json body = request.json.value_or(Json());
    if (body.is_object()) {
        body.erase("command_id");
    }
    return QString::fromStdString(body.dump());
}

} // namespace lobbytest
