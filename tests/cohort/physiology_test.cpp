// The physiology layer's models on small files: the block made from the relaxant's doses, the
// baroreflex and its depression, the scaling of the responses, the schedule, and the sample file.

#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/Descriptor.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactGest.h"
#include "layers/physiology/block.h"
#include "layers/physiology/body.h"
#include "layers/physiology/physiology_file.h"
#include "layers/physiology/regulation.h"
#include "layers/physiology/schedule.h"

namespace {

// FC, PAS, PAM, PAD, FeHAL, TOF; one relaxant that falls with a 20-min half-life, reaching the
// effect site quickly; the block at half its ratio at 1 ED95 multiple.
cohort::PhysiologyFile small_file()
{
    cohort::PhysiologyFile file;
    file.heart_rate = 0, file.systolic = 1, file.mean = 2, file.diastolic = 3;
    file.has_agent = true, file.agent = 4, file.agent_full_effect = 2;
    file.has_block = true, file.block_parameter = 5;
    file.pressure_drift = file.heart_rate_drift = {0, 0, 5};
    file.baroreflex.reset_min = 1000;
    file.baroreflex.hypnotic_half_life_min = 10;
    cohort::Relaxant relaxant;
    relaxant.first_dose = 2;
    relaxant.repeat_dose = 1;
    relaxant.fast_half_life_min = 2;
    relaxant.slow_half_life_min = 20;
    relaxant.ke0 = 5;
    file.block.relaxants = {relaxant};
    file.block.c50 = 1;
    file.block.hill = 3;
    file.block.agent_potentiation = 0.2;
    file.block.reversal_antagonism = 2;
    file.block.reversal_onset_min = 4;
    return file;
}

cohort::BodyTraits plain_body(const cohort::PhysiologyFile& file)
{
    cohort::BodyTraits body;
    body.sensitivity.assign(file.sensitivities.size(), 1.0);
    body.baroreflex_gain = file.baroreflex.gain;
    return body;
}

// The ratio every minute for four hours.
std::vector<float> ratios(const cohort::PhysiologyFile& file, const cohort::DoseTimes& doses, double agent = 0)
{
    cohort::NeuromuscularBlock block(file, 60);
    const cohort::BodyTraits body = plain_body(file);
    block.start(body, doses);
    std::vector<float> out;
    for (long long t = 0; t <= 4 * 3600; t += 60) out.push_back(block.ratio(t, agent));
    return out;
}

// Minutes from the first rise through 25 % to 90 % (-1 when it does not happen).
double recovery(const std::vector<float>& ratio)
{
    for (std::size_t k = 1; k < ratio.size(); ++k)
        if (ratio[k - 1] < 25 && ratio[k] >= 25)
            for (std::size_t j = k; j < ratio.size(); ++j)
                if (ratio[j] >= 90) return static_cast<double>(j - k);
    return -1;
}

cohort::DoseTimes doses(std::vector<long long> relaxant, std::vector<long long> reversals = {})
{
    cohort::DoseTimes times;
    times.relaxants = {std::move(relaxant)};
    times.reversals = std::move(reversals);
    return times;
}

}  // namespace

// One dose blocks deeply and recovers over tens of minutes, within [0, 100]; a second dose adds to
// the first; a reversal speeds the recovery, the agent deepens the block; nothing before a dose.
TEST(PhysiologyBlock, DosesAddUpAndRecoverOverTensOfMinutes)
{
    const cohort::PhysiologyFile file = small_file();
    const std::vector<float> one = ratios(file, doses({600}));
    EXPECT_EQ(one[9], 100.0f);  // before the dose
    for (float r : one) {
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 100.0f);
    }
    EXPECT_LT(*std::min_element(one.begin(), one.end()), 20.0f);
    // ln(27) / (hill x ln2 / 20 min) = 31.7 min, a minute less for the fast part's share.
    EXPECT_NEAR(recovery(one), 31.7, 2.0);

    const std::vector<float> two = ratios(file, doses({600, 2400}));
    for (std::size_t k = 40; k < one.size(); ++k) EXPECT_LE(two[k], one[k]) << k;
    EXPECT_LT(two[70], one[70] - 10);

    const std::vector<float> reversed = ratios(file, doses({600}, {2400}));
    std::size_t to90 = 0, to90_reversed = 0;
    while (one[to90] < 90 || to90 < 20) ++to90;
    while (reversed[to90_reversed] < 90 || to90_reversed < 20) ++to90_reversed;
    EXPECT_LT(to90_reversed + 5, to90);

    const std::vector<float> agent = ratios(file, doses({600}), 2.0);
    EXPECT_LT(agent[50], one[50]);
}

// The heart rate moves against a change of the mean pressure, by the gain, less under the agent
// (its share of depression at full effect) and after a hypnotic's bolus (halving every half-life).
TEST(PhysiologyBaroreflex, MovesTheHeartRateAgainstThePressureDepressedByTheDrugs)
{
    cohort::PhysiologyFile file = small_file();
    file.has_block = false;
    file.baroreflex.gain = 1;
    file.baroreflex.agent_depression = 0.75;
    file.baroreflex.hypnotic_depression = 0.5;
    const struct {
        float agent;
        std::vector<long long> hypnotics;
        float fall;  // of FC after MAP rises by 10 at 120 s
    } cases[] = {{0, {}, 10}, {2, {}, 2.5f}, {1, {}, 6.25f}, {0, {120}, 5}, {0, {-480}, 7.5f}};
    for (const auto& c : cases) {
        cohort::Regulation regulation(file, 60);
        cohort::BodyTraits body = plain_body(file);
        body.baroreflex_gain = 1;
        regulation.start(body, &c.hypnotics);
        cohort::LayerStream stream(1);
        std::vector<float> row;
        for (long long t = 0; t <= 120; t += 60) {
            row = {70, 120, 90, 70, c.agent, 100};
            if (t == 120) row[1] += 10, row[2] += 10, row[3] += 10;
            regulation.adjust(t, row, stream);
        }
        EXPECT_NEAR(row[0], 70 - c.fall, 1e-4) << c.agent << " " << c.hypnotics.size();
        EXPECT_EQ(row[2], 100.0f);
    }
}

// A drawn quant of an event of a class becomes quant x the class's mean on the parameter x
// sensitivity (x tone on its parameters), at most the larger of the quant and max_quant when scaled
// up; other events keep theirs.
TEST(PhysiologyResponses, ScaleTheQuantsOfTheirClassWithinTheCap)
{
    cohort::PhysiologyFile file = small_file();
    file.max_quant = 0.6;
    file.sensitivities = {{"hypnotic", {"Propofol"}, {1, 2}, {1.0, 1.5}, {0.3}}};
    file.sensitivity_of = {{"Propofol", 0}};
    file.tone_parameters = {1};
    const std::vector<std::string> parameters = {"FC", "PAS", "PAM", "PAD", "FeHAL", "TOF"};
    cohort::BodyResponses responses(file, parameters);
    cohort::BodyTraits body = plain_body(file);
    responses.set(body);
    const struct {
        std::string event, parameter;
        double sensitivity, tone;
        float quant, scaled;
    } cases[] = {
        {"Propofol", "PAM", 0.5, 3, 0.2f, 0.15f},  // the class and its mean on PAM, no tone
        {"Propofol", "PAS", 0.5, 3, 0.2f, 0.3f},   // class and tone
        {"Propofol", "PAM", 2, 1, 0.5f, 0.6f},     // capped at max_quant
        {"Propofol", "PAM", 2, 1, 0.7f, 0.7f},     // capped at its own quant, above max_quant
        {"Propofol", "FC", 2, 2, 0.2f, 0.2f},      // a parameter of no rule
        {"Ephedrine", "PAM", 2, 2, 0.2f, 0.2f},    // an event of no class
    };
    for (const auto& c : cases) {
        body.sensitivity = {c.sensitivity};
        body.tone = c.tone;
        auto* impact = new ImpactGest(c.parameter, 0, 0, "s", 5, 5, "mn", 5, 1, c.quant, c.quant, 0.0f, 0.0f);
        impact->set_quant(c.quant);
        const Gesture event(c.event, c.event, {impact}, {}, false);
        EXPECT_NEAR(responses.scaled_quant(event, *impact), c.scaled, 1e-6) << c.event << " " << c.parameter;
    }
}

// A profile's list as "name@time" entries.
struct Listed {
    std::vector<Event*> events;
    std::vector<int> times;
    explicit Listed(const std::vector<std::pair<std::string, int>>& entries)
    {
        for (const auto& [name, time] : entries) {
            events.push_back(new Descriptor("id", name, "", false));
            times.push_back(time);
        }
    }
    ~Listed()
    {
        for (Event* event : events) delete event;
    }
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < events.size(); ++i) out.push_back(events[i]->get_name() + "@" + std::to_string(times[i]));
        return out;
    }
};

const std::vector<std::pair<std::string, int>> surgery = {
    {"Hypnotic", 0},      {"Relaxant", 60},     {"Intubation", 600},  {"Ventilation", 660}, {"Vasopressor", 900},
    {"Agent", 1200},      {"Relaxant", 3000},   {"Vasopressor", 3600}, {"Relaxant", 4800}, {"Closure", 5400},
    {"Vasopressor", 5700}, {"Relaxant", 6000},  {"Extubation", 6600}, {"Vasopressor", 6900}};

// The agent moves to its drawn minutes after its anchor (after the events already at that time),
// a moved event may anchor the next start, and the repeat doses stop before their anchor: never the
// first dose, each drug on its own.
TEST(PhysiologySchedule, MovesTheStartsAndStopsTheRepeatDoses)
{
    using cohort::ScheduleStart, cohort::ScheduleStop;
    struct Case {
        const char* what;
        cohort::Schedule schedule;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the agent 1 min after the ventilation, the vasopressor 5 min after the agent",
         {{{{"Agent"}, "Ventilation", 1, 1}, {{"Vasopressor"}, "Agent", 5, 5}}, {}},
         {"Hypnotic@0", "Relaxant@60", "Intubation@600", "Ventilation@660", "Agent@720", "Vasopressor@1020",
          "Relaxant@3000", "Vasopressor@3600", "Relaxant@4800", "Closure@5400", "Vasopressor@5700",
          "Relaxant@6000", "Extubation@6600", "Vasopressor@6900"}},
        {"a start onto an event's time goes after it; an absent event moves nothing",
         {{{{"Agent", "No such drug"}, "Intubation", 1, 1}}, {}},
         {"Hypnotic@0", "Relaxant@60", "Intubation@600", "Ventilation@660", "Agent@660", "Vasopressor@900",
          "Relaxant@3000", "Vasopressor@3600", "Relaxant@4800", "Closure@5400", "Vasopressor@5700",
          "Relaxant@6000", "Extubation@6600", "Vasopressor@6900"}},
        {"the relaxant's repeat doses from 40 min before the closure (one just then), the vasopressor's at the extubation",
         {{}, {{{"Relaxant"}, "Closure", 40}, {{"Vasopressor"}, "Extubation", 0}}},
         {"Hypnotic@0", "Relaxant@60", "Intubation@600", "Ventilation@660", "Vasopressor@900", "Agent@1200",
          "Vasopressor@3600", "Closure@5400", "Vasopressor@5700", "Extubation@6600"}},
        {"a stop before the first dose keeps it",
         {{}, {{{"Relaxant", "Vasopressor"}, "Intubation", 20}}},
         {"Hypnotic@0", "Relaxant@60", "Intubation@600", "Ventilation@660", "Vasopressor@900", "Agent@1200",
          "Closure@5400", "Extubation@6600"}},
    };
    for (const Case& c : cases) {
        Listed list(surgery);
        cohort::LayerStream stream(1);
        cohort::apply_schedule(c.schedule, list.events, list.times, stream);
        EXPECT_EQ(list.shown(), c.expected) << c.what;
    }
}

// The minutes are drawn from the layer's stream, each whole minute of the range in turn; an anchor
// that the profile lacks is refused, naming it.
TEST(PhysiologySchedule, DrawsTheMinutesAndRefusesAMissingAnchor)
{
    const cohort::Schedule schedule{{{{"Agent"}, "Ventilation", 1, 3}}, {}};
    std::set<int> starts;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Listed list(surgery);
        cohort::LayerStream stream(seed);
        cohort::apply_schedule(schedule, list.events, list.times, stream);
        starts.insert(list.times[4]);
        EXPECT_EQ(list.events[4]->get_name(), "Agent");
    }
    EXPECT_EQ(starts, (std::set<int>{720, 780, 840}));

    for (const cohort::Schedule& faulty :
         {cohort::Schedule{{{{"Agent"}, "Incision", 1, 3}}, {}}, cohort::Schedule{{}, {{{"Relaxant"}, "Incision", 0}}}}) {
        Listed list(surgery);
        cohort::LayerStream stream(1);
        try {
            cohort::apply_schedule(faulty, list.events, list.times, stream);
            ADD_FAILURE() << "an absent anchor was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("no event \"Incision\" in the profile"), std::string::npos)
                << error.what();
        }
    }
}

// The sample file is read against both sample surgeries' parameters.
TEST(PhysiologyFile, TheSampleFileReads)
{
    const std::vector<std::string> parameters = {"FC", "PAS", "PAM", "PAD", "SpO2", "FeCO2", "FR", "temp", "FeHAL", "TOF"};
    const cohort::PhysiologyFile file = cohort::read_physiology_file(std::string(SAMPLE_DATA) + "/physiology.json", parameters);
    EXPECT_TRUE(file.has_agent);
    EXPECT_TRUE(file.has_block);
    EXPECT_EQ(file.sensitivities.size(), 6u);
    EXPECT_FALSE(file.schedule.empty());
}
