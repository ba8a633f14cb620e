/*
 * Keeps the character wizard's drafts as ordinary character rows: start creates one, submit
 * advances it step by step, and current finds the one to resume. DevWizardRules decides what a
 * state means and what follows it, while this class adds ownership, locking and storage. A row
 * stops being open to submit once the rules no longer call it a draft.
 */
#include "services/dev_wizard_service.h"

#include "rules/dev_wizard_rules.h"
#include "services/dev_api_error.h"
#include "store/dev_character_store.h"
#include "store/dev_database.h"
#include "store/dev_transaction.h"

using namespace devjson;

DevWizardService::DevWizardService(DevDatabase& database)
    : m_database(database)
{
}

Json DevWizardService::bootstrap()
{
    return DevWizardRules::bootstrap();
}

Json DevWizardService::current(std::int64_t userId)
{
    std::vector<DevCharacterRow> rows;
    {
        // The lock covers just the read; the search below works on the rows already fetched.
        auto lock = m_database.lock();
        rows = DevCharacterStore(m_database).listForUser(userId);
    }
    // The roster is ordered by id, so the newest draft is the last one.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (DevWizardRules::isDraft(row->state)) {
            return Json{{"draft", DevWizardRules::draftJson(row->id, row->state)}};
        }
    }
    return Json{{"draft", nullptr}};
}

Json DevWizardService::start(std::int64_t userId, const Json& body)
{
    // Built before the lock is taken and the row is created, so a body the rules refuse by
    // throwing leaves no draft behind.
    const Json state = DevWizardRules::startState(body);
    auto lock = m_database.lock();
    const auto id = DevCharacterStore(m_database).create(userId, state);
    return Json{{"draft", DevWizardRules::draftJson(id, state)}};
}

Json DevWizardService::submit(std::int64_t userId, std::int64_t characterId, const Json& body)
{
    // The step is checked and written under the lock, so two submits of the same step cannot both
    // be accepted.
    auto lock = m_database.lock();
    DevCharacterStore characters(m_database);
    const auto row = characters.findOwned(userId, characterId);
    if (!row) {
        throw DevApiError::notFound("Черновик не найден.");
    }
    if (!DevWizardRules::isDraft(row->state)) {
        throw DevApiError(409, "Персонаж уже создан: шаги мастера для него закрыты.");
    }
    // The draft's status doubles as the name of the step it waits for. A submit naming another
    // step is refused, so a repeat of one that has already moved the draft on is not applied
    // twice.
    const std::string current = row->state["status"].get<std::string>();
    const auto step = body.find("step");
    if (step == body.end() || !step->is_string() || step->get<std::string>().empty()) {
        throw DevApiError::validation(Json{{"step", Json::array({"Укажите шаг мастера."})}});
    }
    if (step->get<std::string>() != current) {
        throw DevApiError::validation(Json{{"step", Json::array({"Черновик ждёт другого шага: " + current + "."})}});
    }
    const auto payload = body.find("payload");
    if (payload == body.end() || !payload->is_object()) {
        throw DevApiError::validation(Json{{"payload", Json::array({"Данные шага передаются объектом."})}});
    }
    // Computed from the stored state before the transaction opens; if the rules throw, nothing has
    // been written.
    const Json state = DevWizardRules::submit(current, *payload, row->state);

    DevTransaction transaction(m_database);
    // Saving goes through the version step as sync commands do, so a sync push based on the
    // earlier version is answered as a conflict.
    characters.saveNextVersion(*row, state);
    transaction.commit();
    return Json{{"draft", DevWizardRules::draftJson(characterId, state)}};
}
