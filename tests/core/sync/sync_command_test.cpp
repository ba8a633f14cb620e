/*
 * Checks how a SyncCommand is written to JSON and read back, and how a push answer becomes a
 * SyncPushResult, without any network. Written JSON is compared as exact text because member order
 * counts. Reading is driven by tables that pair an input with the expected fields or error
 * message. Reading a command forgives odd ids, numbers and payloads but throws on an unusable type
 * or time, while the push answers tried here fall back to defaults instead of failing.
 */
#include "core/errors/app_exception.h"
#include "core/sync/sync_command.h"
#include "core/sync/sync_push_result.h"

#include <QTest>
#include <QTimeZone>

// Test data columns store their values in QVariant, which needs these types registered.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(SyncCommandType)
Q_DECLARE_METATYPE(SyncPushResult)

namespace QTest {
// Lets a failed comparison print the JSON text. Qt Test releases the result with delete[], so it
// has to come from qstrdup() and not from the temporary string.
template <> inline char* toString(const Json& value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace QTest

// Compares two JSON values by their text, member order included (the wire keeps it).
#define COMPARE_JSON(actual, expected)                                                                                 \
    QCOMPARE(QString::fromStdString((actual).dump()), QString::fromStdString((expected).dump()))

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Malformed text throws here, so a typing error in a test's JSON fails that test instead of
// passing as an empty value.
Json wire(const char* text)
{
    return Json::parse(text);
}

} // namespace

// The command's wire form and the reading of the push answer.
class SyncCommandTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toJsonKeepsMemberOrderAndWritesUtcWithMilliseconds()
    {
        // The numbers are the target id 42 and then the base version 17. They differ so that
        // swapping them would show in the text below.
        const SyncCommand command(QStringLiteral("0b6c5f2e-6a3e-4c55-9a8f-2f1f1d3e4a5b"), utc(2024, 3, 5, 7, 8, 9, 123),
                                  42, 17, SyncCommandType::updateGameplay, Json{{"field", "hp"}, {"value", 12}});
        // "target_type" is written as "character" although the constructor takes no such argument.
        QCOMPARE(QString::fromStdString(command.toJson().dump()),
                 QStringLiteral(R"({"command_id":"0b6c5f2e-6a3e-4c55-9a8f-2f1f1d3e4a5b",)"
                                R"("created_at":"2024-03-05T07:08:09.123Z","target_type":"character",)"
                                R"("target_id":42,"base_version":17,"type":"update_gameplay",)"
                                R"("payload":{"field":"hp","value":12}})"));
    }

    void toJsonConvertsOtherZonesToUtcAndPadsMilliseconds()
    {
        // The offset is given in seconds: 3 * 3600 is UTC+3. 01:30 on 1 January there is 22:30 UTC
        // on 31 December, so day and year change too, and the zero milliseconds are still written
        // as .000.
        const QDateTime plusThree(QDate(2024, 1, 1), QTime(1, 30, 0), QTimeZone(3 * 3600));
        const SyncCommand command(QStringLiteral("id"), plusThree, 1, 1, SyncCommandType::rest, Json::object());
        QCOMPARE(QString::fromStdString(command.toJson()["created_at"].get<std::string>()),
                 QStringLiteral("2023-12-31T22:30:00.000Z"));
    }

    void wireNamesFollowTheDeclarationOrder()
    {
        // Fixes both the names and their order. A new command type has to be added here as well,
        // at the place where allSyncCommandTypes() lists it.
        const QStringList expected{"update_gameplay", "rest",     "toggle_equipment", "apply_damage", "heal",
                                   "gain_experience", "add_item", "remove_item"};
        QStringList names;
        for (const SyncCommandType type : allSyncCommandTypes()) {
            names.append(syncCommandTypeWireName(type));
            QCOMPARE(syncCommandTypeFromWireName(syncCommandTypeWireName(type)), std::optional(type));
        }
        QCOMPARE(names, expected);
        // The lookup is case-sensitive and gives no value for an unknown name; it is
        // SyncCommand::fromJson() that turns this case into an exception.
        QVERIFY(!syncCommandTypeFromWireName(QStringLiteral("Update_Gameplay")));
        QVERIFY(!syncCommandTypeFromWireName(QString()));
    }

    void everyTypeSurvivesTheWireForm_data()
    {
        QTest::addColumn<SyncCommandType>("type");
        // Rows come from the list of types, so a new type is covered without touching this test.
        for (const SyncCommandType type : allSyncCommandTypes()) {
            QTest::addRow("%s", qPrintable(syncCommandTypeWireName(type))) << type;
        }
    }
    void everyTypeSurvivesTheWireForm()
    {
        QFETCH(SyncCommandType, type);
        // 999 milliseconds in the last second of a month would expose rounding or a lost fraction:
        // either one changes the time that is read back.
        const SyncCommand command(QStringLiteral("c-1"), utc(2025, 6, 30, 23, 59, 59, 999), 9, 3, type,
                                  Json{{"source", "inventory"}, {"item_id", 5}, {"confirm", true}});
        QCOMPARE(SyncCommand::fromJson(command.toJson()), command);
    }

    // Each row gives the input and then the expected id, time, target id, base version and
    // payload.
    void fromJsonReadsLeniently_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("commandId");
        QTest::addColumn<QDateTime>("createdAt");
        QTest::addColumn<qint64>("targetId");
        QTest::addColumn<qint64>("baseVersion");
        QTest::addColumn<Json>("payload");

        QTest::addRow("complete") << wire(R"({"command_id":"a","created_at":"2024-05-01T10:00:00.250Z",)"
                                          R"("target_id":7,"base_version":3,"type":"rest","payload":{"type":"long"}})")
                                  << "a" << utc(2024, 5, 1, 10, 0, 0, 250) << qint64(7) << qint64(3)
                                  << wire(R"({"type":"long"})");
        // The text "12" is read as 12 and the real 4.9 is cut to 4. The missing id becomes an
        // empty text and the missing payload an empty object.
        QTest::addRow("no id, integers as text and reals")
            << wire(R"({"created_at":"2024-05-01T10:00:00Z","target_id":"12","base_version":4.9,"type":"rest"})") << ""
            << utc(2024, 5, 1, 10, 0, 0) << qint64(12) << qint64(4) << Json::object();
        // -2.7 gives -2, where rounding down would give -3. "v3" has no leading number and gives
        // 0, and a payload that is a list is replaced by an empty object.
        QTest::addRow("negative real truncates toward zero, unparsable is 0")
            << wire(R"({"command_id":"b","created_at":"2024-05-01T10:00:00Z","target_id":-2.7,)"
                    R"("base_version":"v3","type":"heal","payload":[1,2]})")
            << "b" << utc(2024, 5, 1, 10, 0, 0) << qint64(-2) << qint64(0) << Json::object();
        // 12:30 at +02:00 is 10:30 UTC. The text payload is replaced by an empty object, as the
        // list was above.
        QTest::addRow("offset converted to UTC, null integers are 0")
            << wire(R"({"command_id":"c","created_at":"2024-05-01T12:30:00+02:00","target_id":null,)"
                    R"("base_version":null,"type":"add_item","payload":"x"})")
            << "c" << utc(2024, 5, 1, 10, 30, 0) << qint64(0) << qint64(0) << Json::object();
        // Also leaves out both integers, which then read as 0 just like null.
        QTest::addRow("blank between date and time")
            << wire(R"({"command_id":"d","created_at":"2024-05-01 10:00:05Z","type":"rest"})") << "d"
            << utc(2024, 5, 1, 10, 0, 5) << qint64(0) << qint64(0) << Json::object();
        // The expected time is computed from the machine's own time zone, so the row holds
        // wherever it runs. In a zone at +02:00 on that day, 10:00 becomes 08:00 UTC.
        QTest::addRow("no offset is local time")
            << wire(R"({"command_id":"e","created_at":"2024-05-01T10:00:00","type":"rest"})") << "e"
            << QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::systemTimeZone()).toUTC() << qint64(0) << qint64(0)
            << Json::object();
    }
    void fromJsonReadsLeniently()
    {
        QFETCH(Json, json);
        QFETCH(QString, commandId);
        QFETCH(QDateTime, createdAt);
        QFETCH(qint64, targetId);
        QFETCH(qint64, baseVersion);
        QFETCH(Json, payload);
        const SyncCommand command = SyncCommand::fromJson(json);
        QCOMPARE(command.commandId(), commandId);
        QCOMPARE(command.createdAt(), createdAt);
        // Comparing two QDateTime values compares the moment, not the zone, so the conversion to
        // UTC needs its own check.
        QCOMPARE(command.createdAt().timeSpec(), Qt::UTC);
        QCOMPARE(command.targetId(), targetId);
        QCOMPARE(command.baseVersion(), baseVersion);
        COMPARE_JSON(command.payload(), payload);
    }

    void fromJsonRefusesBadTypesAndTimes_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("message");
        QTest::addRow("unknown type") << wire(R"({"created_at":"2024-05-01T10:00:00Z","type":"teleport"})")
                                      << "Unsupported sync command type: teleport";
        QTest::addRow("type in another case")
            << wire(R"({"created_at":"2024-05-01T10:00:00Z","type":"REST"})") << "Unsupported sync command type: REST";
        // A missing type is reported as null, the same text a JSON null would give.
        QTest::addRow("missing type") << wire(R"({"created_at":"2024-05-01T10:00:00Z"})")
                                      << "Unsupported sync command type: null";
        // A type that is not text appears in the message in its JSON form.
        QTest::addRow("numeric type") << wire(R"({"created_at":"2024-05-01T10:00:00Z","type":3})")
                                      << "Unsupported sync command type: 3";
        QTest::addRow("missing time") << wire(R"({"type":"rest"})") << "The sync command has no created_at time.";
        QTest::addRow("unparsable time") << wire(R"({"created_at":"yesterday","type":"rest"})")
                                         << "Invalid date format: yesterday";
    }
    void fromJsonRefusesBadTypesAndTimes()
    {
        QFETCH(Json, json);
        QFETCH(QString, message);
        // Written as try and catch because the message has to be compared as well. An exception of
        // another type is not caught here and fails the test.
        try {
            (void)SyncCommand::fromJson(json);
            QFAIL("the read must fail");
        } catch (const FormatFailure& failure) {
            QCOMPARE(failure.message(), message);
        }
    }

    // A time that is present but not text raises JsonTypeError, unlike the FormatFailure for a
    // missing or unparsable time. Code that reads commands from outside has to expect both.
    void fromJsonRefusesATimeThatIsNotText()
    {
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 static_cast<void>(SyncCommand::fromJson(wire(R"({"created_at":17,"type":"rest"})"))));
    }

    void pushResultKeepsTheServersAnswer()
    {
        // The answer holds members the results don't compare, such as "idempotent", "rebased" and
        // "server_snapshot"; they must not disturb the reading.
        const SyncPushResult result = SyncPushResult::fromJson(wire(R"({
            "accepted": [{"command_id": "a", "target_id": 7, "new_version": 12, "idempotent": false, "rebased": true}],
            "rejected": [{"command_id": "b", "target_id": 8, "reason": "INVALID_FIELD", "message": "No such field.",
                          "server_version": 4}],
            "conflicts": [{"command_id": "c", "target_id": 9, "base_version": 2, "reason": "VERSION_MISMATCH",
                           "server_version": 5, "message": "Stale.", "server_snapshot": {"hp": 3}}]})"));
        QCOMPARE(result.accepted, (QList<SyncAcceptedCommand>{{"a", 7, 12}}));
        // The field order differs between the two types: a rejected command has id, reason,
        // message, version, while a conflict has id, reason, version, message.
        QCOMPARE(result.rejected,
                 (QList<SyncRejectedCommand>{{"b", "INVALID_FIELD", QStringLiteral("No such field."), qint64(4)}}));
        QCOMPARE(result.conflicts, (QList<SyncConflict>{{"c", "VERSION_MISMATCH", 5, QStringLiteral("Stale.")}}));
    }

    void pushResultFillsDefaults_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<SyncPushResult>("expected");

        // These elements are default-constructed, so the types' own defaults must equal what the
        // reader fills in for an empty object.
        SyncPushResult emptyElements;
        emptyElements.accepted = {SyncAcceptedCommand{}};
        emptyElements.rejected = {SyncRejectedCommand{}};
        emptyElements.conflicts = {SyncConflict{}};
        // An element of the wrong kind is kept as a default element and not dropped, so the lists
        // stay as long as the server sent them.
        QTest::addRow("elements that are not objects")
            << wire(R"({"accepted":[1],"rejected":["x"],"conflicts":[null]})") << emptyElements;
        QTest::addRow("empty objects") << wire(R"({"accepted":[{}],"rejected":[{}],"conflicts":[{}]})")
                                       << emptyElements;
        // A member that is not a list gives an empty list, even when it is a single object that
        // would be valid as an element.
        QTest::addRow("members that are not lists")
            << wire(R"({"accepted":{"command_id":"a"},"rejected":"no","conflicts":3})") << SyncPushResult{};
        QTest::addRow("no members") << Json::object() << SyncPushResult{};
        QTest::addRow("not an object") << wire("[1,2]") << SyncPushResult{};

        SyncPushResult textVersions;
        // For a rejected command a null version stays absent, and a missing reason becomes
        // "UNKNOWN".
        textVersions.rejected = {SyncRejectedCommand{"r", "UNKNOWN", std::nullopt, std::nullopt}};
        textVersions.conflicts = {SyncConflict{"c", "UNKNOWN", 7, std::nullopt}};
        QTest::addRow("version as text, null version, no reason")
            << wire(R"({"rejected":[{"command_id":"r","server_version":null}],)"
                    R"("conflicts":[{"command_id":"c","server_version":"7","message":null}]})")
            << textVersions;

        SyncPushResult unparsable;
        // A version that is present but unreadable gives 0, unlike the null version above, which
        // gives no value.
        unparsable.rejected = {SyncRejectedCommand{"r", "X", std::nullopt, qint64(0)}};
        // The conflict sends just a message, the number 12, which is kept as the text "12". Its
        // missing version becomes 0, because a conflict's version is a plain number and can't be
        // absent.
        unparsable.conflicts = {SyncConflict{"", "UNKNOWN", 0, QStringLiteral("12")}};
        QTest::addRow("unparsable version, message that is not text")
            << wire(R"({"rejected":[{"command_id":"r","reason":"X","server_version":"seven"}],)"
                    R"("conflicts":[{"message":12}]})")
            << unparsable;
    }
    void pushResultFillsDefaults()
    {
        QFETCH(Json, answer);
        QFETCH(SyncPushResult, expected);
        QCOMPARE(SyncPushResult::fromJson(answer), expected);
    }

    void acceptedWithoutIdHasAnEmptyId()
    {
        const SyncPushResult result =
            SyncPushResult::fromJson(wire(R"({"accepted":[{"target_id":"3","new_version":"8"}]})"));
        // Must come before the element is accessed, since an empty list has no index 0.
        QCOMPARE(result.accepted.size(), 1);
        QCOMPARE(result.accepted[0].commandId, QString());
        QCOMPARE(result.accepted[0].targetId, qint64(3));
        QCOMPARE(result.accepted[0].newVersion, qint64(8));
    }
};

QTEST_GUILESS_MAIN(SyncCommandTest)
#include "sync_command_test.moc"
