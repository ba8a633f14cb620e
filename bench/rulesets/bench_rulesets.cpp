// Times reading the full-size rules catalogue (about 1 MB of JSON): the client's parse of the answer
// text into a JSON value alone, against the same parse followed by RulesetDefinitions::fromJson, and
// the read of the stored snapshot of that answer from a real database file (get, then fromJson).
// Target: the catalogue read costs at most 1.3 times the plain parse.
//
//   bench_rulesets [path of srd-5.1-definitions.json]

#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/json/json_parse.h"
#include "core/storage/api_snapshot_store.h"
#include "features/rulesets/domain/ruleset_definitions.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int runs = 25;

double medianMs(const std::function<void()>& work)
{
    std::vector<double> times;
    work(); // warm-up
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(EMBERHALL_SHARED_DATA_DIR "/srd-5.1-definitions.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out << "cannot read " << path << "\n";
        return 1;
    }
    // The wire form: compact, as a server sends it.
    const std::string text = Json::parse(file.readAll().toStdString()).dump();

    std::size_t sink = 0;
    const double plain = medianMs([&] {
        const jsonparse::Outcome parsed = jsonparse::parse(text);
        sink += parsed.value->size();
    });
    const double read = medianMs([&] {
        const jsonparse::Outcome parsed = jsonparse::parse(text);
        const RulesetDefinitions definitions = RulesetDefinitions::fromJson(*parsed.value);
        sink += std::size_t(definitions.items.size());
    });
    const Json value = *jsonparse::parse(text).value;
    const double recordsOnly = medianMs([&] {
        const RulesetDefinitions definitions = RulesetDefinitions::fromJson(value);
        sink += std::size_t(definitions.spells.size());
    });

    QTemporaryDir dir;
    AppScope scope(AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), dir.path()));
    ApiSnapshotStore& snapshots = scope.apiSnapshotStoreProvider();
    const QString key = QStringLiteral("ruleset:srd-5-1:definitions");
    testsupport::await(snapshots.put(key, value));
    const double snapshotGet = medianMs([&] {
        const std::optional<Json> stored = testsupport::await(snapshots.get(key));
        sink += stored->size();
    });
    const double snapshotRead = medianMs([&] {
        const std::optional<Json> stored = testsupport::await(snapshots.get(key));
        sink += std::size_t(RulesetDefinitions::fromJson(*stored).features.size());
    });
    scope.dispose();

    out << "catalogue: " << text.size() << " bytes, median of " << runs << " runs\n";
    out << QStringLiteral("plain parse into a JSON value:  %1 ms\n").arg(plain, 0, 'f', 2);
    out << QStringLiteral("parse + RulesetDefinitions:     %1 ms (%2x the plain parse; target <= 1.3x)\n")
               .arg(read, 0, 'f', 2)
               .arg(read / plain, 0, 'f', 2);
    out << QStringLiteral("RulesetDefinitions from a value: %1 ms\n").arg(recordsOnly, 0, 'f', 2);
    out << QStringLiteral("snapshot get from the database:  %1 ms\n").arg(snapshotGet, 0, 'f', 2);
    out << QStringLiteral("snapshot get + RulesetDefinitions: %1 ms\n").arg(snapshotRead, 0, 'f', 2);
    out << "(" << sink % 7 << ")\n";
    return 0;
}
