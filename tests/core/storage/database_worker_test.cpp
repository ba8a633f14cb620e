#include "core/storage/database_worker.h"
#include "core/storage/worker_job.h"
#include "support/await_task.h"

#include <QDeadlineTimer>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOn(DatabaseWorker* worker, Work work, bool mayRunLong)
{
    WorkerJob<std::invoke_result_t<Work&>, Work> job(*worker, std::move(work), mayRunLong);
    co_return co_await job.outcome();
}

QCoro::Task<> noteResult(QCoro::Task<int> task, std::atomic<bool>* seen)
{
    co_await std::move(task);
    seen->store(true);
}

// Waits on the worker, at most a few seconds, until `flag` is set from another thread.
bool waitFor(const std::atomic<bool>& flag)
{
    const QDeadlineTimer deadline(5000);
    while (!flag.load() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flag.load();
}

} // namespace

class DatabaseWorkerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jobsRunInOrderOnOneThreadAndStopRunsTheQueuedOnes()
    {
        std::vector<int> order;
        std::vector<Qt::HANDLE> threads;
        DatabaseWorker worker;
        for (int i = 0; i < 200; ++i) {
            worker.post([i, &order, &threads] {
                order.push_back(i);
                threads.push_back(QThread::currentThreadId());
            });
        }
        worker.stop();
        QCOMPARE(order.size(), std::size_t(200));
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(order[std::size_t(i)], i);
        }
        QVERIFY(threads.front() != QThread::currentThreadId());
        QVERIFY(std::all_of(threads.begin(), threads.end(), [&](Qt::HANDLE id) { return id == threads.front(); }));
    }

    void heldResultsGoOutBeforeAJobThatMayRunLong()
    {
        DatabaseWorker worker;
        std::atomic<bool> queued{false};
        std::atomic<bool> seen{false};
        // Keeps the worker busy until both jobs below are queued, so that they run in one go.
        worker.post([&queued] { waitFor(queued); });
        auto quick = noteResult(runOn(
                                    &worker, [] { return 1; }, false),
                                &seen);
        auto slow = runOn(
            &worker, [&seen] { return waitFor(seen); }, true);
        queued.store(true);
        // The quick job's result reaches this thread while the slow one still runs.
        QVERIFY(testsupport::await(std::move(slow)));
        testsupport::await(std::move(quick));
    }
};

QTEST_GUILESS_MAIN(DatabaseWorkerTest)
#include "database_worker_test.moc"
