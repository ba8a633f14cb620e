#include "core/storage/app_database.h"

#include "core/storage/api_snapshots_table.h"
#include "core/storage/job_resumer.h"
#include "core/storage/pending_sync_commands_table.h"

#include <QDir>
#include <QStandardPaths>

AppDatabase::AppDatabase(QString filePath, QObject* parent)
    : QObject(parent)
    , m_connection(std::make_shared<DatabaseConnection>(std::move(filePath)))
{
    // Prepare the connection now, so the first statement rarely waits for it. A failure here is
    // not lost: the first operation opens again and reports it.
    m_worker.post([connection = m_connection] {
        try {
            connection->open();
        } catch (...) {
        }
    });
}

AppDatabase::~AppDatabase()
{
    close();
}

QString AppDatabase::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("emberhall.sqlite"));
}

QCoro::Task<> AppDatabase::clearPrivateData()
{
    const auto clearBoth = [](Transaction& tx) {
        tx.remove<PendingSyncCommandsTable>({});
        tx.remove<ApiSnapshotsTable>({});
    };
    return transaction(clearBoth);
}

void AppDatabase::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // The close runs on the worker after every job issued before it; then the worker ends.
    m_worker.post([connection = m_connection] { connection->close(); });
    m_worker.stop();
    // Every job issued before has run, and the coroutines awaiting them wait only for the event
    // loop to resume them. Resume them now: this may be the program's (or a test's) last turn, and
    // a frame left suspended would never end.
    JobResumer::forCurrentThread()->resumeAll();
}
