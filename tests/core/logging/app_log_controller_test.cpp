/*
 * Checks the log feed: three seed lines at the start, then added lines that wait in a queue and
 * enter the state from the event loop, at most 160 in total with the oldest dropped first. Tests
 * of added lines therefore add, drain events and then read state(). The clock can be passed in, so
 * ids and times can be compared exactly. Disposal ends the feed: queued and later lines are both
 * dropped.
 */
#include "core/logging/app_log_controller.h"
#include "support/await_task.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {
const QStringList SeedMessages = {
    QStringLiteral("runtime.init background layer armed"),
    QStringLiteral("api.client ready"),
    QStringLiteral("auth.bootstrap awaiting persisted session"),
};

// A clock the test moves by hand.
struct ManualClock {
    // Shared, because the log is given the function and not this struct: setting *now later
    // changes what the function returns, and the captured pointer keeps the value alive.
    std::shared_ptr<std::chrono::microseconds> now = std::make_shared<std::chrono::microseconds>(0);
    AppLogController::Clock function() const
    {
        return [now = now]() { return *now; };
    }
};

QStringList messages(const AppLogEntries& entries)
{
    QStringList out;
    for (const auto& entry : entries) {
        out << entry.message;
    }
    return out;
}
} // namespace

class AppLogControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithTheThreeSeeds()
    {
        AppLogController log;
        const auto& entries = log.state();
        QCOMPARE(messages(entries), SeedMessages);
        // The seeds carry a time that depends on the test run, so the check is limited to the form
        // hh:mm:ss.
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        for (const auto& entry : entries) {
            QCOMPARE(entry.kind, AppLogKind::system);
            QCOMPARE(entry.id, QStringLiteral("seed-") + entry.message);
            QVERIFY2(time.match(entry.time).hasMatch(), qPrintable(entry.time));
        }
    }

    void addAppendsAfterTheCurrentWork()
    {
        ManualClock clock;
        // A local time with 250 ms, to which the next line adds 17 us. The id must keep all of it,
        // while the shown time stops at the second.
        const QDateTime moment(QDate(2024, 3, 9), QTime(7, 5, 3, 250));
        *clock.now = std::chrono::milliseconds(moment.toMSecsSinceEpoch()) + 17us;
        AppLogController log(clock.function());
        QSignalSpy changed(&log, &StateNotifier::changed);

        log.add(QStringLiteral("http.request GET /characters"), AppLogKind::request);
        QCOMPARE(log.state().size(), 3); // not yet: the append is deferred
        QCOMPARE(changed.count(), 0);

        testsupport::drainEvents();
        QCOMPARE(log.state().size(), 4);
        QVERIFY(changed.count() >= 1);
        const AppLogEntry& entry = log.state().last();
        QCOMPARE(entry.message, QStringLiteral("http.request GET /characters"));
        QCOMPARE(entry.kind, AppLogKind::request);
        // Microseconds since the epoch in decimal: the milliseconds times 1000, plus the 17 added
        // above.
        QCOMPARE(entry.id, QString::number(moment.toMSecsSinceEpoch() * 1000 + 17));
        QCOMPARE(entry.time, QStringLiteral("07:05:03"));
    }

    void entriesOfOneRunKeepTheirOrder()
    {
        AppLogController log;
        const QList<AppLogKind> kinds = {AppLogKind::system,  AppLogKind::auth,     AppLogKind::navigation,
                                         AppLogKind::request, AppLogKind::response, AppLogKind::error};
        for (int i = 0; i < kinds.size(); ++i) {
            log.add(QStringLiteral("line %1").arg(i), kinds.at(i));
        }
        testsupport::drainEvents();
        QCOMPARE(log.state().size(), 3 + kinds.size());
        for (int i = 0; i < kinds.size(); ++i) {
            QCOMPARE(log.state().at(3 + i).message, QStringLiteral("line %1").arg(i));
            QCOMPARE(log.state().at(3 + i).kind, kinds.at(i));
        }
    }

    void addingFromAStateChangeIsSafe()
    {
        // A writer that reacts to the log's own change (as any holder's listener might) adds later
        // lines without losing or reordering anything.
        AppLogController log;
        int reactions = 0;
        connect(&log, &StateNotifier::changed, &log, [&]() {
            // While "first" is the last line, changed may come more than once; the counter lets a
            // single one of these signals add the reaction. last() is valid here because the seeds
            // are there from the start.
            if (log.state().last().message == QStringLiteral("first") && reactions++ == 0) {
                log.add(QStringLiteral("reaction"), AppLogKind::auth);
            }
        });
        log.add(QStringLiteral("first"), AppLogKind::system);
        testsupport::drainEvents();
        // By now the reaction has been queued from inside the first drain, so it comes ahead of
        // this line.
        log.add(QStringLiteral("second"), AppLogKind::system);
        testsupport::drainEvents();
        QCOMPARE(messages(log.state()).mid(3),
                 (QStringList{QStringLiteral("first"), QStringLiteral("reaction"), QStringLiteral("second")}));
    }

    void boundedToTheNewest160_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("seedsLeft");
        QTest::addColumn<QString>("oldest");
        // 3 seeds + 157 lines = 160, just full. One more pushes out the oldest, the first seed.
        // With 400 lines there are 403 in all, so 243 go: the 3 seeds and entries 0 to 239, which
        // leaves entry 240 as the oldest.
        QTest::addRow("157 added keep all seeds") << 157 << 3 << SeedMessages.at(0);
        QTest::addRow("158 added drop the first seed") << 158 << 2 << SeedMessages.at(1);
        QTest::addRow("159 added keep the last seed") << 159 << 1 << SeedMessages.at(2);
        QTest::addRow("160 added leave no seed") << 160 << 0 << QStringLiteral("entry 0");
        QTest::addRow("400 added keep the newest 160") << 400 << 0 << QStringLiteral("entry 240");
    }
    void boundedToTheNewest160()
    {
        QFETCH(int, added);
        QFETCH(int, seedsLeft);
        QFETCH(QString, oldest);
        AppLogController log;
        for (int i = 0; i < added; ++i) {
            log.add(QStringLiteral("entry %1").arg(i), AppLogKind::response);
            if (i % 50 == 0) {
                testsupport::drainEvents(1); // appends arrive in several batches, as in a running program
            }
        }
        testsupport::drainEvents();
        const auto& entries = log.state();
        QCOMPARE(entries.size(), AppLogController::capacity);
        QCOMPARE(entries.first().message, oldest);
        QCOMPARE(entries.last().message, QStringLiteral("entry %1").arg(added - 1));
        int seeds = 0;
        for (const auto& entry : entries) {
            seeds += entry.id.startsWith(QStringLiteral("seed-")) ? 1 : 0;
        }
        QCOMPARE(seeds, seedsLeft);
        if (seedsLeft > 0) {
            // With 2 seeds left, mid(3 - 2) gives the second and third, since the oldest seed goes
            // first.
            QCOMPARE(messages(entries.mid(0, seedsLeft)), SeedMessages.mid(3 - seedsLeft));
        }
    }

    // A burst of lines before the next append keeps only what can be shown.
    void burstBeforeAnAppendIsBounded()
    {
        AppLogController log;
        // No event loop runs in between, so the limit has to hold in the queue itself. Of 5000
        // lines the newest 160 stay, from 5000 - 160 = 4840 on, and appending them pushes out all
        // seeds.
        for (int i = 0; i < 5000; ++i) {
            log.add(QStringLiteral("burst %1").arg(i), AppLogKind::request);
            QVERIFY(log.pendingCount() <= AppLogController::capacity);
        }
        QCOMPARE(log.pendingCount(), qsizetype(AppLogController::capacity));
        testsupport::drainEvents();
        QCOMPARE(log.pendingCount(), qsizetype(0));
        const auto& entries = log.state();
        QCOMPARE(entries.size(), AppLogController::capacity);
        QCOMPARE(entries.first().message, QStringLiteral("burst 4840"));
        QCOMPARE(entries.last().message, QStringLiteral("burst 4999"));
    }

    void entriesOfTheSameMicrosecondAreBothKept()
    {
        ManualClock clock;
        *clock.now = 1'700'000'000'000'000us;
        AppLogController log(clock.function());
        log.add(QStringLiteral("one"), AppLogKind::system);
        log.add(QStringLiteral("two"), AppLogKind::system);
        testsupport::drainEvents();
        QCOMPARE(log.state().size(), 5);
        QCOMPARE(log.state().at(3).id, QStringLiteral("1700000000000000"));
        // The clock stands still, so both lines get the same id. Ids are therefore not unique and
        // cannot serve to drop repeated lines.
        QCOMPARE(log.state().at(4).id, log.state().at(3).id);
        QCOMPARE(log.state().at(3).message, QStringLiteral("one"));
        QCOMPARE(log.state().at(4).message, QStringLiteral("two"));
    }

    void entriesAfterDisposalAreDropped()
    {
        AppLogController log;
        QSignalSpy changed(&log, &StateNotifier::changed);
        log.add(QStringLiteral("in flight"), AppLogKind::system);
        // One line is queued at this point and one is added afterwards. Neither may appear, no
        // changed signal may come, and the state stays readable with its seeds.
        log.dispose();
        log.add(QStringLiteral("after disposal"), AppLogKind::error);
        testsupport::drainEvents();
        QVERIFY(log.isDisposed());
        QCOMPARE(messages(log.state()), SeedMessages);
        QCOMPARE(changed.count(), 0);
    }

    void formatTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::addRow("midnight") << QTime(0, 0, 0) << "00:00:00";
        // The 999 ms are cut off, not rounded up to 06.
        QTest::addRow("single digits padded") << QTime(3, 4, 5, 999) << "03:04:05";
        QTest::addRow("last second of the day") << QTime(23, 59, 59) << "23:59:59";
        QTest::addRow("afternoon") << QTime(14, 30, 7) << "14:30:07";
    }
    void formatTime()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(AppLogEntry::formatTime(QDateTime(QDate(2025, 6, 1), time)), expected);
    }

    void formatTimeShowsLocalTime()
    {
        // Built in local time and handed over in UTC, so formatTime has to convert back; the
        // expected text does not depend on the zone the test runs in.
        const QDateTime local(QDate(2025, 1, 15), QTime(9, 8, 7));
        QCOMPARE(AppLogEntry::formatTime(local.toUTC()), QStringLiteral("09:08:07"));
    }
};

QTEST_GUILESS_MAIN(AppLogControllerTest)
#include "app_log_controller_test.moc"
