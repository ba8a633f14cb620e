// Times SyncQueueStore::nextBatch over 1,000 and 10,000 pending rows spread over 1,000 characters,
// and prints the median of each and their ratio. A batch takes the head of each chain, so the work
// must grow with the rows, not with their square: the 10,000-row time should stay within 12 times
// the 1,000-row time.
//
// Two layouts of the same rows:
//   interleaved: commands made one character after another, round after round (character i % 1000),
//                the usual shape of a queue filled while offline;
//   chained:     each character's whole chain made before the next character's (character i / k),
//                the hardest shape for the walk: the heads of 100 characters are spread over
//                100 * k rows.
// Every tenth character is blocked by a conflict at its head.

#include "core/storage/app_database.h"
#include "core/storage/pending_sync_commands_table.h"
#include "core/sync/sync_queue_store.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr int characters = 1000;
constexpr int runs = 15;

enum class Layout { interleaved, chained };

void fill(AppDatabase& db, int rowCount, Layout layout)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    const int perCharacter = rowCount / characters;
    const auto insertAll = [=](Transaction& tx) {
        for (int i = 0; i < rowCount; ++i) {
            const int character = layout == Layout::interleaved ? i % characters : i / perCharacter;
            const int position = layout == Layout::interleaved ? i / characters : i % perCharacter;
            PendingSyncCommand row;
            row.commandId = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            // Several commands share each second, as they do when a player taps quickly.
            row.createdAt = start.addSecs(i / 4);
            row.targetId = 1 + character;
            row.baseVersion = 10 + position;
            row.type = QStringLiteral("update_gameplay");
            row.payloadJson = QStringLiteral(R"({"field":"spell_slots","value":{"1":2,"2":1}})");
            row.insertedAt = row.createdAt;
            if (character % 10 == 0 && position == 0) {
                row.status = QStringLiteral("conflict");
                row.serverVersion = 12;
            }
            tx.insert<PendingSyncCommandsTable>(row);
        }
    };
    testsupport::await(db.transaction(insertAll));
}

// Times `runs` batches one after another inside the event loop, so that each time is the batch's
// own (the hop to the database worker and back included) and not the polling of a helper.
QCoro::Task<std::vector<double>> timeBatches(const SyncQueueStore* store, int count)
{
    std::vector<double> times;
    for (int run = 0; run < count; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<SyncCommand> batch = co_await store->nextBatch();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (batch.size() != SyncQueueStore::maxBatchSize) {
            throw std::runtime_error("unexpected batch size");
        }
    }
    co_return times;
}

// Median time of nextBatch in milliseconds.
double measure(int rowCount, Layout layout)
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    fill(db, rowCount, layout);
    const SyncQueueStore store(&db);
    testsupport::await(store.nextBatch()); // warm the page cache
    std::vector<double> times = testsupport::await(timeBatches(&store, runs));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "nextBatch, " << characters << " characters, median of " << runs << " runs\n";
    for (const auto& [layout, name] :
         {std::pair{Layout::interleaved, "interleaved"}, std::pair{Layout::chained, "chained"}}) {
        const double small = measure(1000, layout);
        const double large = measure(10000, layout);
        out << QStringLiteral("%1: 1,000 rows %2 ms, 10,000 rows %3 ms, ratio %4 (target <= 12)\n")
                   .arg(QLatin1String(name))
                   .arg(small, 0, 'f', 3)
                   .arg(large, 0, 'f', 3)
                   .arg(large / small, 0, 'f', 2);
        out.flush();
    }
    return 0;
}
