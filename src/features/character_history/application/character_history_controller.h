#pragma once

#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "features/character_history/domain/character_history_entry.h"

#include <qcoro/qcorotask.h>

#include <memory>

class CharacterHistoryRepository;
class CharacterSheetController;

// Every page of a character's history loaded so far, newest first.
struct CharacterHistoryState {
    QList<CharacterHistoryEntry> entries;
    qint64 loadedPage = 0;
    bool hasMore = false;
    bool isLoadingMore = false;
};

using CharacterHistoryValue = AsyncValue<CharacterHistoryState>;

// The history of one character behind its history screen (characterHistoryProvider, one per
// character id): loading, data or error. Created, it loads the first page at once; a reload keeps
// the entries shown until its answer replaces them.
//
// Undoing goes through the character's sheet controller, the same gameplay write the sheet makes:
// the sheet shows the old value at once, the inverse command is queued with the character's
// current version as its base and pushed once, and the history is read again.
class CharacterHistoryController : public StateNotifier {
    Q_OBJECT
public:
    static const QString notUndoableMessage; // StateFailure text for an entry without a plain inverse
    static const QString notLoadedMessage;   // StateFailure text while the sheet holds no character

    // `repository` must outlive the controller; holding `sheet` keeps the character's sheet state
    // alive as long as the history is shown.
    CharacterHistoryController(CharacterHistoryRepository& repository, std::shared_ptr<CharacterSheetController> sheet,
                               qint64 characterId, QObject* parent = nullptr);

    [[nodiscard]] qint64 characterId() const noexcept { return m_characterId; }
    [[nodiscard]] const CharacterHistoryValue& state() const noexcept { return m_state; }
    [[nodiscard]] bool isUndoing() const noexcept { return m_undoing; }

    // Reads the first page again. Never fails: a failure becomes the error state (keeping the
    // entries shown). A load asked for while one runs runs after it, so the newest answer wins.
    QCoro::Task<> load();
    // Appends the next page, leaving out entries already shown. Does nothing without data, after
    // the last page or while another read runs. A failure becomes the error state, keeping the data.
    QCoro::Task<> loadMore();
    // Takes back `entry` (see CharacterHistoryUndoRules for which may be), then reads the history
    // again. Fails, queueing nothing, for an entry without a plain inverse, while the sheet holds no
    // character, and when the sheet's write fails (a refused command of the character not yet
    // resolved); an equipment warning is never raised (the item was worn or carried before).
    QCoro::Task<> undo(CharacterHistoryEntry entry);

private:
    void setState(CharacterHistoryValue next);

    CharacterHistoryRepository* m_repository;
    std::shared_ptr<CharacterSheetController> m_sheet;
    qint64 m_characterId;
    CharacterHistoryValue m_state = CharacterHistoryValue::loading();
    bool m_loading = false;
    bool m_reloadAsked = false;
    bool m_loadingMore = false;
    bool m_undoing = false;
};
