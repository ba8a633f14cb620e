#include "core/state/family.h"
#include "core/state/state_notifier.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// A per-key holder, as a sheet controller per character id.
class Holder : public QObject {
public:
    Holder(int key, int serial)
        : key(key)
        , serial(serial)
    {
    }
    int key;
    int serial;
};

struct PlainValue {
    explicit PlainValue(bool* destroyed)
        : destroyed(destroyed)
    {
    }
    ~PlainValue() { *destroyed = true; }
    bool* destroyed;
};

void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        processDeferredDeletes();
        QVERIFY(watched); // still observed by the second screen
        QVERIFY(family.isAlive(5));

        screenB.reset();
        QVERIFY(!family.isAlive(5));
        processDeferredDeletes();
        QVERIFY(!watched); // released once nobody observes it

        auto later = family.get(5);
        QCOMPARE(built, 2);
        QCOMPARE(later->serial, 2);
        QVERIFY(family.isAlive(5));
    }

    void releasingOneKeyLeavesTheOthers()
    {
        Family<int, Holder> family([](const int& key) { return new Holder(key, 0); });
        auto kept = family.get(1);
        QPointer<Holder> released = family.get(2).get();
        processDeferredDeletes();
        QVERIFY(!released);
        QVERIFY(family.isAlive(1));
        QVERIFY(!family.isAlive(2));
        QCOMPARE(kept->key, 1);
    }

    void plainValuesAreDeletedAtOnce()
    {
        bool destroyed = false;
        Family<QString, PlainValue> family([&](const QString&) { return new PlainValue(&destroyed); });
        auto handle = family.get(QStringLiteral("x"));
        QVERIFY(!destroyed);
        handle.reset();
        QVERIFY(destroyed);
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
        processDeferredDeletes();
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
