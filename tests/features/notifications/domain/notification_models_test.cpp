/*
 * Feeds JSON straight to the notification value types and checks how leniently each field is read
 * and which input is refused. Rows hold JSON as text, which is parsed, placed into an otherwise
 * valid item or page, and passed to fromJson; the result is compared with plain expected values.
 * Optional fields that are malformed turn into "none" or empty, while a bad ID or type fails the
 * item, and one failed item fails its page. No network, storage or widgets take part, and the
 * tests share no state. The last test covers copying of the inbox state.
 */
#include "core/errors/app_exception.h"
#include "features/notifications/domain/notification_inbox_state.h"
#include "features/notifications/domain/notification_item.h"
#include "features/notifications/domain/notification_page.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Goes through UTF-8, so rows may hold non-Latin text. Malformed JSON throws here, before the type
// under test is reached, so rows must be valid JSON even when their meaning is wrong.
Json parse(const QString& text)
{
    return Json::parse(text.toStdString());
}

// ID and type are fixed to valid values, so a failure or a difference in the result can come from
// the data alone.
NotificationItem itemWithData(const QString& data)
{
    Json json = Json{{"id", 1}, {"type", "level_up_available"}};
    json["data"] = parse(data);
    return NotificationItem::fromJson(json);
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

} // namespace

// The value types of the inbox and their reading rules.
class NotificationModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idIsALenientInteger_data()
    {
        // Holds JSON source and not a number, so that a row can tell 5 from "5": the quotes inside
        // the raw string are part of the value.
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("integer") << "5" << qint64(5);
        QTest::addRow("text") << R"("5")" << qint64(5);
        QTest::addRow("whole real") << "5.0" << qint64(5);
        // The fraction is dropped, not rounded: 5.99 gives 5 and not 6.
        QTest::addRow("real truncated") << "5.99" << qint64(5);
    }
    void idIsALenientInteger()
    {
        QFETCH(QString, id);
        QFETCH(qint64, expected);
        Json json = Json{{"type", "x"}};
        json["id"] = parse(id);
        QCOMPARE(NotificationItem::fromJson(json).id, expected);
    }

    void anItemNeedsAnIdAndAType_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addRow("id 0") << R"({"id": 0, "type": "level_up_available"})";
        QTest::addRow("negative id") << R"({"id": -2, "type": "level_up_available"})";
        QTest::addRow("no id") << R"({"type": "level_up_available"})";
        QTest::addRow("id unparsable") << R"({"id": "abc", "type": "level_up_available"})";
        // Truncation comes before the range check: 0.9 becomes 0, which is below the smallest
        // accepted ID of 1.
        QTest::addRow("id below 1 after truncation") << R"({"id": 0.9, "type": "level_up_available"})";
        QTest::addRow("no type") << R"({"id": 3})";
        QTest::addRow("null type") << R"({"id": 3, "type": null})";
        // An empty type is refused like a missing one, so an accepted item has a type that is not
        // empty.
        QTest::addRow("empty type") << R"({"id": 3, "type": ""})";
        QTest::addRow("empty object") << "{}";
    }
    void anItemNeedsAnIdAndAType()
    {
        QFETCH(QString, json);
        try {
            (void)NotificationItem::fromJson(parse(json));
            QFAIL("the item must be refused");
        } catch (const FormatFailure& failure) {
            // The same text is expected for each row, whichever of the two fields is at fault.
            QCOMPARE(failure.text(), QStringLiteral("FormatException: Notification ID and type are required."));
        }
    }

    void fieldsAreRead()
    {
        // Mixes loosely typed fields in one item: the number 42 as type has to be accepted, and
        // the extra schema_version must not get in the way.
        const NotificationItem item = NotificationItem::fromJson(parse(R"({
            "id": 9, "type": 42, "schema_version": "2", "occurred_at": "2024-05-01T10:00:00Z",
            "data": {"k": [1, 2]}, "read_at": null})"));
        QCOMPARE(item.id, qint64(9));
        // The type is the value's text form.
        QCOMPARE(item.type, QStringLiteral("42"));
        QCOMPARE(item.occurredAt, std::optional<QDateTime>(utc(2024, 5, 1, 10, 0)));
        // Comparing the compact dump checks the nested list as well, so data is kept as it came
        // and not just its top-level keys.
        QCOMPARE(QString::fromStdString(item.data.dump()), QStringLiteral(R"({"k":[1,2]})"));
        QVERIFY(!item.readAt);
        QVERIFY(!item.isRead());
        QVERIFY(!item.isLevelUpAvailable());
        QVERIFY(!item.isLobbyGameScheduled());
    }

    void dataThatIsNotAnObjectIsEmpty_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addRow("list") << "[1, 2]";
        QTest::addRow("text") << R"("payload")";
        QTest::addRow("null") << "null";
    }
    void dataThatIsNotAnObjectIsEmpty()
    {
        QFETCH(QString, data);
        const NotificationItem item = itemWithData(data);
        // Data of the wrong shape is replaced by an empty object and the item itself survives. The
        // getters below can then look up keys without first asking what kind of value they hold.
        QVERIFY(item.data.is_object());
        QVERIFY(item.data.empty());
        QVERIFY(!item.characterId());
        QCOMPARE(item.characterName(), QString());
    }

    void timesAreIso8601_data()
    {
        QTest::addColumn<QString>("value");
        // An invalid QDateTime marks rows where no time may be read, since a table column cannot
        // leave its value out.
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        QTest::addRow("utc") << R"("2024-05-01T10:00:00Z")" << utc(2024, 5, 1, 10, 0);
        QTest::addRow("milliseconds") << R"("2024-05-01T10:00:00.250Z")" << utc(2024, 5, 1, 10, 0, 0, 250);
        QTest::addRow("microseconds") << R"("2024-05-01T10:00:00.000000Z")" << utc(2024, 5, 1, 10, 0);
        // 13:00 at three hours ahead of UTC is the instant 10:00 UTC, so the offset has to be
        // applied and not just skipped.
        QTest::addRow("offset") << R"("2024-05-01T13:00:00+03:00")" << utc(2024, 5, 1, 10, 0);
        QTest::addRow("offset without colon") << R"("2024-05-01T13:00:00+0300")" << utc(2024, 5, 1, 10, 0);
        QTest::addRow("blank separator") << R"("2024-05-01 10:00:00Z")" << utc(2024, 5, 1, 10, 0);
        // The expected value is built in local time too, so the row holds in whatever zone the
        // test runs.
        QTest::addRow("no offset is local time")
            << R"("2024-05-01T10:00:00")" << QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
        QTest::addRow("null") << "null" << QDateTime();
        QTest::addRow("garbage") << R"("yesterday")" << QDateTime();
        QTest::addRow("empty") << R"("")" << QDateTime();
        // A bare number is not taken as a timestamp; it gives no time, as unreadable text does.
        QTest::addRow("number") << "1714557600" << QDateTime();
        // The text has the right form, but month 13 and day 45 do not exist, so the result is none
        // and not a date rolled over into the next year.
        QTest::addRow("impossible date") << R"("2024-13-45T10:00:00Z")" << QDateTime();
    }
    void timesAreIso8601()
    {
        QFETCH(QString, value);
        QFETCH(QDateTime, expected);
        Json json = Json{{"id", 1}, {"type", "x"}};
        // The same value goes into both fields, so each row checks that they follow one reading
        // rule.
        json["occurred_at"] = parse(value);
        json["read_at"] = parse(value);
        const NotificationItem item = NotificationItem::fromJson(json);
        const std::optional<QDateTime> want = expected.isValid() ? std::optional(expected) : std::nullopt;
        QCOMPARE(item.occurredAt.has_value(), want.has_value());
        QCOMPARE(item.readAt.has_value(), want.has_value());
        if (want) {
            // Comparing milliseconds since the epoch checks the instant, whichever offset or zone
            // the two values carry.
            QCOMPARE(item.occurredAt->toMSecsSinceEpoch(), want->toMSecsSinceEpoch());
            // Being read follows from having a read time, so an unreadable read_at leaves the item
            // unread.
            QVERIFY(item.isRead());
        }
    }

    void derivedProperties_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<qint64>("characterId"); // 0: none
        QTest::addColumn<QString>("characterName");
        QTest::addColumn<qint64>("availableLevel"); // 0: none
        QTest::addColumn<qint64>("lobbyId");        // 0: none
        QTest::addColumn<QString>("lobbyName");
        QTest::addRow("all present")
            << R"({"character_id": 4, "character_name": "Арвен", "available_level": 5, "lobby_id": 2, "lobby_name": "Тени"})"
            << qint64(4) << "Арвен" << qint64(5) << qint64(2) << "Тени";
        // Conversion runs both ways: "4" is read as 4 and 5.5 is cut to 5, while the number 17 and
        // the value true become the texts "17" and "true". The lobby ID "x" is no number and gives
        // none instead of an error.
        QTest::addRow("texts for integers, numbers for texts")
            << R"({"character_id": "4", "character_name": 17, "available_level": 5.5, "lobby_id": "x", "lobby_name": true})"
            << qint64(4) << "17" << qint64(5) << qint64(0) << "true";
        // IDs and levels start at 1, so 0 and -1 are reported as none. This is also what lets the
        // table use 0 for "none" without ambiguity.
        QTest::addRow("zero and negative are none") << R"({"character_id": 0, "available_level": -1, "lobby_id": 0})"
                                                    << qint64(0) << "" << qint64(0) << qint64(0) << "";
        QTest::addRow("absent") << "{}" << qint64(0) << "" << qint64(0) << qint64(0) << "";
        QTest::addRow("nulls") << R"({"character_id": null, "character_name": null, "lobby_name": null})" << qint64(0)
                               << "" << qint64(0) << qint64(0) << "";
    }
    void derivedProperties()
    {
        QFETCH(QString, data);
        QFETCH(qint64, characterId);
        QFETCH(QString, characterName);
        QFETCH(qint64, availableLevel);
        QFETCH(qint64, lobbyId);
        QFETCH(QString, lobbyName);
        const NotificationItem item = itemWithData(data);
        // Turns the table's 0 back into nullopt, so the comparison tells "no value" apart from an
        // optional that holds 0.
        const auto orNone = [](qint64 v) { return v ? std::optional<qint64>(v) : std::nullopt; };
        QCOMPARE(item.characterId(), orNone(characterId));
        QCOMPARE(item.characterName(), characterName);
        QCOMPARE(item.availableLevel(), orNone(availableLevel));
        QCOMPARE(item.lobbyId(), orNone(lobbyId));
        QCOMPARE(item.lobbyName(), lobbyName);
    }

    void knownTypesAndScheduledTime()
    {
        const NotificationItem levelUp =
            NotificationItem::fromJson(parse(R"({"id": 1, "type": "level_up_available"})"));
        QVERIFY(levelUp.isLevelUpAvailable());
        QVERIFY(!levelUp.isLobbyGameScheduled());
        const NotificationItem game = NotificationItem::fromJson(
            parse(R"({"id": 2, "type": "lobby_game_scheduled", "data": {"scheduled_at": "2024-06-01T18:30:00Z"}})"));
        QVERIFY(game.isLobbyGameScheduled());
        QCOMPARE(game.scheduledAt(), std::optional<QDateTime>(utc(2024, 6, 1, 18, 30)));
        // This item was parsed without any data, so the lookup has to give none instead of
        // throwing.
        QVERIFY(!levelUp.scheduledAt());
    }

    void pageFields_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("next"); // 0: none
        QTest::addRow("full") << R"({"notifications": [{"id": 3, "type": "a"}, {"id": 2, "type": "b"}],
                                     "unread_count": 7, "next_before_id": 2})"
                              << 2 << qint64(7) << qint64(2);
        // The count and the cursor are as lenient as an item's ID: the texts "4" and "12" are read
        // as 4 and 12.
        QTest::addRow("texts") << R"({"notifications": [], "unread_count": "4", "next_before_id": "12"})" << 0
                               << qint64(4) << qint64(12);
        QTest::addRow("no cursor") << R"({"notifications": [{"id": 3, "type": "a"}], "unread_count": 1})" << 1
                                   << qint64(1) << qint64(0);
        // A cursor below 1 means there is no further page. Kept as 0 or -5, it would make the
        // inbox offer a page that does not exist.
        QTest::addRow("cursor 0") << R"({"next_before_id": 0})" << 0 << qint64(0) << qint64(0);
        QTest::addRow("negative cursor") << R"({"next_before_id": -5})" << 0 << qint64(0) << qint64(0);
        // A single object in place of the list is not wrapped into one item; the page just has
        // none. Contrast this with a bad element inside a real list, which fails the page.
        QTest::addRow("notifications not a list")
            << R"({"notifications": {"id": 3, "type": "a"}})" << 0 << qint64(0) << qint64(0);
        QTest::addRow("empty object") << "{}" << 0 << qint64(0) << qint64(0);
    }
    void pageFields()
    {
        QFETCH(QString, json);
        QFETCH(int, count);
        QFETCH(qint64, unread);
        QFETCH(qint64, next);
        const NotificationPage page = NotificationPage::fromJson(parse(json));
        QCOMPARE(page.notifications.size(), count);
        QCOMPARE(page.unreadCount, unread);
        QCOMPARE(page.nextBeforeId, next ? std::optional<qint64>(next) : std::nullopt);
    }

    void oneBadItemFailsThePage_data()
    {
        QTest::addColumn<QString>("json");
        // The first item is valid and the second is not. The page must throw instead of returning
        // the one good item, so callers never get a page that is silently shortened.
        QTest::addRow("item without type") << R"({"notifications": [{"id": 3, "type": "a"}, {"id": 2}]})";
        QTest::addRow("item with id 0") << R"({"notifications": [{"id": 0, "type": "a"}]})";
        // An element that is not an object has to fail with FormatFailure too, and not with the
        // JSON library's own type error.
        QTest::addRow("element not an object") << R"({"notifications": [{"id": 3, "type": "a"}, 4]})";
    }
    void oneBadItemFailsThePage()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(FormatFailure, (void)NotificationPage::fromJson(parse(json)));
    }

    void copyWithKeepsTheCursor()
    {
        NotificationInboxState state;
        state.items = {NotificationItem::fromJson(parse(R"({"id": 3, "type": "a"})"))};
        state.unreadCount = 4;
        state.nextBeforeId = 3;
        // Without arguments nothing may change, so the copy equals its source in each field that
        // the comparison covers.
        const NotificationInboxState same = state.copyWith();
        QVERIFY(same == state);
        // Replaces items, unread count and loading flag. The cursor is not among the values passed
        // and stays 3, even though the new list is empty.
        const NotificationInboxState changed = state.copyWith(QList<NotificationItem>{}, 1, true);
        QVERIFY(changed.items.isEmpty());
        QCOMPARE(changed.unreadCount, qint64(1));
        QVERIFY(changed.isLoadingMore);
        QCOMPARE(changed.nextBeforeId, std::optional<qint64>(3));
    }
};

QTEST_GUILESS_MAIN(NotificationModelsTest)
#include "notification_models_test.moc"
