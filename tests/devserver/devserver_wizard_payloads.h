/*
 * Builds the JSON a client would send for one wizard step out of the data offered for that step.
 * The step name selects a branch, and most branches reduce the offered objects to their ids before
 * picking from them. Nothing is stored or random, so equal input gives an equal payload. The data
 * must belong to the named step, because the branches read different keys.
 */
#pragma once

// What a player sends for each step of the creation wizard of the local backend, taking the first
// offers of each list: shared by the backend's wizard tests and the end-to-end tests that walk a
// draft to a given step.

#include "dev_json.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wizardpayloads {

// Keeps the order of the offers, which the callers rely on when they take the front or the back of
// the list.
inline std::vector<std::int64_t> ids(const Json& objects)
{
    std::vector<std::int64_t> result;
    for (const auto& object : objects) {
        result.push_back(object["id"].get<std::int64_t>());
    }
    return result;
}

// What a player who takes the first offers of each list sends for a step.
inline Json valid(const std::string& step, const Json& data)
{
    if (step == "features") {
        Json selectable = Json::array();
        for (const auto& group : data["selectable_feature_groups"]) {
            // Needs at least one option in each group.
            selectable.push_back(group["options"][0]["id"]);
        }
        return Json{{"required_features", ids(data["required_features"])}, {"selectable_features", selectable}};
    }
    if (step == "skills") {
        const auto classSkills = ids(data["class_skills"]);
        // The count must not exceed the number of offered class skills, or the end of the range
        // would lie past the list.
        const std::vector<std::int64_t> classPicks(classSkills.begin(),
                                                   classSkills.begin() + data["class_skills_count"].get<int>());
        std::vector<std::int64_t> racePicks;
        // A skill already taken for the class is skipped, so none is picked twice. With class
        // picks 1 and 2, race skills 2, 3, 4 and a count of 1, the result is 3. If too few remain,
        // the list is shorter than the count.
        for (const auto id : ids(data["race_skills"])) {
            if (static_cast<int>(racePicks.size()) < data["race_skills_count"].get<int>() &&
                std::find(classPicks.begin(), classPicks.end(), id) == classPicks.end()) {
                racePicks.push_back(id);
            }
        }
        return Json{{"class_skills", classPicks}, {"race_skills", racePicks}};
    }
    if (step == "abilities") {
        return Json{{"abilities", data["recommended"]}};
    }
    if (step == "spells") {
        Json selected = Json::object();
        for (std::size_t index = 0; index < data["spell_levels"].size(); ++index) {
            const auto spells = ids(data["spell_levels"][index]["spells"]);
            // spells_count is matched to spell_levels by position, while the result is keyed by
            // the level itself. A first entry of level 1 with spells 11, 12, 13 and a count of 2
            // gives "1": [11, 12].
            const auto count = data["spells_count"][index]["count"].get<std::size_t>();
            selected[std::to_string(data["spell_levels"][index]["level"].get<int>())] =
                std::vector<std::int64_t>(spells.begin(), spells.begin() + static_cast<std::ptrdiff_t>(count));
        }
        return Json{{"selected_spells", selected}};
    }
    if (step == "inventory") {
        // An entry either names a fixed item or lists options, in which case the first option is
        // taken.
        const auto itemOf = [](const Json& entry) {
            return entry.contains("item_id") ? entry["item_id"] : entry["options"][0]["id"];
        };
        Json choice = Json::object();
        // Keys are positions among all groups, including those that need no choice: if only the
        // second group offers one, its key is "1".
        for (std::size_t position = 0; position < data["groups"].size(); ++position) {
            const Json& group = data["groups"][position];
            if (group["type"] == "choice") {
                // The last entry, so that a choice other than the first is exercised too.
                const auto entry = group["entries"].size() - 1;
                choice[std::to_string(position)] = {{"entry", entry}, {"selected", itemOf(group["entries"][entry])}};
            } else if (group["type"] == "choice_group") {
                // Here one entry is made of several parts, so selected is an object with an item
                // for each part index instead of a single id.
                Json parts = Json::object();
                for (std::size_t part = 0; part < group["entries"][0]["entries"].size(); ++part) {
                    parts[std::to_string(part)] = itemOf(group["entries"][0]["entries"][part]);
                }
                choice[std::to_string(position)] = {{"entry", 0}, {"selected", parts}};
            }
        }
        // Copied because data is const; the other coins keep their offered amounts.
        Json money = data["money"];
        money["ep"] = 0;
        money["pp"] = 0;
        return Json{{"choice", choice}, {"money", money}};
    }
    if (step == "characteristics") {
        return data["suggested"];
    }
    if (step == "languages") {
        const auto offered = ids(data["selectable_languages"]);
        // With nothing on offer the list is sent empty, which also avoids calling front() on an
        // empty vector.
        return Json{{"selected_languages", offered.empty() ? Json::array() : Json::array({offered.front()})}};
    }
    if (step == "background") {
        const auto alignments = ids(data["alignments"]);
        // Takes the last alignment, or null if there are none. The background keeps its outer
        // spaces and ideals is blank, so the payload covers untidy and empty text too.
        return Json{{"alignment_id", alignments.empty() ? Json(nullptr) : Json(alignments.back())},
                    {"background", "  Вырос у северной границы.  "},
                    {"personality_traits", "Спокоен."},
                    {"ideals", ""},
                    {"bonds", "Сестра"},
                    {"flaws", "Упрям"}};
    }
    // An unknown step name ends up here and gives an empty object, not an error.
    return Json::object();
}

} // namespace wizardpayloads
