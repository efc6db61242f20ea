#pragma once
// The clinician's policy file (JSON, docs/clinician.md): the rules by which a clinician watches the
// values of each sample and gives an event of the databases, and the events of the profile's list
// that the clinician gives instead.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bdd/Event.h"
#include "io/json_object.h"

namespace cohort {

// A rule: when `parameter` is below or above a level, has fallen by a share of its start (the begin
// row), or has recovered above a level after being at or under it in the rule's phase, for `held_s`
// (or, on what a monitor shows of a parameter read in cycles, over `held_readings` readings), the
// clinician gives `event` `delay_s` later; then not again before
// `refractory_s` after that event, at most `at_most` times, and only between the first row of the
// event named `after` (none: from the start) and that of `before` (none: to the end), or some minutes
// before it (`before_min`). The ranges are drawn per profile (one clinician each); among the rules of
// a group, one is drawn per profile, by weight.
struct ClinicianRule {
    enum class Kind { below, above, fall, recovers };

    std::string name;
    std::string group;  // empty: always on
    double weight = 1;
    std::string parameter_name;
    std::size_t parameter = 0;  // its column in the model's parameters
    Kind kind = Kind::below;
    Span level;  // mmHg and the like; for a fall, a share of the start
    Span held_s;
    int held_readings = 0;  // 0: none (held_s applies)
    // The chance that this clinician acts when the rule would fire, drawn per profile from `acts`
    // (given: acts_given); not given: always.
    bool acts_given = false;
    Span acts;
    Span delay_s;
    Span refractory_s;
    int at_most = 1;
    std::string event;  // an identifier of the grammar's kind: "ADG-epheb01"
    std::string after;
    std::string before;
    // Minutes before the first row of `before` after which nothing is given, drawn per profile from
    // `before_min` (given: before_min_given); not given: up to that row.
    bool before_min_given = false;
    Span before_min;
};

struct ClinicianPolicy {
    std::vector<ClinicianRule> rules;
    std::vector<std::string> replaces;  // identifiers of the events taken off the profile's list
    // The gestures it carries itself (own_gestures.h), which a rule names as "AGE-<id>".
    std::vector<std::shared_ptr<const Event>> gestures;
};

// Reads and checks a policy file against the model's parameters; a fault is a std::runtime_error
// naming the member.
ClinicianPolicy read_clinician_policy(const std::string& path, const std::vector<std::string>& parameters);
// The same, from the parsed document.
ClinicianPolicy clinician_policy(const nlohmann::json& document, const std::vector<std::string>& parameters);

// The database id of an identifier: its text after the first "-" ("ADG-epheb01": "epheb01").
std::string event_stem(const std::string& identifier);

}  // namespace cohort
