/*
 * Drives the notification endpoints over HTTP and checks the JSON that comes back. Each test
 * builds its own DevServerFixture, registers users on it and, except for the bad queries and the
 * demo inbox, fills their inboxes directly through fixture.server().addNotification, so the tests
 * share no state. Reads go through GET with the user's token, usually with a query built by
 * page(), and marking read goes through PATCH on a single item. A paging client starts without a
 * cursor, passes next_before_id back as before_id and stops when it is null.
 */
#include "devserver_fixture.h"

#include <QRegularExpression>
#include <QTest>

#include <map>

#include <set>

// The notification inbox: cursor paging by "before_id", the unread count and marking read.
class DevServerNotificationsTest : public QObject {
    Q_OBJECT

    static std::string page(std::optional<int> limit, std::optional<std::int64_t> beforeId)
    {
        // Parameters left empty are omitted from the query altogether, so the server's own
        // defaults apply. page(30, 45) gives "/api/notifications?limit=30&before_id=45", and
        // page(nullopt, nullopt) gives the bare path.
        std::string path = "/api/notifications";
        std::string separator = "?";
        if (limit) {
            path += separator + "limit=" + std::to_string(*limit);
            // Only the first parameter follows "?". Without a limit this switch doesn't happen,
            // and before_id then takes the "?" itself.
            separator = "&";
        }
        if (beforeId) {
            path += separator + "before_id=" + std::to_string(*beforeId);
        }
        return path;
    }

private Q_SLOTS:
    void pagesByBeforeIdWithoutRepeats()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("inbox@example.com");
        const auto other = fixture.registerUser("other@example.com");
        // Notifications of two users interleave in the table; each sees only their own.
        for (int index = 0; index < 75; ++index) {
            fixture.server().addNotification(session.userId, "lobby_game_scheduled",
                                             {{"lobby_id", index + 1}, {"lobby_name", "Лобби"}});
            // The other user gets an item at indexes 0, 5, ... 70, which makes 15 foreign rows
            // among the 75. If the server counted or paged over both users, the totals of 75 below
            // would come out higher.
            if (index % 5 == 0) {
                fixture.server().addNotification(other.userId, "lobby_game_scheduled", {{"lobby_id", 1}});
            }
        }
        std::set<std::int64_t> seen;
        std::vector<std::size_t> sizes;
        std::optional<std::int64_t> cursor;
        // Starts at the largest value so that the first id passes the strictly descending check.
        // It is kept across rounds, so the order is checked over page borders too.
        std::int64_t previous = INT64_MAX;
        // Three rounds are enough. The bound of 10 keeps a cursor that never becomes null from
        // looping forever, and the comparison of sizes then fails because of the extra pages.
        for (int round = 0; round < 10; ++round) {
            const auto reply = fixture.get(page(30, cursor), session.token);
            QCOMPARE(reply.status, 200);
            // The count covers the whole inbox, not the page: it stays 75 even on the last page,
            // which holds 15 items.
            QCOMPARE(reply.body["unread_count"].get<int>(), 75);
            sizes.push_back(reply.body["notifications"].size());
            for (const auto& item : reply.body["notifications"]) {
                const auto id = item["id"].get<std::int64_t>();
                QVERIFY2(seen.insert(id).second, "a notification came twice");
                QVERIFY2(id < previous, "not newest first");
                previous = id;
                QVERIFY(item["read_at"].is_null());
                QVERIFY(item["occurred_at"].is_string());
            }
            if (reply.body["next_before_id"].is_null()) {
                break;
            }
            cursor = reply.body["next_before_id"].get<std::int64_t>();
            // The cursor is the id of the last item delivered, and before_id excludes that id
            // itself. An inclusive bound would return the item again at the top of the next page
            // and fail the insert check above.
            QCOMPARE(*cursor, reply.body["notifications"].back()["id"].get<std::int64_t>());
        }
        QCOMPARE(sizes, (std::vector<std::size_t>{30, 30, 15}));
        QCOMPARE(seen.size(), std::size_t(75));
    }

    void limitDefaultsAndBounds_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        // Zero stands for "send no limit" in this table and never reaches the server. A literal
        // limit=0 is an error, covered by badQueries.
        QTest::addRow("default") << 0 << 30;
        QTest::addRow("one") << 1 << 1;
        // A limit that is too large is lowered to 100 instead of being refused, unlike a zero or
        // non-numeric one.
        QTest::addRow("above the maximum") << 500 << 100;
    }
    void limitDefaultsAndBounds()
    {
        QFETCH(int, limit);
        QFETCH(int, expected);
        DevServerFixture fixture;
        const auto session = fixture.registerUser("limits@example.com");
        // The inbox must hold more than the maximum page of 100. With 120 items every row of the
        // table leaves some behind, so next_before_id has to be a number in each case.
        for (int index = 0; index < 120; ++index) {
            fixture.server().addNotification(session.userId, "lobby_game_scheduled", {{"lobby_id", 1}});
        }
        const auto reply = fixture.get(page(limit ? std::optional(limit) : std::nullopt, std::nullopt), session.token);
        QCOMPARE(reply.body["notifications"].size(), std::size_t(expected));
        QVERIFY(reply.body["next_before_id"].is_number_integer());
    }

    void exactlyFullLastPageEndsPaging()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("exact@example.com");
        for (int index = 0; index < 4; ++index) {
            fixture.server().addNotification(session.userId, "lobby_game_scheduled", {{"lobby_id", 1}});
        }
        // With four items and pages of two, the second page is full and also the last. A server
        // that took "page is full" to mean "more follows" would hand out a cursor to an empty
        // third page.
        auto reply = fixture.get(page(2, std::nullopt), session.token);
        reply = fixture.get(page(2, reply.body["next_before_id"].get<std::int64_t>()), session.token);
        QCOMPARE(reply.body["notifications"].size(), std::size_t(2));
        QVERIFY(reply.body["next_before_id"].is_null());
    }

    void badQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::addRow("limit not a number") << "limit=ten"
                                            << "limit";
        QTest::addRow("limit zero") << "limit=0"
                                    << "limit";
        QTest::addRow("negative cursor") << "before_id=-4"
                                         << "before_id";
        // 1e3 is a valid number in JSON and for a floating-point parser, but the cursor accepts
        // plain integer text only.
        QTest::addRow("cursor not a number") << "before_id=1e3"
                                             << "before_id";
    }
    void badQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, field);
        DevServerFixture fixture;
        const auto session = fixture.registerUser("query@example.com");
        const auto reply = fixture.get("/api/notifications?" + query.toStdString(), session.token);
        QCOMPARE(reply.status, 422);
        // The 422 must name the offending parameter: fieldError looks up the message under that
        // field, so an error reported under another name fails here.
        QVERIFY(!reply.fieldError(field.toStdString()).empty());
    }

    // The demo player's inbox before any sign-in: read and unread items of both kinds, each with
    // the data keys the inbox reads, pointing at the player's own characters.
    void demoInboxHasReadAndUnreadOfEachKind()
    {
        DevServerFixture fixture(
            [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        const auto login =
            fixture.post("/api/auth/login", Json{{"email", "demo@emberhall.local"}, {"password", "demo12345"}});
        QCOMPARE(login.status, 200);
        const auto token = login.body["token"].get<std::string>();
        // Roster entries by character id, so that each level-up item can be checked against the
        // character it points at.
        std::map<std::int64_t, Json> characters;
        const auto roster = fixture.get("/api/characters", token);
        for (const auto& character : roster.body["characters"]) {
            characters[character["id"].get<std::int64_t>()] = character;
        }
        const auto inbox = fixture.get("/api/notifications", token);
        QCOMPARE(inbox.status, 200);
        // A null cursor means the whole inbox fits on this page. The comparison of unread_count
        // with the counted items at the end relies on that.
        QVERIFY(inbox.body["next_before_id"].is_null());
        const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        std::map<std::string, std::pair<int, int>> counts; // type: read, unread
        // Times are compared as text. The fixed-width UTC form checked by isoTime sorts the same
        // way as the times themselves, and "9999" sorts after any present-day year, so the first
        // item passes.
        std::string previousTime = "9999";
        for (const auto& item : inbox.body["notifications"]) {
            const auto type = item["type"].get<std::string>();
            const bool unread = item["read_at"].is_null();
            (unread ? counts[type].second : counts[type].first) += 1;
            const auto occurred = item["occurred_at"].get<std::string>();
            QVERIFY(isoTime.match(QString::fromStdString(occurred)).hasMatch());
            // Equal times are allowed, since the format resolves only to whole seconds.
            QVERIFY2(occurred <= previousTime, "not newest first");
            previousTime = occurred;
            const Json& data = item["data"];
            if (type == "level_up_available") {
                const auto character = characters.find(data["character_id"].get<std::int64_t>());
                QVERIFY2(character != characters.end(), data.dump().c_str());
                JSON_COMPARE(data["character_name"], character->second["name"]);
                const int level = data["available_level"].get<int>();
                // Level 1 is where a character starts, so the lowest level that can be announced
                // is 2.
                QVERIFY(level >= 2);
                // An unread one announces a level the character has not taken yet.
                if (unread) {
                    QVERIFY(level > character->second["level"].get<int>());
                }
            } else {
                // Any type other than the two known ones fails here, which is why the size check
                // after the loop proves that both kinds are present.
                QCOMPARE(type, std::string("lobby_game_scheduled"));
                QVERIFY(data["lobby_id"].get<std::int64_t>() >= 1);
                QVERIFY(!data["lobby_name"].get<std::string>().empty());
                QVERIFY(isoTime.match(QString::fromStdString(data["scheduled_at"].get<std::string>())).hasMatch());
            }
        }
        QCOMPARE(counts.size(), std::size_t(2));
        for (const auto& [type, count] : counts) {
            // At least two read and two unread items are required for each type, so neither state
            // rests on a single example.
            QVERIFY2(count.first >= 2 && count.second >= 2, type.c_str());
        }
        QCOMPARE(inbox.body["unread_count"].get<int>(),
                 counts["level_up_available"].second + counts["lobby_game_scheduled"].second);
    }

    void markReadUpdatesItemAndCount()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("read@example.com");
        const auto other = fixture.registerUser("someone@example.com");
        const auto first = fixture.server().addNotification(session.userId, "level_up_available",
                                                            {{"character_id", 3}, {"available_level", 4}});
        fixture.server().addNotification(session.userId, "lobby_game_scheduled", {{"lobby_id", 1}});
        // Belongs to the other user and stays unread throughout. It serves as the target of the
        // forbidden PATCH below and shows that the first user's calls leave other inboxes alone.
        const auto foreign = fixture.server().addNotification(other.userId, "lobby_game_scheduled", {{"lobby_id", 1}});

        const std::string path = "/api/notifications/" + std::to_string(first) + "/read";
        const auto reply = fixture.patch(path, session.token);
        QCOMPARE(reply.status, 200);
        const Json& notification = reply.body["notification"];
        QCOMPARE(notification["id"].get<std::int64_t>(), first);
        QCOMPARE(notification["type"].get<std::string>(), std::string("level_up_available"));
        QCOMPARE(notification["data"]["available_level"].get<int>(), 4);
        QVERIFY(notification["read_at"].is_string());
        // Two unread items were added for this user, and marking one leaves 1.
        QCOMPARE(fixture.get("/api/notifications", session.token).body["unread_count"].get<int>(), 1);

        // Marking again keeps the first read time and the count.
        const auto again = fixture.patch(path, session.token);
        QCOMPARE(again.status, 200);
        JSON_COMPARE(again.body["notification"]["read_at"], notification["read_at"]);
        QCOMPARE(fixture.get("/api/notifications", session.token).body["unread_count"].get<int>(), 1);

        // Another user's notification gets the same 404 as an id that doesn't exist, so the answer
        // doesn't reveal that it exists.
        QCOMPARE(fixture.patch("/api/notifications/" + std::to_string(foreign) + "/read", session.token).status, 404);
        QCOMPARE(fixture.patch("/api/notifications/99999/read", session.token).status, 404);
        QCOMPARE(fixture.get("/api/notifications", other.token).body["unread_count"].get<int>(), 1);
        // Without a token the answer is 401 even for a valid notification id.
        QCOMPARE(fixture.patch(path).status, 401);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DevServerNotificationsTest)
#include "devserver_notifications_test.moc"
