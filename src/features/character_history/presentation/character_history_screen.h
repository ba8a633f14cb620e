#pragma once

#include "core/storage/pending_sync_command.h"
#include "features/character_history/domain/character_history_entry.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AppLogController;
class CharacterHistoryController;
class EHButton;
class QVBoxLayout;
class SyncQueue;
template <typename Row> class LiveQuery;

// What the history screen works with. Holding `history` keeps the character's history (and its
// sheet) alive while the screen is shown; every other service outlives the screen.
struct CharacterHistoryServices {
    AppLogController* log = nullptr;
    LiveQuery<PendingSyncCommand>* syncEntries = nullptr;
    SyncQueue* syncQueue = nullptr;
    std::shared_ptr<CharacterHistoryController> history;
};

// "История изменений" of one character, newest first: the character's commands still in the local
// queue on top (each with its status, as the queue sheet words it), then what the server accepted,
// with the time, the kind of change, what it changed and the device. The last change of a thing
// whose inverse is plain offers "Отменить" (after a confirmation). The queued part stays when the
// server cannot be reached; the server part then shows the failure and "Повторить".
class CharacterHistoryScreen : public QWidget {
    Q_OBJECT
public:
    CharacterHistoryScreen(qint64 characterId, CharacterHistoryServices services, QWidget* parent = nullptr);
    ~CharacterHistoryScreen() override;

    [[nodiscard]] qint64 characterId() const { return m_characterId; }

    // The queue's rows of this character, newest first.
    [[nodiscard]] QList<PendingSyncCommand> queuedCommands() const;

    // Asks "Отменить изменение?" and, on yes, takes the entry back; a failure is shown at the
    // bottom of the window.
    QCoro::Task<> confirmAndUndo(CharacterHistoryEntry entry);

private:
    void applyQueue();
    void applyHistory();
    [[nodiscard]] QWidget* queuedRow(const PendingSyncCommand& command) const;
    [[nodiscard]] QWidget* entryRow(const CharacterHistoryEntry& entry, bool undoable);

    qint64 m_characterId;
    CharacterHistoryServices m_services;
    QWidget* m_queuedSection = nullptr;
    QVBoxLayout* m_queuedRows = nullptr;
    QVBoxLayout* m_historyRows = nullptr;
    QSet<QString> m_queuedIds;
};
