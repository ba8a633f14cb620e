#pragma once

#include "dev_json.h"

#include <optional>
#include <string>
#include <vector>

// The server side of a level-up: which steps one level-up has, what each step offers, whether an
// answer fits what was offered, and the finished level-up applied to a stored character state.
//
// A running level-up is kept in the character's state under "level_up":
//   {"from_level": total level when it began, "class_id": the chosen class,
//    "steps": [step keys in order], "answers": {step key: the accepted answer}}
// It is written once the class is chosen; before that the level-up exists only as the class choice
// derived from the state. Progress whose "from_level" is not the character's total level (a
// freeform edit changed the levels meanwhile) or that has no pending level-up is stale and ignored.
//
// Steps of one level-up, in this order (the class choice first, the others as they apply):
// - "choose_class": the character's classes, then the other catalogue classes.
// - "features": the features of the chosen class up to its new level that the character lacks
//   (granted, listed as "required"), and at class levels 3, 6, 9, 12, 15 and 18 one choice group
//   of up to four other catalogue features the character lacks, in catalogue order.
// - "asi": at class levels 4, 8, 12, 16 and 19, when some ability can still be raised.
// - "spells": for a class with spellcasting, when the new slot table offers unknown spells. The
//   offered levels are those with slots in the new table (and cantrips when one is learnt), each
//   with the catalogue spells of that level the character does not know. A full caster learns two
//   spells, a half caster one; each goes to the highest offered level that still has an unknown
//   spell left for it. A full caster also learns a cantrip at class levels 1, 4 and 10.
// - "languages": at total levels 3, 6, 9, 12, 15 and 18, one language the character does not know.
class DevLevelUpRules {
public:
    static constexpr const char* chooseClass = "choose_class";
    static constexpr const char* features = "features";
    static constexpr const char* asi = "asi";
    static constexpr const char* spells = "spells";
    static constexpr const char* languages = "languages";

    // The running level-up of a state, or the one that would start now: nothing when the character
    // has no pending level-up.
    struct Progress {
        int fromLevel = 0;
        std::optional<int> classId;
        std::vector<std::string> steps;
        Json answers = Json::object();

        [[nodiscard]] std::optional<std::string> currentStep() const;
        [[nodiscard]] Json toJson() const;
    };

    [[nodiscard]] static std::optional<Progress> progress(const Json& state);

    // The "level_up" object of the answers: "active", "character", "current_step", "steps", "screen".
    [[nodiscard]] static Json stateJson(std::int64_t id, std::int64_t version, const Json& state);

    // Checks an answer to the current step against what that step offers and returns the state to
    // store: the progress advanced, or, after the last step, the finished level-up applied.
    // Throws DevApiError (422, a Russian message) for an answer that does not fit.
    [[nodiscard]] static Json submit(const Json& state, const std::string& step, const Json& payload);

    // The screen map of a step of the running level-up.
    [[nodiscard]] static Json screen(const Json& state, const Progress& progress, const std::string& step);

    // Applies a finished level-up; the progress is removed from the result.
    [[nodiscard]] static Json apply(const Json& state, const Progress& progress);
};
