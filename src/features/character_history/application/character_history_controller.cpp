/*
 * Holds the pages of one character's history read so far, and publishes each step of reading or
 * undoing through changed(). The loading flags let one read run at a time: a reload asked for
 * meanwhile is remembered and run afterwards, while a request for more is dropped. Undoing writes
 * through the character sheet and then reloads, so the list shows what the repository returns.
 * Each coroutine checks after waiting on outside work that the controller still exists before it
 * touches a member.
 */
#include "features/character_history/application/character_history_controller.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "features/character_history/data/character_history_repository.h"
#include "features/character_history/domain/character_history_undo.h"
#include "features/character_sheet/application/character_sheet_controller.h"

#include <QPointer>
#include <QSet>

const QString CharacterHistoryController::notUndoableMessage = QStringLiteral("This change cannot be undone.");
const QString CharacterHistoryController::notLoadedMessage = QStringLiteral("The character is not loaded yet.");

CharacterHistoryController::CharacterHistoryController(CharacterHistoryRepository& repository,
                                                       std::shared_ptr<CharacterSheetController> sheet,
                                                       qint64 characterId, QObject* parent)
    : StateNotifier(parent)
    , m_repository(&repository)
    , m_sheet(std::move(sheet))
    , m_characterId(characterId)
{
    // Nobody awaits this first read; load() turns a failed fetch into the error state instead of
    // throwing it.
    runDetached(load());
}

void CharacterHistoryController::setState(CharacterHistoryValue next)
{
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> CharacterHistoryController::load()
{
    if (m_loading || m_loadingMore) {
        // The running read may have started before the change this one is asked for: read again
        // once it ends.
        m_reloadAsked = true;
        co_return;
    }
    // The controller can be destroyed while a fetch is pending. The guard detects that, and the
    // local copies spare the fetch from reading members.
    QPointer<CharacterHistoryController> self(this);
    CharacterHistoryRepository* repository = m_repository;
    const qint64 characterId = m_characterId;
    m_loading = true;
    do {
        // Cleared before the fetch, so a request arriving during it is seen by the loop condition.
        // Three requests during one fetch still lead to a single further pass.
        m_reloadAsked = false;
        setState(m_state.toLoading());
        std::optional<CharacterHistoryPage> page;
        std::exception_ptr failure;
        try {
            QCoro::Task<CharacterHistoryPage> fetched = repository->fetchPage(characterId, 1);
            page = co_await std::move(fetched);
        } catch (...) {
            // Kept for later, so that the check for a destroyed controller comes before any state
            // is set.
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (page) {
            // The answer replaces the whole list: after pages 1 to 3 a reload leaves page 1 alone,
            // and loadMore() goes on from page 2.
            CharacterHistoryState loaded;
            loaded.entries = std::move(page->entries);
            loaded.loadedPage = page->currentPage;
            loaded.hasMore = page->hasMore();
            setState(CharacterHistoryValue::data(std::move(loaded)));
        } else {
            setState(CharacterHistoryValue::error(failure, m_state.valueOrNull()));
        }
    } while (m_reloadAsked);
    // Cleared after the last state is published, so a listener that calls load() from changed() is
    // still caught by the loop condition.
    m_loading = false;
}

QCoro::Task<> CharacterHistoryController::loadMore()
{
    if (m_loading || m_loadingMore || !m_state.hasData() || !m_state.value()->hasMore) {
        co_return;
    }
    QPointer<CharacterHistoryController> self(this);
    CharacterHistoryRepository* repository = m_repository;
    m_loadingMore = true;
    // This copy stays current across the wait, because load() puts itself off while m_loadingMore
    // is set.
    CharacterHistoryState shown = *m_state.value();
    const qint64 next = shown.loadedPage + 1;
    shown.isLoadingMore = true;
    setState(CharacterHistoryValue::data(shown));

    std::optional<CharacterHistoryPage> page;
    std::exception_ptr failure;
    try {
        QCoro::Task<CharacterHistoryPage> fetched = repository->fetchPage(m_characterId, next);
        page = co_await std::move(fetched);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    shown.isLoadingMore = false;
    m_loadingMore = false;
    if (!page) {
        setState(CharacterHistoryValue::error(failure, shown));
    } else {
        // New changes push older entries onto later pages: an entry may come again.
        QSet<qint64> known;
        // If two changes were recorded since page 1 was read, its last two entries come back at
        // the top of page 2 and are dropped by id. Ids are added as entries are taken, so a repeat
        // within the new page is dropped too.
        for (const CharacterHistoryEntry& entry : shown.entries) {
            known.insert(entry.id);
        }
        for (CharacterHistoryEntry& entry : page->entries) {
            if (!known.contains(entry.id)) {
                known.insert(entry.id);
                shown.entries.append(std::move(entry));
            }
        }
        shown.loadedPage = page->currentPage;
        shown.hasMore = page->hasMore();
        setState(CharacterHistoryValue::data(std::move(shown)));
    }
    // load() only left a mark while this read was running, so the postponed reload is run here,
    // whether the page arrived or failed.
    if (m_reloadAsked) {
        QCoro::Task<> reloaded = load();
        co_await std::move(reloaded);
    }
}

QCoro::Task<> CharacterHistoryController::undo(CharacterHistoryEntry entry)
{
    const std::optional<CharacterHistoryUndo> inverse = CharacterHistoryUndoRules::inverseOf(entry);
    if (!inverse) {
        throw StateFailure(notUndoableMessage);
    }
    // The local copy keeps the sheet controller alive until the write ends, even if this
    // controller is destroyed meanwhile.
    const std::shared_ptr<CharacterSheetController> sheet = m_sheet;
    if (!sheet || sheet->character() == nullptr) {
        throw StateFailure(notLoadedMessage);
    }
    QPointer<CharacterHistoryController> self(this);
    m_undoing = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        if (inverse->kind == CharacterHistoryUndo::Kind::gameplay) {
            QCoro::Task<> written = sheet->updateGameplay(inverse->field, inverse->value);
            co_await std::move(written);
        } else {
            QCoro::Task<> written = sheet->toggleEquipment(inverse->itemId, inverse->source, true);
            co_await std::move(written);
        }
    } catch (...) {
        // Held back so that m_undoing is reset and published before the caller gets the exception.
        // If the controller is gone by then, the failure is dropped.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_undoing = false;
    Q_EMIT changed();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Reached only after a successful write. If a read is already running, this returns at once
    // and that read makes another pass.
    QCoro::Task<> reloaded = load();
    co_await std::move(reloaded);
}
