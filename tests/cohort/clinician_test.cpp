// The clinician layer: the policy file's reader and its refusals, and each rule kind on constructed
// profiles (a crossing fires after its hold and gives its event after its delay; the refractory
// time; the cap; the phases and the minutes before a phase's end; a fall from the start; a recovery;
// a chance of acting; one rule of a group per clinician);
// and the rules on what a monitor shows (holds counted in readings, nothing on display, labels).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bdd/Event.h"
#include "bdd/Impact.h"
#include "layers/clinician/clinician.h"
#include "layers/clinician/policy.h"

namespace {

using cohort::ClinicianAction;
using json = nlohmann::json;

const std::vector<std::string> parameters = {"FC", "PAM", "TOF"};

// A policy of one rule watching PAM; `changes` alters it. Spans of one value draw that value.
json one_rule(const json& changes = json::object())
{
    json rule = {{"name", "low"}, {"parameter", "PAM"}, {"below", {65, 65}}, {"held_s", {120, 120}},
                 {"delay_s", {90, 90}}, {"refractory_s", {0, 0}}, {"at_most", 10}, {"event", "ADG-epheb01"},
                 {"source", "assumption"}};
    rule.update(changes);
    return {{"format", 1}, {"sources", json::object()}, {"replaces", {"ADG-ephe01"}}, {"rules", {rule}}};
}

// The actions of a clinician of `policy` on samples every 60 s from 0 of `values` of the watched
// parameter (the others 0), with `rows` as the profile's events rows (the last one ends it) and a
// begin row of 100.
std::vector<ClinicianAction> run(const json& document, const std::vector<float>& values,
                                 const std::vector<std::pair<int, std::string>>& rows, std::uint64_t seed = 1)
{
    const cohort::ClinicianPolicy policy = cohort::clinician_policy(document, parameters);
    cohort::Clinician clinician(policy);
    cohort::LayerStream stream(seed);
    clinician.start(stream);
    for (const auto& [time, event] : rows) clinician.event_row(time, event);
    clinician.begin_row({100, 100, 100});
    std::vector<ClinicianAction> actions;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::size_t column = policy.rules[0].parameter;
        std::vector<float> row(parameters.size(), 0);
        row[column] = values[k];
        clinician.sample(static_cast<long long>(60 * k), row, nullptr, actions);
    }
    return actions;
}

const std::vector<std::pair<int, std::string>> whole = {{0, "Start"}, {3000, "End"}};

std::vector<long long> fired(const std::vector<ClinicianAction>& actions)
{
    std::vector<long long> times;
    for (const ClinicianAction& action : actions) times.push_back(action.fired);
    return times;
}

TEST(ClinicianRules, EachKindFiresWhereItShould)
{
    // Values per minute from 0 s.
    const std::vector<float> dip = {80, 70, 64, 62, 61, 70, 64, 63, 80, 80};
    struct Case {
        const char* what;
        json changes;
        std::vector<float> values;
        std::vector<std::pair<int, std::string>> rows;
        std::vector<long long> fired;
    };
    const std::vector<Case> cases = {
        // Below 65 from 120 s: held 120 s at 240 s; after that the condition must be held again.
        {"crossing after its hold", {}, dip, whole, {240}},
        // Not again before its event is given (90 s later), even without a refractory time.
        {"no hold", {{"held_s", {0, 0}}}, dip, whole, {120, 240, 360}},
        {"refractory from the event given", {{"held_s", {0, 0}}, {"refractory_s", {120, 120}}}, dip, whole, {120, 360}},
        {"at most", {{"held_s", {0, 0}}, {"at_most", 2}}, dip, whole, {120, 240}},
        // A clinician who never acts lets each firing pass; one who always acts is the rule itself.
        {"never acts", {{"held_s", {0, 0}}, {"acts", {0, 0}}}, dip, whole, {}},
        {"always acts", {{"held_s", {0, 0}}, {"acts", {1, 1}}}, dip, whole, {120, 240, 360}},
        {"above", {{"below", nullptr}, {"above", {75, 75}}, {"held_s", {0, 0}}}, dip, whole, {0, 480}},
        // A fall of 35 % of the begin row's 100: at 65 or under.
        {"fall from the start", {{"below", nullptr}, {"fall", {0.35, 0.35}}, {"held_s", {0, 0}}}, dip, whole,
         {120, 240, 360}},
        // From the first row of "Propofol" (300 s); the event must be given before the first "Closure"
        // (480 s): fired at 420 s it would come at 510 s.
        {"phase", {{"held_s", {0, 0}}, {"after", "Propofol"}, {"before", "Closure"}}, dip,
         {{0, "Start"}, {300, "Propofol"}, {480, "Closure"}, {500, "Closure"}, {3000, "End"}}, {360}},
        {"phase whose start never comes", {{"held_s", {0, 0}}, {"after", "Propofol"}}, dip, whole, {}},
        // Nothing given in the last 3 min before the first "Closure" (480 s): fired at 120 s it comes at
        // 210 s; fired at 240 s it would come at 330 s, past 300 s.
        {"minutes before the phase's end", {{"held_s", {0, 0}}, {"before", "Closure"}, {"before_min", {3, 3}}}, dip,
         {{0, "Start"}, {480, "Closure"}, {3000, "End"}}, {120}},
        // Nothing is given after the time line's last time.
        {"end of the time line", {{"held_s", {0, 0}}}, dip, {{0, "Start"}, {250, "End"}}, {120}},
        // Recovers above 30 once it was at or under 30 in its phase: not at the start, at 100.
        {"recovery", {{"parameter", "TOF"}, {"below", nullptr}, {"recovers", {30, 30}}, {"held_s", {0, 0}}},
         {100, 90, 5, 2, 20, 40, 50, 3, 35, 100}, whole, {300, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json rule_changes = c.changes;
        json document = one_rule();
        for (auto& [key, value] : rule_changes.items()) {
            if (value.is_null())
                document["rules"][0].erase(key);
            else
                document["rules"][0][key] = value;
        }
        const std::vector<ClinicianAction> actions = run(document, c.values, c.rows);
        EXPECT_EQ(fired(actions), c.fired);
        for (const ClinicianAction& action : actions) {
            EXPECT_EQ(action.placed, action.fired + 90);
            EXPECT_EQ(action.value, c.values[static_cast<std::size_t>(action.fired / 60)]);
            EXPECT_EQ(action.rule, 0u);
        }
    }
}

// A sample of what a monitor shows of PAM: `shown` < 0 for nothing on display; `read` whether a
// reading arrived; `label` that of the value on display.
struct Display {
    float truth;
    float shown;
    bool read;
    const char* label = "ok";
};

// The actions of a clinician of `policy` on samples every 60 s from 0, the rules reading the display
// (PAM read in cycles when `cycled`).
std::vector<ClinicianAction> run_shown(const json& document, const std::vector<Display>& samples, bool cycled,
                                       std::vector<std::string>& labels)
{
    const cohort::ClinicianPolicy policy = cohort::clinician_policy(document, parameters);
    cohort::Clinician clinician(policy);
    cohort::LayerStream stream(1);
    clinician.start(stream);
    for (const auto& [time, event] : whole) clinician.event_row(time, event);
    clinician.begin_row({100, 100, 100});
    cohort::ShownRow shown;
    shown.values.assign(parameters.size(), 0);
    shown.displayed.assign(parameters.size(), 0);
    shown.read.assign(parameters.size(), 0);
    shown.cycled.assign(parameters.size(), 0);
    shown.labels.assign(parameters.size(), nullptr);
    shown.cycled[1] = cycled;
    labels.reserve(samples.size());
    std::vector<ClinicianAction> actions;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Display& d = samples[k];
        labels.emplace_back(d.label);
        shown.displayed[1] = d.shown >= 0;
        shown.values[1] = d.shown;
        shown.read[1] = d.read;
        shown.labels[1] = d.shown >= 0 ? &labels.back() : nullptr;
        clinician.sample(static_cast<long long>(60 * k), {0, d.truth, 0}, &shown, actions);
    }
    return actions;
}

TEST(ClinicianRules, ReadWhatTheMonitorShows)
{
    // A cuff every 3 min: 62 read at 180 s stays on display until 70 is read at 360 s; the true
    // values stay at 80, so any firing comes from the display.
    const std::vector<Display> cuff = {{80, 80, true}, {80, 80, false}, {80, 80, false}, {80, 62, true},
                                       {80, 62, false}, {80, 62, false}, {80, 70, true}, {80, 70, false}};
    // An arterial line: a value at every sample; a blanked sample (nothing on display) between.
    const std::vector<Display> line = {{80, 80, true},  {80, 60, true, "flush"}, {80, 61, true}, {80, -1, false},
                                       {80, 60, true},  {80, 60, true},          {80, 60, true}, {80, 80, true}};
    struct Case {
        const char* what;
        json changes;
        const std::vector<Display>* samples;
        bool cycled;
        std::vector<long long> fired;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        // One reading is enough: fired at the reading, not 120 s after it.
        {"a cuff reading", {{"held_readings", 1}}, &cuff, true, {180}, {"ok"}},
        // Without held_readings, the value on display for 120 s.
        {"a cuff held in time", {}, &cuff, true, {300}, {"ok"}},
        {"two cuff readings", {{"held_readings", 2}}, &cuff, true, {}, {}},
        // A line's readings are held in time, whatever held_readings; the sample with nothing on
        // display starts the hold anew (from 240 s, held at 360 s).
        {"an arterial line", {{"held_readings", 1}}, &line, false, {360}, {"ok"}},
        // The first sample under 65 was an artefact: its label goes with the action.
        {"an artefact", {{"held_s", {0, 0}}}, &line, false, {60, 240, 360}, {"flush", "ok", "ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json document = one_rule();
        for (auto& [key, value] : c.changes.items()) document["rules"][0][key] = value;
        std::vector<std::string> labels;
        const std::vector<ClinicianAction> actions = run_shown(document, *c.samples, c.cycled, labels);
        EXPECT_EQ(fired(actions), c.fired);
        std::vector<std::string> fired_labels;
        for (const ClinicianAction& action : actions) {
            EXPECT_EQ(action.value, (*c.samples)[static_cast<std::size_t>(action.fired / 60)].shown);
            fired_labels.push_back(action.label != nullptr ? *action.label : "none");
        }
        EXPECT_EQ(fired_labels, c.labels);
    }
}

TEST(ClinicianRules, DrawsOneClinicianPerProfile)
{
    json document = one_rule({{"below", {60, 70}}, {"delay_s", {60, 180}}, {"group", "bp"}, {"weight", 0.3}});
    json other = document["rules"][0];
    other["name"] = "other";
    other["weight"] = 0.7;
    document["rules"].push_back(other);
    const cohort::ClinicianPolicy policy = cohort::clinician_policy(document, parameters);
    cohort::Clinician clinician(policy);
    int first = 0;
    double low = 100, high = 0;
    const int profiles = 2000;
    for (int seed = 0; seed < profiles; ++seed) {
        cohort::LayerStream stream(static_cast<std::uint64_t>(seed));
        clinician.start(stream);
        EXPECT_NE(clinician.on(0), clinician.on(1));  // exactly one of the group
        first += clinician.on(0);
        low = std::min(low, clinician.level(0));
        high = std::max(high, clinician.level(0));
    }
    EXPECT_NEAR(static_cast<double>(first) / profiles, 0.3, 0.04);
    EXPECT_GE(low, 60);
    EXPECT_LE(high, 70);
    EXPECT_LT(low, 61);
    EXPECT_GT(high, 69);
    // The same stream, the same clinician.
    const std::vector<float> dip = {80, 62, 61, 60, 59, 58, 57, 56};
    EXPECT_EQ(fired(run(document, dip, whole, 9)), fired(run(document, dip, whole, 9)));
}

// An impact of a gesture in the form of a database source: a fall of 10 % over 5 min, held 30 min;
// `more` adds members.
json gesture_impact(const std::string& parameter, int trendE = 1, const json& more = json::object())
{
    json impact = {{"parameter", parameter}, {"trend", 5}, {"trendE", trendE}, {"delay", {5, 5}},
                   {"delay_unity", "mn"}, {"plateau", {30, 30}}, {"plateau_unity", "mn"}, {"quant", {0.1, 0.1}}};
    impact.update(more);
    return impact;
}

TEST(ClinicianPolicy, RefusesWhatItCannotUse)
{
    struct Case {
        json changes;  // of the rule; a member "policy" replaces a member of the file instead
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"parameter", "SpO2"}}, "member \"rules[0].parameter\" is \"SpO2\", not a parameter of the data set"},
        {{{"below", nullptr}}, "member \"rules[0].below\" is missing: give one of below, above, fall, recovers"},
        {{{"above", {70, 80}}}, "member \"rules[0].above\" is a second condition"},
        {{{"fall", {0.2, 1.5}}, {"below", nullptr}}, "member \"rules[0].fall\" is [0.2,1.5], not [low, high]"},
        {{{"delay_s", {180, 60}}}, "member \"rules[0].delay_s\" is [180,60], not [low, high]"},
        {{{"at_most", 0}}, "member \"rules[0].at_most\" is 0, not a number from 1 to 1000"},
        {{{"at_most", 2.5}}, "member \"rules[0].at_most\" is not a whole number"},
        {{{"held_readings", 1.5}}, "member \"rules[0].held_readings\" is not a whole number"},
        {{{"held_readings", 0}}, "member \"rules[0].held_readings\" is 0, not a number from 1 to 1000"},
        {{{"acts", {0.5, 1.5}}}, "member \"rules[0].acts\" is [0.5,1.5], not [low, high]"},
        {{{"event", "D-signin01"}}, "member \"rules[0].event\" is \"D-signin01\", not a drug (\"ADG-...\") or a gesture"},
        {{{"after", "Closure"}, {"before", "Closure"}}, "member \"rules[0].before\" is the event of \"after\""},
        {{{"before_min", {20, 30}}}, "member \"rules[0].before_min\" is given without \"before\""},
        {{{"before", "Closure"}, {"before_min", {30, 20}}}, "member \"rules[0].before_min\" is [30,20], not [low, high]"},
        {{{"weight", 0.5}}, "member \"rules[0].weight\" is given without a group"},
        {{{"group", "g"}, {"weight", 0}}, "member \"rules\" has the group \"g\" whose weights add up to 0"},
        {{{"source", "nowhere"}}, "member \"rules[0].source\" is \"nowhere\": each source is a key of \"sources\""},
        {{{"name", "a,b"}}, "member \"rules[0].name\" holds a comma"},
        {{{"dose", 3}}, "member \"rules[0].dose\" is not a member of the clinician policy"},
        {{{"policy", {{"replaces", {"ADG-ephe01", "ADG-ephe01"}}}}}, "member \"replaces\" names \"ADG-ephe01\" twice"},
        {{{"policy", {{"replaces", {"ephe01"}}}}}, "member \"replaces[0]\" is \"ephe01\", not a drug"},
        {{{"policy", {{"rules", json::array()}}}}, "member \"rules\" is [], not a list of rules"},
        {{{"policy", {{"format", 2}}}}, "member \"format\" is 2, not a number from 1 to 1"},
        // The gestures it carries: in the form of a database source, built by the model.
        {{{"policy", {{"gestures", 3}}}}, "member \"gestures\" is 3, not a list of gestures"},
        {{{"policy", {{"gestures", {{{"id", "v"}}}}}}},
         "member \"gestures[0]\" does not make a gesture: missing member \"name\""},
        {{{"policy", {{"gestures", {{{"id", "v"}, {"name", "V"}, {"impacts", {gesture_impact("fc")}}}}}}}},
         "member \"gestures[0].impacts[0]\" does not make a gesture: refused by the model: class Impact: fc is not a "
         "valid monitoring parameter!"},
        {{{"policy", {{"gestures", {{{"id", "v"}, {"name", "V"}, {"impacts", {gesture_impact("FR", 0)}}}}}}}},
         "member \"gestures[0].impacts[0]\" does not make a gesture: refused by the model: class Impact: constructor, "
         "trendE 0 (infinite plateau) needs the plateau range [1000,1000] mn"},
        {{{"policy",
           {{"gestures", {{{"id", "v"}, {"name", "V"}, {"impacts", {gesture_impact("FR", 1, {{"sample_index", 3}})}}}}}}}},
         "member \"gestures[0].impacts[0].sample_index\" is a drawn value"},
        {{{"policy", {{"gestures", {{{"id", "v"}, {"name", "V"}}, {{"id", "v"}, {"name", "W"}}}}}}},
         "member \"gestures[1].id\" is \"v\", the id of an earlier gesture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        json document = one_rule();
        for (auto& [key, value] : c.changes.items()) {
            if (key == "policy")
                document.update(value);
            else if (value.is_null())
                document["rules"][0].erase(key);
            else
                document["rules"][0][key] = value;
        }
        try {
            cohort::clinician_policy(document, parameters);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // Two rules of one name.
    json twice = one_rule();
    twice["rules"].push_back(twice["rules"][0]);
    EXPECT_THROW(cohort::clinician_policy(twice, parameters), std::runtime_error);
}

TEST(ClinicianPolicy, TheSampleLoadsForBothSurgeries)
{
    // Both sample surgeries have the same parameters; the policy names PAM and TOF.
    const std::vector<std::string> sample = {"FC", "PAS", "PAM", "PAD", "SpO2", "FeCO2", "FR", "temp", "FeHAL", "TOF"};
    const cohort::ClinicianPolicy policy = cohort::read_clinician_policy(SAMPLE_DATA "/clinician.json", sample);
    EXPECT_EQ(policy.rules.size(), 7u);
    EXPECT_EQ(policy.replaces, (std::vector<std::string>{"ADG-ephe01", "ADG-epheb01", "ADG-cisab01", "ADG-atrab01",
                                                         "ADG-neos01"}));
    // The ventilator change is a gesture of the policy's own: it lowers end-tidal CO2 and raises the
    // rate until the end of the anaesthetic (a decaying 1000-min plateau, taken back at the agent's stop).
    ASSERT_EQ(policy.gestures.size(), 1u);
    const Event& vent = *policy.gestures[0];
    EXPECT_EQ(vent.get_id(), "vent01");
    EXPECT_EQ(vent.get_event_type(), "A-GE");
    EXPECT_EQ(policy.rules.back().event, "AGE-vent01");
    EXPECT_EQ(policy.rules.back().parameter_name, "FeCO2");
    std::vector<std::pair<std::string, int>> impacts;
    for (const Impact* impact : vent.impacts) {
        impacts.emplace_back(impact->get_parameter(), impact->get_trend());
        EXPECT_EQ(impact->get_plateauDur_inf(), 1000);
        EXPECT_EQ(impact->get_trendE(), 1);
    }
    EXPECT_EQ(impacts, (std::vector<std::pair<std::string, int>>{{"FeCO2", 5}, {"FR", 4}}));
}

}  // namespace
