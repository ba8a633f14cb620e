/*
 * Checks the campaign lobby endpoints: permissions, version checks, repeated commands,
 * invitations, the character choice, scheduling and the seeded demo data. Most tests call table(),
 * which creates one lobby on a fresh server and lets accounts join through invitations. change()
 * turns an operation name into a complete request with the versions the actor sees at that moment,
 * send() issues it, and the test compares the lobby before and after. A request therefore has to
 * be built after the changes it is meant to follow. A few tests stop the server or take its
 * database lock to examine or alter the stored data directly.
 */
#include "devserver_fixture.h"

#include "store/dev_database.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

#include <map>

namespace {

// A lobby with a master, two players (the first with a character of their own) and an observer,
// joined through invitations the way the program joins.
struct Table {
    DevSession master;
    DevSession player;
    DevSession secondPlayer;
    DevSession observer;
    // Has an account but never joins, so requests in this name show what an outsider gets.
    DevSession stranger;
    // Stays 0 until table() has created the lobby; the helpers that build paths need it filled in.
    std::int64_t lobbyId = 0;
    std::int64_t characterId = 0;
};

// The rest is appended as it stands, so it has to bring its own leading slash, as in /invitations.
std::string lobbyPath(std::int64_t lobbyId, const std::string& rest = {})
{
    return "/api/lobbies/" + std::to_string(lobbyId) + rest;
}

// Maps the actor names used in the data rows to tokens. A name that is not listed falls through to
// the stranger, so a misspelt actor shows up as an unexpected 404 and not as an error here.
std::string sessionOf(const Table& table, const QString& who)
{
    if (who == QLatin1String("master")) {
        return table.master.token;
    }
    if (who == QLatin1String("player")) {
        return table.player.token;
    }
    if (who == QLatin1String("observer")) {
        return table.observer.token;
    }
    return table.stranger.token;
}

// Counts from the present in whole seconds, so a test gets a time that is still ahead no matter
// when it runs: 3600 is one hour from now.
std::string isoTimestampIn(std::int64_t seconds)
{
    return devjson::isoTimestamp(devjson::nowSeconds() + seconds);
}

// The version of a member or invitation, 0 for none.
Json versionOf(const Json& item)
{
    // The 0 keeps a request well formed when the sender has no membership. A stranger's request
    // then carries a number like any other and is refused for who sends it.
    return item.is_object() ? item["version"] : Json(0);
}

// The lobby as the holder of the token sees it, or a null Json when the server refuses, for
// example after the member has left. memberOf cannot take that null, because value() throws on
// anything but an object.
Json lobby(const DevServerFixture& server, std::int64_t lobbyId, const std::string& token)
{
    const auto reply = server.get(lobbyPath(lobbyId), token);
    return reply.status == 200 ? reply.body["lobby"] : Json();
}

// Looks a member up by user id. The membership found has an id of its own, and that one, not the
// user's, goes into the member paths.
Json memberOf(const Json& lobby, std::int64_t userId)
{
    for (const auto& member : lobby.value("members", Json::array())) {
        if (member["user"]["id"].get<std::int64_t>() == userId) {
            return member;
        }
    }
    return Json();
}

// Creates an invitation as the master and returns its code. The command id is built from role and
// limit, giving invite-player2 or invite-observernull, so a second call with the same pair on one
// lobby counts as a repeat, whose reply no longer contains the code. A test that needs another
// invitation has to vary the role or the limit.
std::string invite(const DevServerFixture& server, const Table& table, const std::string& role,
                   const Json& maxUses = nullptr)
{
    const auto reply = server.post(lobbyPath(table.lobbyId, "/invitations"),
                                   Json{{"command_id", "invite-" + role + maxUses.dump()},
                                        {"role", role},
                                        {"max_uses", maxUses},
                                        {"expires_at", nullptr}},
                                   table.master.token);
    // Creation answers 201, not 200. qFail only records the failure, so the empty code is returned
    // explicitly.
    if (reply.status != 201) {
        QTest::qFail(("invitation refused: " + reply.body.dump()).c_str(), __FILE__, __LINE__);
        return {};
    }
    return reply.body["invitation"]["token"].get<std::string>();
}

// Accepts an invitation for the given session. The default command id may be shared by several
// users: in the used-up case two accounts send it and the second still gets an answer of its own.
DevReply accept(const DevServerFixture& server, const std::string& token, const std::string& session,
                const std::string& commandId = "accept")
{
    return server.post("/api/lobby-invitations/" + token + "/accept", Json{{"command_id", commandId}}, session);
}

// Builds the usual scene: the master opens the lobby, and two players and an observer join. The
// player owns sample character 0, whose id goes into characterId, but does not choose it yet;
// tests that need an active character do that themselves.
Table table(DevServerFixture& server)
{
    Table table;
    table.master = server.registerUser("master@example.com", "secret-pass", "Мастер");
    table.player = server.userWithCharacter("player@example.com", 0, table.characterId);
    table.secondPlayer = server.registerUser("second@example.com", "secret-pass", "Второй");
    table.observer = server.registerUser("observer@example.com", "secret-pass", "Зритель");
    table.stranger = server.registerUser("stranger@example.com", "secret-pass", "Чужой");
    const auto created = server.post(
        "/api/lobbies",
        Json{{"name", "Стол"}, {"description", nullptr}, {"telegram_chat_id", nullptr}, {"telegram_topic_id", nullptr}},
        table.master.token);
    if (created.status != 201) {
        QTest::qFail(("lobby refused: " + created.body.dump()).c_str(), __FILE__, __LINE__);
        return table;
    }
    table.lobbyId = created.body["lobby"]["id"].get<std::int64_t>();
    // A limit of 2 fits the two players exactly, so this invitation is used up when the scene is
    // ready.
    const auto players = invite(server, table, "player", 2);
    accept(server, players, table.player.token, "join-1");
    accept(server, players, table.secondPlayer.token, "join-2");
    // Made after the players' invitation, so it is the newest one when table() returns. The revoke
    // operation relies on finding it at the head of the list.
    accept(server, invite(server, table, "observer"), table.observer.token, "join-3");
    return table;
}

// The body of each lobby change, with the versions of the lobby and of the member it acts on as
// the client last saw them.
struct Change {
    std::string method;
    std::string path;
    Json body;
};

// Builds the request for an operation without sending it; the only calls made here are reads. The
// second player is the target of operations on a member, and a name that matches no branch ends up
// as leave.
Change change(const DevServerFixture& server, const Table& table, const QString& operation, const std::string& actor)
{
    // As the actor sees the lobby; a stranger sends what a member would.
    Json current = lobby(server, table.lobbyId, actor);
    // A stranger gets no lobby back, so the master's view fills in. The master has to be a member
    // still whenever this happens.
    if (current.is_null()) {
        current = lobby(server, table.lobbyId, table.master.token);
    }
    const auto version = current["version"].get<std::int64_t>();
    const Json target = memberOf(current, table.secondPlayer.userId);
    // The actor is known only by token, so the server is asked which user it belongs to. A
    // stranger is not among the members, which leaves own null and its version 0.
    const Json own = memberOf(current, server.get("/api/auth/me", actor).body["user"]["id"].get<std::int64_t>());
    // Operations on a membership name two versions, the lobby's and the member's. The command id
    // depends on the operation alone, so sending a built request twice is a true repeat, and so
    // would be the same user building the same operation again.
    const auto command = [&](const Json& member) {
        return Json{{"command_id", "command-" + operation.toStdString()},
                    {"expected_lobby_version", version},
                    {"expected_membership_version", versionOf(member)}};
    };
    // Worked out before the operation is known, so the second player must still belong to the
    // lobby even for requests that do not use this path.
    const std::string targetPath = "/" + target["id"].dump();
    if (operation == QLatin1String("settings")) {
        return {"PATCH", lobbyPath(table.lobbyId),
                Json{{"name", "Новое имя"},
                     {"description", "Описание"},
                     {"telegram_chat_id", -100123},
                     {"telegram_topic_id", 7},
                     {"expected_version", version}}};
    }
    if (operation == QLatin1String("schedule")) {
        return {"PUT", lobbyPath(table.lobbyId, "/next-game"),
                Json{{"next_game", isoTimestampIn(3600)}, {"expected_version", version}}};
    }
    if (operation == QLatin1String("invite")) {
        // The command id here differs from those made by invite(), so this request is not taken
        // for a repeat of one that set the scene.
        return {"POST", lobbyPath(table.lobbyId, "/invitations"),
                Json{{"command_id", "invite"}, {"role", "player"}, {"max_uses", nullptr}, {"expires_at", nullptr}}};
    }
    if (operation == QLatin1String("invitations")) {
        // The body stays null because send() issues a GET without one.
        return {"GET", lobbyPath(table.lobbyId, "/invitations"), Json()};
    }
    if (operation == QLatin1String("revoke")) {
        // Listed with the master's token whoever the actor is, since other members may not see the
        // invitations. That way a player's attempt to revoke names a real invitation and its right
        // version.
        const auto listed = server.get(lobbyPath(table.lobbyId, "/invitations"), table.master.token);
        const Json newest = listed.body["invitations"][0];
        return {"DELETE", lobbyPath(table.lobbyId, "/invitations/" + newest["id"].dump()),
                Json{{"expected_version", versionOf(newest)}}};
    }
    if (operation == QLatin1String("remove")) {
        return {"DELETE", lobbyPath(table.lobbyId, "/members" + targetPath), command(target)};
    }
    if (operation == QLatin1String("role")) {
        // The same body as for removal plus the new role; the method tells the two requests apart,
        // as the path is the same.
        Json body = command(target);
        body["role"] = "observer";
        return {"PATCH", lobbyPath(table.lobbyId, "/members" + targetPath), body};
    }
    if (operation == QLatin1String("transfer")) {
        return {"POST", lobbyPath(table.lobbyId, "/transfer-master" + targetPath), command(target)};
    }
    // Guarded by the version of the actor's own membership, not by that of the lobby. The
    // character is the first player's, whoever sends the request.
    if (operation == QLatin1String("character")) {
        return {"PUT", lobbyPath(table.lobbyId, "/my-character"),
                Json{{"character_id", table.characterId}, {"expected_version", versionOf(own)}}};
    }
    // leave
    return {"DELETE", lobbyPath(table.lobbyId, "/membership"), command(own)};
}

// Takes the token separately from the request, so a test can build a change as one user sees it
// and send it as another.
DevReply send(const DevServerFixture& server, const Change& change, const std::string& token)
{
    return change.method == "GET" ? server.get(change.path, token)
                                  : server.request(change.method, change.path, token, change.body.dump());
}

// One Cyrillic letter is enough, so a message that mixes in Latin words or codes passes too. It
// tells a message meant for people from a bare English or empty one.
bool isRussian(const std::string& text)
{
    // Cyrillic letters are two bytes in UTF-8, led by 0xD0 or 0xD1.
    return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

} // namespace

// Lets Json be a column type in the data tables below, with addColumn and QFETCH. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Json)

// Campaign lobbies of the local backend: who may do what, versions, command ids, invitations,
// the character choice and the next game.
class DevServerLobbiesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Eight operations for the master alone, tried by three actors, make 24 rows; character and
    // leave add three each, for 30 in all.
    void roleRules_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<int>("status");
        const QStringList masterOnly = {"settings", "schedule", "invite", "invitations",
                                        "revoke",   "remove",   "role",   "transfer"};
        for (const QString& operation : masterOnly) {
            QTest::addRow("%s by master", qPrintable(operation)) << operation << "master" << 200;
            QTest::addRow("%s by player", qPrintable(operation)) << operation << "player" << 403;
            QTest::addRow("%s by observer", qPrintable(operation)) << operation << "observer" << 403;
        }
        QTest::addRow("character by player") << "character"
                                             << "player" << 200;
        QTest::addRow("character by observer") << "character"
                                               << "observer" << 403;
        QTest::addRow("character by master") << "character"
                                             << "master" << 403;
        QTest::addRow("leave by player") << "leave"
                                         << "player" << 200;
        QTest::addRow("leave by observer") << "leave"
                                           << "observer" << 200;
        QTest::addRow("leave by master") << "leave"
                                         << "master" << 403;
    }
    // A permitted change has to succeed and a forbidden one must leave the lobby untouched. What a
    // permitted change does is left to changesTakeEffect.
    void roleRules()
    {
        QFETCH(QString, operation);
        QFETCH(QString, actor);
        QFETCH(int, status);
        DevServerFixture server;
        const Table lobbyTable = table(server);
        const std::string token = sessionOf(lobbyTable, actor);
        // Read as the master, whose view stays available whatever the actor may see.
        const Json before = lobby(server, lobbyTable.lobbyId, lobbyTable.master.token);
        const auto reply = send(server, change(server, lobbyTable, operation, token), token);
        // Creating an invitation answers 201 where the other operations answer 200. The rows keep
        // a plain 200 for allowed, and the difference is made up here.
        const int expected = status == 200 && operation == QLatin1String("invite") ? 201 : status;
        QVERIFY2(reply.status == expected, reply.body.dump().c_str());
        // A refusal must have a message for people and must not move any version, which comparing
        // the whole lobby shows.
        if (status == 403) {
            QVERIFY2(isRussian(reply.message()), reply.message().c_str());
            JSON_COMPARE(lobby(server, lobbyTable.lobbyId, lobbyTable.master.token), before);
        }
    }

    // The effect of each permitted change, seen by the master in the lobby afterwards.
    void changesTakeEffect()
    {
        DevServerFixture server;
        const Table t = table(server);
        // Builds each request just before sending it, because every change makes the earlier
        // versions stale. A failed check leaves only the lambda; the steps after it still run.
        const auto run = [&](const QString& operation, const std::string& token) {
            const auto reply = send(server, change(server, t, operation, token), token);
            QVERIFY2(reply.status == 200 || reply.status == 201, reply.body.dump().c_str());
        };
        run("settings", t.master.token);
        Json current = lobby(server, t.lobbyId, t.master.token);
        QCOMPARE(current["name"].get<std::string>(), std::string("Новое имя"));
        QCOMPARE(current["telegram_topic_id"].get<int>(), 7);

        run("character", t.player.token);
        current = lobby(server, t.lobbyId, t.player.token);
        QCOMPARE(memberOf(current, t.player.userId)["active_character"]["id"].get<std::int64_t>(), t.characterId);

        // Turns the second player into an observer, seen from both sides: in the member list and
        // as that user's own current role.
        run("role", t.master.token);
        current = lobby(server, t.lobbyId, t.master.token);
        QCOMPARE(memberOf(current, t.secondPlayer.userId)["role"].get<std::string>(), std::string("observer"));
        QCOMPARE(lobby(server, t.lobbyId, t.secondPlayer.token)["current_user_role"].get<std::string>(),
                 std::string("observer"));

        // The master's role goes to the second player (an observer now) and the master plays.
        run("transfer", t.master.token);
        current = lobby(server, t.lobbyId, t.master.token);
        QCOMPARE(current["current_user_role"].get<std::string>(), std::string("player"));
        QCOMPARE(current["master"]["id"].get<std::int64_t>(), t.secondPlayer.userId);
        // The master comes first in the member list, so the handover also changes the order.
        QCOMPARE(current["members"][0]["user"]["id"].get<std::int64_t>(), t.secondPlayer.userId);
        // The former master may leave now, the new one may not.
        run("leave", t.master.token);
        // Leaving ends access altogether: the lobby now answers 404, as it does for a stranger.
        QCOMPARE(server.get(lobbyPath(t.lobbyId), t.master.token).status, 404);
        // The new master sends the command id the old master has just used for leaving and still
        // gets a 403, so one user's command is not answered with another's result.
        const auto stay = send(server, change(server, t, "leave", t.secondPlayer.token), t.secondPlayer.token);
        QCOMPARE(stay.status, 403);
    }

    void removedMemberLosesAccessAtOnce()
    {
        DevServerFixture server;
        const Table t = table(server);
        QCOMPARE(server.get(lobbyPath(t.lobbyId), t.secondPlayer.token).status, 200);
        const auto reply = send(server, change(server, t, "remove", t.master.token), t.master.token);
        QCOMPARE(reply.status, 200);
        // The reply already shows the lobby without the removed member, so the master's client
        // needs no second read.
        QVERIFY(memberOf(reply.body["lobby"], t.secondPlayer.userId).is_null());
        QCOMPARE(server.get(lobbyPath(t.lobbyId), t.secondPlayer.token).status, 404);
        // The account and its token go on working; just the lobby is gone from the list.
        const auto lobbies = server.get("/api/lobbies", t.secondPlayer.token);
        JSON_COMPARE(lobbies.body["lobbies"], Json::array());
    }

    void nonMembersSeeNothing_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char* operation : {"settings", "schedule", "invite", "invitations", "revoke", "remove", "role",
                                      "transfer", "character", "leave"}) {
            QTest::addRow("%s", operation) << operation;
        }
    }
    // Runs the operations of the role table as a user outside the lobby. The expected answer is
    // 404, not the 403 a member without the right gets, so the existence of the lobby is not given
    // away.
    void nonMembersSeeNothing()
    {
        QFETCH(QString, operation);
        DevServerFixture server;
        const Table t = table(server);
        const Json before = lobby(server, t.lobbyId, t.master.token);
        // Built from the master's view, so the path and the versions are right and nothing but the
        // missing membership can cause the refusal.
        const Change request = change(server, t, operation, t.stranger.token);
        const auto reply = send(server, request, t.stranger.token);
        QCOMPARE(reply.status, 404);
        // A missing lobby answers alike, so a stranger cannot tell the two apart.
        Change missing = request;
        // Replaces just the lobby part of the path and keeps the rest: for lobby 1,
        // /api/lobbies/1/next-game becomes /api/lobbies/41/next-game. The master sends it, so here
        // the lobby is missing and not the membership.
        missing.path.replace(0, lobbyPath(t.lobbyId).size(), lobbyPath(t.lobbyId + 40));
        const auto absent = send(server, missing, t.master.token);
        QCOMPARE(absent.status, 404);
        QCOMPARE(absent.message(), reply.message());
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), before);
        QCOMPARE(server.get(lobbyPath(t.lobbyId), t.stranger.token).status, 404);
    }

    // A row names the one version field to be made out of date. The others keep their right
    // values, so the expected code shows which version was compared.
    void staleVersionsAreRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("code");
        QTest::addRow("settings") << "settings"
                                  << "master"
                                  << "expected_version"
                                  << "LOBBY_VERSION_MISMATCH";
        QTest::addRow("schedule") << "schedule"
                                  << "master"
                                  << "expected_version"
                                  << "LOBBY_VERSION_MISMATCH";
        QTest::addRow("role, lobby") << "role"
                                     << "master"
                                     << "expected_lobby_version"
                                     << "LOBBY_VERSION_MISMATCH";
        QTest::addRow("role, member") << "role"
                                      << "master"
                                      << "expected_membership_version"
                                      << "MEMBERSHIP_VERSION_MISMATCH";
        QTest::addRow("remove, member") << "remove"
                                        << "master"
                                        << "expected_membership_version"
                                        << "MEMBERSHIP_VERSION_MISMATCH";
        QTest::addRow("transfer, lobby") << "transfer"
                                         << "master"
                                         << "expected_lobby_version"
                                         << "LOBBY_VERSION_MISMATCH";
        QTest::addRow("leave, member") << "leave"
                                       << "player"
                                       << "expected_membership_version"
                                       << "MEMBERSHIP_VERSION_MISMATCH";
        QTest::addRow("character") << "character"
                                   << "player"
                                   << "expected_version"
                                   << "MEMBERSHIP_VERSION_MISMATCH";
        QTest::addRow("revoke") << "revoke"
                                << "master"
                                << "expected_version"
                                << "INVITATION_VERSION_MISMATCH";
    }
    // Lobby conflicts come as a 422 with a code under the field that was sent, along with the
    // version the server holds.
    void staleVersionsAreRefused()
    {
        QFETCH(QString, operation);
        QFETCH(QString, actor);
        QFETCH(QString, field);
        QFETCH(QString, code);
        DevServerFixture server;
        const Table t = table(server);
        const std::string token = sessionOf(t, actor);
        Change request = change(server, t, operation, token);
        const std::string key = field.toStdString();
        const auto current = request.body[key].get<std::int64_t>();
        // One below the current version is enough to be stale: with 5 stored, the request says 4,
        // and the reply has to name 5.
        request.body[key] = current - 1;
        const Json before = lobby(server, t.lobbyId, t.master.token);
        // Invitations are fetched from a list of their own, so the lobby alone could not show that
        // a refused revoke changed nothing.
        const auto invitationsBefore = server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token).body;
        const auto reply = send(server, request, token);
        QCOMPARE(reply.status, 422);
        QCOMPARE(reply.fieldError(key), code.toStdString());
        QCOMPARE(reply.body["server_version"].get<std::int64_t>(), current);
        QVERIFY(isRussian(reply.message()));
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), before);
        JSON_COMPARE(server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token).body, invitationsBefore);
        // The version the refusal named is accepted.
        request.body[key] = current;
        // The retry keeps the command id of the refused attempt. It has to pass, so a refusal does
        // not use the id up, even though the body has changed by then.
        const auto retry = send(server, request, token);
        QVERIFY2(retry.status == 200, retry.body.dump().c_str());
    }

    // These are the operations whose requests carry a command id. Settings, schedule, character
    // and revoke rely on the version alone.
    void repeatedCommandIdChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("actor");
        QTest::addRow("role") << "role"
                              << "master";
        QTest::addRow("remove") << "remove"
                                << "master";
        QTest::addRow("transfer") << "transfer"
                                  << "master";
        QTest::addRow("leave") << "leave"
                               << "player";
        QTest::addRow("invite") << "invite"
                                << "master";
    }
    // A client that lost the reply may send the same request again. For leave and transfer the
    // sender has by then lost the membership or the role the operation needs, and still gets the
    // first answer.
    void repeatedCommandIdChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, actor);
        DevServerFixture server;
        const Table t = table(server);
        const std::string token = sessionOf(t, actor);
        const Change request = change(server, t, operation, token);
        const auto first = send(server, request, token);
        QVERIFY2(first.status == 200 || first.status == 201, first.body.dump().c_str());
        // Taken with the master's token because the actor may have left. After transfer this user
        // is an ordinary player but can still read the lobby.
        const Json after = lobby(server, t.lobbyId, t.master.token);
        // Read with the same token as the repeat below. After a transfer this list may answer with
        // a refusal, and the comparison then checks that the answer stays the same.
        const Json invitations = server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token).body;

        // The same request again, versions now stale: answered as the first time, nothing changes.
        const auto again = send(server, request, token);
        // The status is repeated as well, so a second invite answers 201 though nothing new was
        // created.
        QCOMPARE(again.status, first.status);
        Json expected = first.body;
        if (expected.contains("invitation")) {
            // A code is shown once; the repeated answer names the same invitation without it.
            QVERIFY(!expected["invitation"]["token"].get<std::string>().empty());
            expected["invitation"]["token"] = nullptr;
        }
        JSON_COMPARE(again.body, expected);
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), after);
        JSON_COMPARE(server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token).body, invitations);

        // The same id for another request is refused.
        const auto other = server.patch(lobbyPath(t.lobbyId),
                                        Json{{"command_id", request.body["command_id"]},
                                             {"name", "Другое"},
                                             {"expected_version", after["version"]}},
                                        token);
        // The reused id is reported even when the sender may no longer change settings: after
        // leave the player is not a member at all and still gets this code, so the id is checked
        // before membership and role.
        QCOMPARE(other.fieldError("command_id"), std::string("COMMAND_ID_ALREADY_USED"));
    }

    void repeatedAcceptJoinsOnce()
    {
        DevServerFixture server;
        const Table t = table(server);
        const auto newcomer = server.registerUser("newcomer@example.com");
        // A limit of 5 leaves room for a second use, so a repeat counted by mistake would show up
        // in used_count and not as a used-up invitation.
        const auto code = invite(server, t, "observer", 5);
        const auto first = accept(server, code, newcomer.token, "same");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.body["membership"]["lobby_id"].get<std::int64_t>(), t.lobbyId);
        const Json after = lobby(server, t.lobbyId, t.master.token);
        const auto again = accept(server, code, newcomer.token, "same");
        JSON_COMPARE(again.body, first.body);
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), after);
        const auto invitations = server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token);
        // One person joined, so one use is counted although accept was sent twice. The newest
        // invitation heads the list, ahead of the two made by table().
        QCOMPARE(invitations.body["invitations"][0]["used_count"].get<int>(), 1);
    }

    void invitationRefusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addRow("unknown code") << "unknown" << 404 << "INVITATION_NOT_FOUND";
        QTest::addRow("revoked") << "revoked" << 422 << "INVITATION_REVOKED";
        QTest::addRow("expired") << "expired" << 422 << "INVITATION_EXPIRED";
        QTest::addRow("used up") << "used up" << 422 << "INVITATION_EXHAUSTED";
        // The code itself is valid in this row; the refusal is about who sends it.
        QTest::addRow("master of the lobby") << "master" << 422 << "MASTER_MEMBERSHIP_IMMUTABLE";
    }
    void invitationRefusals()
    {
        QFETCH(QString, state);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture server;
        const Table t = table(server);
        const auto newcomer = server.registerUser("newcomer@example.com");
        std::string token = newcomer.token;
        // With a limit of 1 a single acceptance uses the invitation up, which is what the used-up
        // case needs.
        std::string invitation = invite(server, t, "player", 1);
        const auto list = server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token);
        // The newest invitation comes first, so index 0 is the one made just above.
        const Json created = list.body["invitations"][0];
        const std::string createdPath = lobbyPath(t.lobbyId, "/invitations/" + created["id"].dump());
        if (state == QLatin1String("unknown")) {
            // The real invitation stays unused; only the code sent is wrong.
            invitation = "nosuchcode";
        } else if (state == QLatin1String("revoked")) {
            QCOMPARE(server.del(createdPath, Json{{"expected_version", created["version"]}}, t.master.token).status,
                     200);
        } else if (state == QLatin1String("expired")) {
            // An invitation that has already expired cannot be created through the endpoint, which
            // refuses past times, so the stored time is moved one second into the past. The lock
            // is released at the end of this branch, before the requests that follow.
            auto lock = server.server().database().lock();
            server.server()
                .database()
                .prepare("UPDATE lobby_invitations SET expires_at = ? WHERE id = ?")
                .bindInt(1, devjson::nowSeconds() - 1)
                .bindInt(2, created["id"].get<std::int64_t>())
                .run();
        } else if (state == QLatin1String("used up")) {
            // Another account takes the only place, so the newcomer is refused for the limit and
            // not for having joined before.
            const auto other = server.registerUser("first@example.com");
            QCOMPARE(accept(server, invitation, other.token).status, 200);
        } else {
            token = t.master.token;
        }
        // Taken after the preparation, so the member who used the place up is already in it and
        // only the refused attempt is compared.
        const Json before = lobby(server, t.lobbyId, t.master.token);
        const auto reply = accept(server, invitation, token);
        QCOMPARE(reply.status, status);
        // The errors are grouped by field, with a list of codes for each. This takes the first
        // code of the first field, so the rows need not name the field.
        QVERIFY2(reply.body["errors"].begin().value()[0] == Json(code.toStdString()), reply.body.dump().c_str());
        QVERIFY(isRussian(reply.message()));
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), before);
        // The newcomer is still outside. In the master row this account never tried to join, so
        // the check holds there as well.
        QCOMPARE(server.get(lobbyPath(t.lobbyId), newcomer.token).status, 404);
    }

    void invitationCodeIsShownOnceAndStoredAsHash()
    {
        DevServerFixture server;
        const Table t = table(server);
        const auto reply = server.post(
            lobbyPath(t.lobbyId, "/invitations"),
            Json{{"command_id", "once"}, {"role", "observer"}, {"max_uses", 2}, {"expires_at", isoTimestampIn(3600)}},
            t.master.token);
        QCOMPARE(reply.status, 201);
        const Json invitation = reply.body["invitation"];
        // Kept from the creation reply, since later replies do not give the code again; the search
        // through the files and the joining below both need it.
        const auto code = invitation["token"].get<std::string>();
        // 160 random bits in base32.
        QCOMPARE(code.size(), std::size_t(32));
        // Each base32 character carries 5 bits, so the 32 characters checked above make 160.
        QCOMPARE(invitation["max_uses"].get<int>(), 2);
        QVERIFY(invitation["expires_at"].is_string());
        QVERIFY(invitation["revoked_at"].is_null());
        const auto list = server.get(lobbyPath(t.lobbyId, "/invitations"), t.master.token);
        // The default passed to value() lets an absent token count as well as a null one.
        for (const auto& item : list.body["invitations"]) {
            QVERIFY2(item.value("token", Json()).is_null(), item.dump().c_str());
        }
        // The server is stopped first so that its database files are at rest while they are read.
        server.stop();
        // SQLite may keep recent pages in the write-ahead log beside the main file, so a code
        // found in neither file was not left behind in plain text.
        for (const char* suffix : {"", "-wal"}) {
            QFile file(server.dataDir() + "/devserver.sqlite" + suffix);
            // A file that does not open is passed over: SQLite normally removes the log when the
            // last connection closes.
            if (file.open(QIODevice::ReadOnly)) {
                QVERIFY2(!file.readAll().contains(QByteArray::fromStdString(code)), suffix);
            }
        }
        // Codes are typed: spaces around and capitals are forgiven; the lobby survives a restart.
        server.restart();
        const auto newcomer = server.registerUser("typist@example.com");
        // %20 is a space in a URL, so the code arrives in capitals with a blank on each side, much
        // as someone might type it from a message.
        const auto joined =
            accept(server, "%20" + QString::fromStdString(code).toUpper().toStdString() + "%20", newcomer.token);
        QVERIFY2(joined.status == 200, joined.body.dump().c_str());
        QCOMPARE(lobby(server, t.lobbyId, newcomer.token)["current_user_role"].get<std::string>(),
                 std::string("observer"));
    }

    // Each body breaks the rule for one field, and the error has to be filed under that field.
    void invalidInvitationsAreRefused_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<QString>("field");
        QTest::addRow("master role") << Json{{"role", "master"}} << "role";
        QTest::addRow("no role") << Json::object() << "role";
        QTest::addRow("zero uses") << Json{{"role", "player"}, {"max_uses", 0}} << "max_uses";
        QTest::addRow("past expiry") << Json{{"role", "player"}, {"expires_at", "2020-01-01T00:00:00Z"}}
                                     << "expires_at";
        // The year lies far ahead, so the missing zone is the only reason to refuse. Without a
        // zone the text does not name a definite moment.
        QTest::addRow("expiry without zone")
            << Json{{"role", "player"}, {"expires_at", "2999-01-01T00:00:00"}} << "expires_at";
    }
    void invalidInvitationsAreRefused()
    {
        QFETCH(Json, body);
        QFETCH(QString, field);
        DevServerFixture server;
        const Table t = table(server);
        const auto reply = server.post(lobbyPath(t.lobbyId, "/invitations"), body, t.master.token);
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError(field.toStdString()).empty());
    }

    void settingsAreChecked_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::addRow("blank name") << Json{{"name", "   "}} << "name"
                                    << "Введите название лобби.";
        QTest::addRow("chat not a number") << Json{{"name", "Стол"}, {"telegram_chat_id", "x"}} << "telegram_chat_id"
                                           << "ID Telegram-чата должен быть числом.";
        // A chat id is given, so the topic is refused for its own value. In the next row the topic
        // is fine and the chat is missing.
        QTest::addRow("topic zero") << Json{{"name", "Стол"}, {"telegram_chat_id", -1}, {"telegram_topic_id", 0}}
                                    << "telegram_topic_id"
                                    << "ID топика Telegram должен быть положительным числом.";
        QTest::addRow("topic without chat") << Json{{"name", "Стол"}, {"telegram_topic_id", 12}} << "telegram_topic_id"
                                            << "Для топика необходимо указать ID Telegram-чата.";
    }
    void settingsAreChecked()
    {
        QFETCH(Json, body);
        QFETCH(QString, field);
        QFETCH(QString, message);
        DevServerFixture server;
        // No scene is needed, as a lobby is created by any signed-in user. The account starts
        // without one, so an empty list at the end proves that the refused request created
        // nothing.
        const auto user = server.registerUser("creator@example.com");
        const auto reply = server.post("/api/lobbies", body, user.token);
        QCOMPARE(reply.status, 422);
        QCOMPARE(QString::fromStdString(reply.fieldError(field.toStdString())), message);
        JSON_COMPARE(server.get("/api/lobbies", user.token).body["lobbies"], Json::array());
    }

    void createdLobbyHasItsMasterAndSettings()
    {
        DevServerFixture server;
        const auto user = server.registerUser("creator@example.com", "secret-pass", "Создатель");
        // Spaces around the name are cut off. A description of spaces alone becomes null, whereas
        // a name of spaces alone is refused in the rows above.
        const auto reply = server.post("/api/lobbies",
                                       Json{{"name", "  Стол по пятницам "},
                                            {"description", "  "},
                                            {"telegram_chat_id", -1001234567890},
                                            {"telegram_topic_id", nullptr}},
                                       user.token);
        QCOMPARE(reply.status, 201);
        const Json& created = reply.body["lobby"];
        QCOMPARE(created["name"].get<std::string>(), std::string("Стол по пятницам"));
        QVERIFY(created["description"].is_null());
        // The id does not fit into 32 bits, whose lowest value is -2147483648, so it has to be
        // read and compared as a 64-bit number.
        QCOMPARE(created["telegram_chat_id"].get<std::int64_t>(), std::int64_t(-1001234567890));
        QCOMPARE(created["current_user_role"].get<std::string>(), std::string("master"));
        QCOMPARE(created["master"]["name"].get<std::string>(), std::string("Создатель"));
        QCOMPARE(created["members"].size(), std::size_t(1));
        QCOMPARE(created["members"][0]["role"].get<std::string>(), std::string("master"));
        QVERIFY(created["next_game"].is_null());
        const auto listed = server.get("/api/lobbies", user.token);
        // The list and the creation reply agree on the version, so a client can go on from either
        // of them without a conflict.
        JSON_COMPARE(listed.body["lobbies"][0]["id"], created["id"]);
        JSON_COMPARE(listed.body["lobbies"][0]["version"], created["version"]);
    }

    void schedulingTellsEveryOtherMember()
    {
        DevServerFixture server;
        const Table t = table(server);
        // Two days ahead, far enough to stay in the future however slowly the test runs.
        const auto at = isoTimestampIn(2 * 24 * 3600);
        const Json version = lobby(server, t.lobbyId, t.master.token)["version"];
        // The first 19 characters are the date and time without the zone, as in
        // 2999-05-01T18:00:00. The request adds milliseconds, and the reply has to bring the time
        // back in the form without them.
        const auto reply =
            server.put(lobbyPath(t.lobbyId, "/next-game"),
                       Json{{"next_game", at.substr(0, 19) + ".000Z"}, {"expected_version", version}}, t.master.token);
        QVERIFY2(reply.status == 200, reply.body.dump().c_str());
        QCOMPARE(reply.body["lobby"]["next_game"].get<std::string>(), at);
        // Maps each account's token to whether it should be told. The master set the time and gets
        // no notification, and neither does the stranger, who is not in the lobby.
        const std::map<std::string, bool> told = {{t.player.token, true},
                                                  {t.secondPlayer.token, true},
                                                  {t.observer.token, true},
                                                  {t.master.token, false},
                                                  {t.stranger.token, false}};
        for (const auto& [token, expected] : told) {
            const auto inbox = server.get("/api/notifications", token);
            // Set only by a notification of the right type, so other entries in the inbox do not
            // count for or against the expectation.
            bool found = false;
            for (const auto& item : inbox.body["notifications"]) {
                if (item["type"] == "lobby_game_scheduled") {
                    JSON_COMPARE(item["data"],
                                 (Json{{"lobby_id", t.lobbyId}, {"lobby_name", "Стол"}, {"scheduled_at", at}}));
                    QVERIFY(item["read_at"].is_null());
                    found = true;
                }
            }
            QCOMPARE(found, expected);
        }
    }

    void scheduleRefusesPastAndMalformedTimes_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addRow("past") << "2020-05-01T18:00:00.000Z";
        QTest::addRow("no zone") << "2999-05-01T18:00:00";
        QTest::addRow("not a date") << "завтра";
        // Well formed and in the future, but no such day exists. It must be refused, not rolled
        // over into March.
        QTest::addRow("31 February") << "2999-02-31T18:00:00Z";
    }
    void scheduleRefusesPastAndMalformedTimes()
    {
        QFETCH(QString, time);
        DevServerFixture server;
        const Table t = table(server);
        const Json before = lobby(server, t.lobbyId, t.master.token);
        // The version sent is current, so the refusal is about the time alone.
        const auto reply = server.put(lobbyPath(t.lobbyId, "/next-game"),
                                      Json{{"next_game", time.toStdString()}, {"expected_version", before["version"]}},
                                      t.master.token);
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError("next_game").empty());
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), before);
    }

    void offsetTimesAreInstants()
    {
        DevServerFixture server;
        const Table t = table(server);
        const Json version = lobby(server, t.lobbyId, t.master.token)["version"];
        // 21:30 at an offset of three hours is 18:30 in UTC. The moment is kept and the offset is
        // not, so every member gets the time in one form.
        const auto reply =
            server.put(lobbyPath(t.lobbyId, "/next-game"),
                       Json{{"next_game", "2999-05-01T21:30:00+03:00"}, {"expected_version", version}}, t.master.token);
        QCOMPARE(reply.body["lobby"]["next_game"].get<std::string>(), std::string("2999-05-01T18:30:00Z"));
    }

    // A player may choose only a finished character of their own, or none. The rows for another
    // user's, a draft's and a missing id expect the same status.
    void characterChoiceRules_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("status");
        QTest::addRow("own completed") << "own" << 200;
        QTest::addRow("another user's") << "foreign" << 422;
        QTest::addRow("an unfinished draft") << "draft" << 422;
        QTest::addRow("missing") << "missing" << 422;
        QTest::addRow("none clears the choice") << "none" << 200;
    }
    void characterChoiceRules()
    {
        QFETCH(QString, character);
        QFETCH(int, status);
        DevServerFixture server;
        const Table t = table(server);
        // Start from a chosen character, so that a refusal visibly keeps it.
        Change choose = change(server, t, "character", t.player.token);
        QCOMPARE(send(server, choose, t.player.token).status, 200);
        // Held as Json so that the same variable can carry a number or the null that clears the
        // choice.
        Json id = t.characterId;
        if (character == QLatin1String("foreign")) {
            // Belongs to the observer, so the character exists and only its owner is wrong.
            id = server.server().addSampleCharacter(t.observer.userId, 1);
        } else if (character == QLatin1String("draft")) {
            // Starting the wizard and going no further leaves a character that is the player's own
            // but unfinished.
            const auto start = server.post(
                "/api/character-wizard/start",
                Json{{"name", "Черновик"}, {"race_id", 1}, {"class_id", 1}, {"avatar_index", 0}}, t.player.token);
            QVERIFY2(start.status == 201, start.body.dump().c_str());
            id = start.body["draft"]["character"]["id"];
        } else if (character == QLatin1String("missing")) {
            id = 9999;
        } else if (character == QLatin1String("none")) {
            id = nullptr;
        }
        // Read after the first choice, which has already raised the membership's version. An older
        // value would be refused for the version before the character was looked at.
        const Json before = memberOf(lobby(server, t.lobbyId, t.player.token), t.player.userId);
        const auto reply =
            server.put(lobbyPath(t.lobbyId, "/my-character"),
                       Json{{"character_id", id}, {"expected_version", before["version"]}}, t.player.token);
        QVERIFY2(reply.status == status, reply.body.dump().c_str());
        const Json after = memberOf(lobby(server, t.lobbyId, t.player.token), t.player.userId);
        if (status == 200) {
            // In the own row the same character is chosen a second time, and the version still
            // goes up by one.
            QCOMPARE(after["version"].get<int>(), before["version"].get<int>() + 1);
            QCOMPARE(after["active_character"].is_null(), id.is_null());
        } else {
            // The error belongs to character_id, and the earlier choice is kept with its version,
            // which comparing the whole member shows.
            QVERIFY(!reply.fieldError("character_id").empty());
            JSON_COMPARE(after, before);
        }
    }

    void becomingObserverDropsTheCharacter()
    {
        DevServerFixture server;
        const Table t = table(server);
        QCOMPARE(send(server, change(server, t, "character", t.player.token), t.player.token).status, 200);
        // Read after the choice, so the versions sent with the role change below are current.
        const Json current = lobby(server, t.lobbyId, t.master.token);
        const Json member = memberOf(current, t.player.userId);
        QVERIFY(member["active_character"].is_object());
        QCOMPARE(member["active_character"]["name"].get<std::string>(), std::string("Торин Дубощит"));
        const auto reply = server.patch(lobbyPath(t.lobbyId, "/members/" + member["id"].dump()),
                                        Json{{"command_id", "to-observer"},
                                             {"expected_lobby_version", current["version"]},
                                             {"expected_membership_version", member["version"]},
                                             {"role", "observer"}},
                                        t.master.token);
        QCOMPARE(reply.status, 200);
        const Json changed = memberOf(reply.body["lobby"], t.player.userId);
        QCOMPARE(changed["role"].get<std::string>(), std::string("observer"));
        QVERIFY(changed["active_character"].is_null());
        // An observer may not have a character, so one command changes the role and clears the
        // choice. The check asks only for a higher version, not for a particular step.
        QVERIFY(changed["version"].get<int>() > member["version"].get<int>());
    }

    void masterMembershipCannotBeChangedOrRemoved_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addRow("role") << "PATCH";
        QTest::addRow("remove") << "DELETE";
    }
    void masterMembershipCannotBeChangedOrRemoved()
    {
        QFETCH(QString, method);
        DevServerFixture server;
        const Table t = table(server);
        const Json current = lobby(server, t.lobbyId, t.master.token);
        const Json own = memberOf(current, t.master.userId);
        // One body serves both methods, so a removal carries a role too. Both versions are right,
        // which leaves the master's own membership as the reason to refuse.
        const auto reply =
            server.request(method.toStdString(), lobbyPath(t.lobbyId, "/members/" + own["id"].dump()), t.master.token,
                           Json{{"command_id", "self"},
                                {"expected_lobby_version", current["version"]},
                                {"expected_membership_version", own["version"]},
                                {"role", "player"}}
                               .dump());
        // 422 and not 403: the master has the right to manage members, but this membership cannot
        // be managed that way. The role goes elsewhere only through a transfer.
        QCOMPARE(reply.status, 422);
        QCOMPARE(reply.fieldError("member"), std::string("MASTER_MEMBERSHIP_IMMUTABLE"));
        JSON_COMPARE(lobby(server, t.lobbyId, t.master.token), current);
    }

    // The demo accounts share the lobbies their seeded notifications name.
    void demoAccountsShareSeededLobbies()
    {
        // The fixture lets a test adjust the options before the server starts. The seeded lobbies
        // come with the demo accounts.
        DevServerFixture server(
            [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        const auto login = [&](const char* email, const char* password) {
            return server.post("/api/auth/login", Json{{"email", email}, {"password", password}})
                .body["token"]
                .get<std::string>();
        };
        const auto player = login("demo@emberhall.local", "demo12345");
        const auto master = login("master@emberhall.local", "master12345");
        // The order matters, because the checks below take the lobbies by index.
        const auto listed = server.get("/api/lobbies", player).body["lobbies"];
        QCOMPARE(listed.size(), std::size_t(2));
        QCOMPARE(listed[0]["id"].get<int>(), 1);
        QCOMPARE(listed[0]["name"].get<std::string>(), std::string("Тени над Элморой"));
        QCOMPARE(listed[1]["id"].get<int>(), 2);
        QCOMPARE(listed[1]["name"].get<std::string>(), std::string("Курганы Северной марки"));
        for (const auto& item : listed) {
            QCOMPARE(item["current_user_role"].get<std::string>(), std::string("player"));
            QCOMPARE(item["master"]["name"].get<std::string>(), std::string("Мастер Подземелий"));
        }
        const Json shadows = lobby(server, 1, player);
        QVERIFY(shadows["next_game"].is_string());
        // Members are matched by user id, and logging in gave only a token, so the id is asked
        // for.
        const Json own = memberOf(shadows, server.get("/api/auth/me", player).body["user"]["id"].get<std::int64_t>());
        QCOMPARE(own["active_character"]["name"].get<std::string>(), std::string("Торин Дубощит"));
        QCOMPARE(lobby(server, 1, master)["current_user_role"].get<std::string>(), std::string("master"));
        // Only a master may list invitations, hence the master's token. The seeded one is not
        // revoked and has an expiry.
        const auto invitations = server.get(lobbyPath(2, "/invitations"), master).body["invitations"];
        QCOMPARE(invitations.size(), std::size_t(1));
        QVERIFY(invitations[0]["revoked_at"].is_null());
        QVERIFY(invitations[0]["expires_at"].is_string());
        // Every lobby a seeded notification names is one of the player's, under that name.
        const DevReply notifications = server.get("/api/notifications", player);
        // The name stored in the notification must match the lobby as the player sees it now. A
        // lobby the player could not open would come back null and fail the comparison.
        for (const auto& item : notifications.body["notifications"]) {
            if (item["type"] == "lobby_game_scheduled") {
                const auto id = item["data"]["lobby_id"].get<std::int64_t>();
                JSON_COMPARE(lobby(server, id, player)["name"], item["data"]["lobby_name"]);
            }
        }
        // A restart keeps the lobbies as they are and seeds nothing twice.
        const Json before = lobby(server, 1, master);
        server.restart(
            [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        // The same token is used after the restart, so the session has to survive it as well as
        // the lobby.
        JSON_COMPARE(lobby(server, 1, master), before);
        QCOMPARE(server.get("/api/lobbies", master).body["lobbies"].size(), std::size_t(2));
    }

    // A data folder written before lobbies existed keeps its accounts and characters and gains the
    // tables and the demo lobbies on the next start.
    void olderDatabaseGainsLobbies()
    {
        // Kept in a variable because the same options are needed twice, for the first start and
        // for the restart on the changed database.
        const auto demo = [](DevServerOptions& options) {
            options.demoAccounts = DevServerOptions::defaultDemoAccounts();
        };
        DevServerFixture server(demo);
        const auto login = [&] {
            return server.post("/api/auth/login", Json{{"email", "demo@emberhall.local"}, {"password", "demo12345"}})
                .body["token"]
                .get<std::string>();
        };
        const Json roster = server.get("/api/characters", login()).body;
        // The database is about to be changed through a separate connection, so the server has to
        // let go of it first.
        server.stop();
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open((server.dataDir() + "/devserver.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        // Takes away what lobbies added: their tables, the mark that the demo lobbies were seeded,
        // and the newer schema number. Without removing the mark the tables could come back empty,
        // as the seeding would count as done.
        const char* older = "DROP TABLE lobby_commands; DROP TABLE lobby_invitations; DROP TABLE lobby_members; "
                            "DROP TABLE lobbies; DELETE FROM meta WHERE key = 'demo_lobbies_seeded'; "
                            "PRAGMA user_version = 1;";
        const int dropped = sqlite3_exec(db, older, nullptr, nullptr, nullptr);
        // Closed before the result is checked, because a failing QCOMPARE leaves the test at once
        // and would skip the call.
        sqlite3_close(db);
        QCOMPARE(dropped, SQLITE_OK);

        server.restart(demo);
        // Logging in again also shows that the account is still there, with its password
        // unchanged.
        const auto token = login();
        // The whole roster is compared with the one from before, so a character lost, added or
        // altered by the upgrade would show.
        JSON_COMPARE(server.get("/api/characters", token).body, roster);
        const auto lobbies = server.get("/api/lobbies", token).body["lobbies"];
        QCOMPARE(lobbies.size(), std::size_t(2));
        QCOMPARE(lobbies[0]["name"].get<std::string>(), std::string("Тени над Элморой"));
    }
};

QTEST_GUILESS_MAIN(DevServerLobbiesTest)
#include "devserver_lobbies_test.moc"
