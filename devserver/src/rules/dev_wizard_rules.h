#pragma once

#include "dev_json.h"

#include <cstdint>
#include <string>
#include <vector>

// The rules of the character creation wizard, all decided from the rules catalogue in use.
//
// A draft is a stored character whose "status" is the step it waits for. Its steps are features,
// skills, abilities, spells (only when the class has spell slots at the first level), inventory,
// characteristics, languages and background, then "completed". For each step the server serves the
// data its form reads (`screenData`), and a submitted payload is checked against exactly that data
// (`submit`): ids must come from the offered lists, counts must be met, point-buy totals kept. A
// refusal is a 422 with Russian field texts, and nothing of the draft changes. Each accepted step
// writes its choices into the stored state under the keys the character sheet reads, so a
// completed draft is an ordinary character whose derived values come from the usual rules.
class DevWizardRules {
public:
    static constexpr int avatarCount = 24;
    static constexpr int pointBuyBudget = 27;

    // The answer of GET /character-wizard/bootstrap: races, classes and avatars to start from.
    [[nodiscard]] static Json bootstrap();
    // The stored state of a new draft from the start request's body; throws DevApiError (422).
    [[nodiscard]] static Json startState(const Json& body);
    // The draft's steps in order, "completed" last.
    [[nodiscard]] static std::vector<std::string> steps(const Json& state);
    // What a step offers to a draft in this state.
    [[nodiscard]] static Json screenData(const std::string& step, const Json& state);
    // Checks the payload against what the step offers and returns the state with the choices
    // applied and the draft moved to its next step; throws DevApiError (422) and changes nothing.
    [[nodiscard]] static Json submit(const std::string& step, const Json& payload, const Json& state);
    // The draft object of the wizard's answers ("character", "current_step", "steps", "screen").
    [[nodiscard]] static Json draftJson(std::int64_t id, const Json& state);
    // True while the character's creation is not finished.
    [[nodiscard]] static bool isDraft(const Json& state);
    // Point-buy cost of one score: below 14 it is score - 8 (scores under 8 give points back).
    [[nodiscard]] static int abilityCost(std::int64_t score);
};
