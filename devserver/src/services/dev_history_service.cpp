/*
 * Answers one page of a character's history: the two paging texts are parsed first and their
 * errors thrown together, then ownership, total and rows are read under a single database lock, so
 * that the total and the rows describe the same state.
 */
#include "services/dev_history_service.h"

#include "services/dev_api_error.h"
#include "services/dev_field_errors.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_history_store.h"

#include <algorithm>

using namespace devjson;

DevHistoryService::DevHistoryService(DevDatabase& database)
    : m_database(database)
{
}

Json DevHistoryService::page(std::int64_t userId, std::int64_t characterId, const std::optional<std::string>& pageText,
                             const std::optional<std::string>& perPageText)
{
    DevFieldErrors errors;
    std::int64_t page = 1;
    if (pageText) {
        const auto parsed = parseInteger(*pageText);
        if (!parsed || *parsed < 1) {
            errors.add("page", "Параметр page должен быть положительным целым числом.");
        } else {
            page = *parsed;
        }
    }
    std::int64_t perPage = defaultPerPage;
    if (perPageText) {
        const auto parsed = parseInteger(*perPageText);
        if (!parsed || *parsed < 1 || *parsed > maxPerPage) {
            errors.add("per_page", "Параметр per_page должен быть целым числом от 1 до 100.");
        } else {
            perPage = *parsed;
        }
    }
    errors.throwIfAny();

    auto lock = m_database.lock();
    if (!DevCharacterStore(m_database).findOwned(userId, characterId)) {
        throw DevApiError::notFound("Персонаж не найден.");
    }
    DevHistoryStore store(m_database);
    const std::int64_t total = store.count(characterId);
    // Rounds up: 41 entries at 20 per page give (41 + 19) / 20 = 3 pages, and an empty history
    // still has page 1 as its last.
    const std::int64_t lastPage = std::max<std::int64_t>(1, (total + perPage - 1) / perPage);
    // A page far beyond the end is simply empty; the offset is kept from overflowing.
    const std::int64_t offset = page > lastPage ? total : (page - 1) * perPage;
    // current_page repeats the requested number even when it lies past last_page, so the client
    // sees what it asked for next to what exists.
    return Json{{"data", store.page(characterId, offset, perPage)},
                {"meta", {{"current_page", page}, {"per_page", perPage}, {"total", total}, {"last_page", lastPage}}}};
}
