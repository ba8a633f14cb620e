#include "core/state/family.h"
#include "core/state/state_notifier.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// A per-key holder, as a sheet controller per character id. Counts the instances alive per key.
class Holder : public QObject {
public:
    Holder(int key, int serial, std::map<int, int>* live = nullptr)
        : key(key)
        , serial(serial)
        , m_live(live)
    {
        if (m_live) {
            ++(*m_live)[key];
        }
    }
    ~Holder() override
    {
        if (m_live) {
            --(*m_live)[key];
        }
    }
    int key;
    int serial;

private:
    std::map<int, int>* m_live;
};

struct PlainValue {
    explicit PlainValue(bool* destroyed)
        : destroyed(destroyed)
    {
    }
    ~PlainValue() { *destroyed = true; }
    bool* destroyed;
};

// One event-loop turn: queued releases run.
void runReleases()
{
    QCoreApplication::sendPostedEvents();
}
} // namespace

class FamilyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneInstancePerKeyWhileHeld()
    {
        int built = 0;
        Family<int, Holder> family([&](const int& key) { return new Holder(key, ++built); });
        auto first = family.get(17);
        auto again = family.get(17);
        auto other = family.get(18);
        QCOMPARE(first.get(), again.get());
        QVERIFY(first.get() != other.get());
        QCOMPARE(first->key, 17);
        QCOMPARE(other->key, 18);
        QCOMPARE(built, 2);
    }

    void releasedWithTheLastHandleAndBuiltAfreshLater()
    {
        int built = 0;
        Family<int, Holder> family([&](const int& key) { return new Holder(key, ++built); });
        auto screenA = family.get(5);
        auto screenB = family.get(5);
        QPointer<Holder> watched = screenA.get();

        screenA.reset();
        runReleases();
        QVERIFY(watched); // still observed by the second screen
        QVERIFY(family.isAlive(5));

        screenB.reset();
        QVERIFY(!family.isAlive(5));
        runReleases();
        QVERIFY(!watched); // released once nobody observes it

        auto later = family.get(5);
        QCOMPARE(built, 2);
        QCOMPARE(later->serial, 2);
        QVERIFY(family.isAlive(5));
    }

    // A key asked for again while its unobserved instance waits for release gets that instance
    // back; asked for after the release, a fresh one. Never two at a time.
    void aKeyNeverHasTwoLiveInstances()
    {
        std::map<int, int> live;
        int built = 0;
        Family<int, Holder> family([&](const int& key) { return new Holder(key, ++built, &live); });
        auto closing = family.get(3);
        QPointer<Holder> first = closing.get();
        closing.reset();
        auto reopened = family.get(3);
        QCOMPARE(reopened.get(), first.data());
        QCOMPARE(live[3], 1);
        runReleases(); // the dropped release finds it observed again
        QVERIFY(first);
        QCOMPARE(live[3], 1);

        reopened.reset();
        runReleases();
        QVERIFY(!first);
        QCOMPARE(live[3], 0);
        auto fresh = family.get(3);
        QCOMPARE(fresh->serial, 2);
        QCOMPARE(live[3], 1);
        QCOMPARE(built, 2);
    }

    // Keys that come and go leave nothing behind in the family.
    void releasedKeysArePruned()
    {
        Family<int, Holder> family([](const int& key) { return new Holder(key, 0); });
        auto kept = family.get(0);
        for (int key = 1; key <= 200; ++key) {
            auto handle = family.get(key);
        }
        QCOMPARE(family.size(), std::size_t(201)); // released from the event loop, not yet
        runReleases();
        QCOMPARE(family.size(), std::size_t(1));
        QVERIFY(family.isAlive(0));
        QCOMPARE(kept->key, 0);
    }

    void releasingOneKeyLeavesTheOthers()
    {
        Family<int, Holder> family([](const int& key) { return new Holder(key, 0); });
        auto kept = family.get(1);
        QPointer<Holder> released = family.get(2).get();
        runReleases();
        QVERIFY(!released);
        QVERIFY(family.isAlive(1));
        QVERIFY(!family.isAlive(2));
        QCOMPARE(kept->key, 1);
    }

    void plainValuesAreDeletedAndPrunedAtOnce()
    {
        bool destroyed = false;
        Family<QString, PlainValue> family([&](const QString&) { return new PlainValue(&destroyed); });
        auto handle = family.get(QStringLiteral("x"));
        QVERIFY(!destroyed);
        handle.reset();
        QVERIFY(destroyed);
        QCOMPARE(family.size(), std::size_t(0));
    }

    // The family's end deletes what waits for release (no event-loop turn needed), and leaves an
    // instance still observed to its last handle.
    void theFamilysEndLeavesNothingBehind()
    {
        std::map<int, int> live;
        std::shared_ptr<Holder> stillObserved;
        {
            Family<int, Holder> family([&](const int& key) { return new Holder(key, 0, &live); });
            family.get(1).reset();
            stillObserved = family.get(2);
            QCOMPARE(live[1], 1);
        }
        QCOMPARE(live[1], 0);
        QCOMPARE(live[2], 1);
        QPointer<Holder> orphan = stillObserved.get();
        stillObserved.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!orphan);
        QCOMPARE(live[2], 0);
    }

    void autoReleasedFollowsItsObservers()
    {
        int built = 0;
        AutoReleased<Holder> single([&]() { return new Holder(0, ++built); });
        QVERIFY(!single.isAlive());
        auto a = single.get();
        auto b = single.get();
        QCOMPARE(a.get(), b.get());
        QPointer<Holder> watched = a.get();
        a.reset();
        b.reset();
        runReleases();
        QVERIFY(!watched);
        QVERIFY(!single.isAlive());
        QCOMPARE(single.get()->serial, 2);
    }

    void stateHolderTellsEveryNewState()
    {
        StateHolder<QString> holder(QStringLiteral("start"));
        QSignalSpy changed(&holder, &StateNotifier::changed);
        holder.setState(QStringLiteral("next"));
        QCOMPARE(holder.state(), QStringLiteral("next"));
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(FamilyTest)
#include "family_test.moc"
