#pragma once

#include "core/state/async_value.h"
#include "core/storage/pending_sync_command.h"

#include <QColor>
#include <QList>
#include <QWidget>

class EHClickable;
class EHStatusBadge;
class SyncQueue;
template <typename Row> class LiveQuery;

// The compact "Sync" badge of the main screens: a summary of the offline command queue, read from
// the live list of stored commands. With data it is a button that opens the sync queue sheet.
class EHSyncStatus : public QWidget {
    Q_OBJECT
public:
    // What the badge shows for one state of the queue.
    struct Summary {
        QString value;
        // Empty for the badge's own colour (primary).
        std::optional<QColor> color;
        bool tappable = false;

        bool operator==(const Summary& other) const = default;
    };

    // Both must outlive the badge.
    EHSyncStatus(LiveQuery<PendingSyncCommand>& entries, SyncQueue& queue, QWidget* parent = nullptr);

    // The Russian label of a stored command type; an unknown type is shown as it is.
    [[nodiscard]] static QString commandLabel(const QString& type);
    // A command the server refused for good ("rejected") or that clashed with its version
    // ("conflict"): it waits for the user, not for the next push.
    [[nodiscard]] static bool isTerminal(const PendingSyncCommand& command);
    [[nodiscard]] static Summary summarize(const AsyncValue<QList<PendingSyncCommand>>& state);

    [[nodiscard]] EHStatusBadge* badge() const { return m_badge; }
    [[nodiscard]] bool isTappable() const { return m_summary.tappable; }

    // Opens the queue sheet over the window (what a tap does).
    void openSheet();

private:
    void refresh();

    LiveQuery<PendingSyncCommand>& m_entries;
    SyncQueue& m_queue;
    EHStatusBadge* m_badge;
    EHClickable* m_click;
    Summary m_summary;
};
