#pragma once

#include "core/storage/pending_sync_command.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class EHButton;
class QStackedLayout;
class QVBoxLayout;
class SyncQueue;
template <typename Row> class LiveQuery;

// The bottom sheet of the offline command queue: every stored command with its state, a button that
// pushes the queue again, and per refused command the way out (discard it with what depends on it,
// or re-apply a conflicting chain on top of the server's version). It follows the live queue: rows
// appear, change and disappear on their own.
class SyncQueueSheet : public QWidget {
    Q_OBJECT
public:
    // Both must outlive the sheet.
    SyncQueueSheet(LiveQuery<PendingSyncCommand>& entries, SyncQueue& queue, QWidget* parent = nullptr);

    // The second line of a row: what happened to the command, or how often it was tried.
    [[nodiscard]] static QString detailLine(const PendingSyncCommand& command);
    // The first line of a row: the command's label and its character.
    [[nodiscard]] static QString titleLine(const PendingSyncCommand& command);

    // Asks, then discards the command and every later command of its character that depends on it.
    QCoro::Task<> confirmDiscard(QString commandId);
    // Asks, then re-bases the command's chain on the server's version and pushes again.
    QCoro::Task<> confirmRebase(QString commandId);

private:
    void refresh();
    QCoro::Task<> retrySync();
    QWidget* buildRow(const PendingSyncCommand& command);

    LiveQuery<PendingSyncCommand>& m_entries;
    SyncQueue& m_queue;
    EHButton* m_retry = nullptr;
    QStackedLayout* m_area = nullptr;
    QWidget* m_centerPage = nullptr;
    class EHText* m_centerText = nullptr;
    class EHProgressIndicator* m_progress = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
