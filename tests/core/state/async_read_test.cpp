/*
 * Checks a holder that loads its value asynchronously: how it moves between loading, data and
 * error, what survives a reload, and which of several overlapping loads counts. The fixture's
 * loader gives each load a gate of its own, and the load waits until that gate is opened, so a
 * test decides the order in which loads finish. Gates are indexed from 0 while their texts count
 * from 1, so opening gate 1 delivers "load 2".
 */
#include "core/errors/app_exception.h"
#include "core/state/async_read.h"
#include "support/await_task.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

// Holds one load back until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // For a gate that fails, the value becomes the message of the exception instead of the result.
    explicit Gate(QString value, bool fails = false)
        : value(std::move(value))
        , fails(fails)
    {
    }
    void open() { Q_EMIT opened(); }

    QString value;
    bool fails;

Q_SIGNALS:
    void opened();
};

namespace {
QCoro::Task<QString> loadThrough(QPointer<Gate> gate)
{
    // Both fields are copied before the wait, so nothing after it has to touch the gate, which may
    // be gone by then.
    const QString value = gate->value;
    const bool fails = gate->fails;
    // The result of the wait is dropped. A gate that is never opened therefore lets its load carry
    // on after ten seconds, as if it had been opened.
    co_await qCoro(gate.data(), &Gate::opened, 10s);
    if (fails) {
        throw GeneralFailure(value);
    }
    co_return value;
}
} // namespace

class AsyncReadTest : public QObject {
    Q_OBJECT
private:
    // One gate per load, in the order the loads started; the next load fails when told so.
    std::vector<std::unique_ptr<Gate>> m_gates;
    bool m_nextFails = false;

    AsyncRead<QString>::Loader loader()
    {
        return [this]() {
            // The size is read before the new gate is added, so the first gate gets "load 1".
            m_gates.push_back(std::make_unique<Gate>(QStringLiteral("load %1").arg(m_gates.size() + 1), m_nextFails));
            // The flag is used up by one load, so the next one succeeds unless a test sets it
            // again.
            m_nextFails = false;
            return loadThrough(m_gates.back().get());
        };
    }

    void openGate(std::size_t index)
    {
        // at() throws if no load with this index was started, so a missing reload fails the test.
        m_gates.at(index)->open();
        testsupport::drainEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_gates.clear();
        m_nextFails = false;
    }

    void firstLoadGoesFromLoadingToData()
    {
        // Constructing the read already starts the first load, which is why gate 0 exists without
        // any call to future().
        AsyncRead<QString> read(loader());
        QVERIFY(read.state().isLoading());
        QVERIFY(!read.state().hasValue());
        QSignalSpy changed(&read, &StateNotifier::changed);
        openGate(0);
        QVERIFY(read.state().hasData());
        QCOMPARE(*read.state().value(), QStringLiteral("load 1"));
        QCOMPARE(changed.count(), 1);
    }

    void invalidationKeepsThePreviousValueWhileReloading()
    {
        AsyncRead<QString> read(loader());
        openGate(0);
        QSignalSpy changed(&read, &StateNotifier::changed);

        read.invalidate();
        // The change counted here is the step into refreshing; the new value has not arrived yet.
        QCOMPARE(changed.count(), 1);
        QVERIFY(read.state().isLoading());
        QVERIFY(read.state().isRefreshing());
        QCOMPARE(*read.state().value(), QStringLiteral("load 1"));

        openGate(1);
        QVERIFY(read.state().hasData());
        QVERIFY(!read.state().isRefreshing());
        QCOMPARE(*read.state().value(), QStringLiteral("load 2"));
        QCOMPARE(m_gates.size(), std::size_t(2));
    }

    void aFailedReloadKeepsThePreviousValue()
    {
        AsyncRead<QString> read(loader());
        openGate(0);
        // Must be set before invalidate(), because the loader reads the flag when the reload
        // starts.
        m_nextFails = true;
        read.invalidate();
        openGate(1);
        QVERIFY(read.state().hasError());
        QCOMPARE(read.state().errorText(), QStringLiteral("Exception: load 2"));
        QCOMPARE(*read.state().value(), QStringLiteral("load 1"));
    }

    void theLatestLoadWins_data()
    {
        QTest::addColumn<bool>("earlierEndsFirst");
        QTest::addRow("slower earlier load ends last") << false;
        QTest::addRow("earlier load ends first") << true;
    }
    void theLatestLoadWins()
    {
        QFETCH(bool, earlierEndsFirst);
        AsyncRead<QString> read(loader());
        read.invalidate(); // a second load starts while the first still runs
        QCOMPARE(m_gates.size(), std::size_t(2));

        QStringList seen;
        connect(&read, &StateNotifier::changed, this,
                [&]() { seen << (read.state().hasData() ? *read.state().value() : QStringLiteral("(loading)")); });
        if (earlierEndsFirst) {
            openGate(0);
            QVERIFY(read.state().isLoading()); // the earlier answer is not shown
            openGate(1);
        } else {
            openGate(1);
            openGate(0);
        }
        QVERIFY(read.state().hasData());
        QCOMPARE(*read.state().value(), QStringLiteral("load 2"));
        // In both rows one change is expected. The overtaken first load must cause none, neither
        // with its value nor as a "(loading)" entry.
        QCOMPARE(seen, QStringList{QStringLiteral("load 2")});
    }

    void futureGivesTheCurrentLoadsValue()
    {
        AsyncRead<QString> read(loader());
        // Taken while the first load runs, then overtaken by the reload. It must wait for "load 2"
        // even though gate 0 opens first.
        auto pending = read.future();
        read.invalidate();
        openGate(0);
        openGate(1);
        QCOMPARE(testsupport::await(std::move(pending), 5s), QStringLiteral("load 2"));
        // Once loaded, it answers at once.
        QCOMPARE(testsupport::await(read.future(), 5s), QStringLiteral("load 2"));
    }

    void futureFailsWithTheLoadsError()
    {
        // Set ahead of the constructor, since that is where the first load starts.
        m_nextFails = true;
        AsyncRead<QString> read(loader());
        auto pending = read.future();
        openGate(0);
        try {
            testsupport::await(std::move(pending), 5s);
            QFAIL("the future should have failed");
        } catch (const GeneralFailure& failure) {
            QCOMPARE(failure.text(), QStringLiteral("Exception: load 1"));
        }
    }

    void futureOfAReleasedReadFailsInsteadOfHanging()
    {
        auto read = std::make_unique<AsyncRead<QString>>(loader());
        auto pending = read->future();
        testsupport::drainEvents();
        read.reset();
        QVERIFY(pending.isReady()); // released with the read, not on a later event-loop turn
        QVERIFY_THROWS_EXCEPTION(StateFailure, testsupport::await(std::move(pending), 5s));
        // The gate belongs to the fixture and outlives the read, so the load can still finish with
        // nobody left to receive its value.
        openGate(0); // the released read's own load ends quietly
    }
};

QTEST_GUILESS_MAIN(AsyncReadTest)
#include "async_read_test.moc"
