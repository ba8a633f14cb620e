#include "core/storage/app_database.h"

#include "core/storage/api_snapshots_table.h"
#include "core/storage/pending_sync_commands_table.h"

#include <QDir>
#include <QStandardPaths>

AppDatabase::AppDatabase(QString filePath, QObject* parent)
    : QObject(parent)
    , m_connection(std::make_shared<DatabaseConnection>(std::move(filePath)))
{
    // One thread that never expires: the connection belongs to it for the whole run.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    // Prepare the connection now, so the first statement rarely waits for it. A failure here is
    // not lost: the first operation opens again and reports it.
    m_pool.start([connection = m_connection] {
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
    // The close runs after every job issued before it; waiting for the pool to drain never runs a
    // job on this thread, which must not touch the connection.
    m_pool.start([connection = m_connection] { connection->close(); });
    m_pool.waitForDone();
}
