#include "bdd/draws.h"
#include "simulator/series.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "bdd/Descriptor.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactGest.h"
#include "bdd/errors.h"
#include "test_support.h"

// The stream the tests of this file draw from, seeded by each test that depends on its values.
namespace {
bdd::Draws draws;
}  // namespace

namespace {

const std::vector<std::string> monitoring = {"FC", "PAS", "PAM", "PAD"};

Event* marker(const std::string& id) { return new Descriptor(id, id, "", false); }

// A gesture with one impact on FC whose values are set as given.
Event* gesture(const std::string& id, Impact* impact, int delay, int plateau, float quant)
{
    impact->set_delay(delay);
    impact->set_plateauDur(plateau);
    impact->set_quant(quant);
    impact->set_objective(0.0f);
    return new Gesture(id, "gesture " + id, {impact}, {}, false);
}

// Rise of 25 % at once (no delay), held 5 minutes, then gone.
Event* jump_gesture(const std::string& id)
{
    return gesture(id, new ImpactGest("FC", 0, 0, "s", 5, 5, "mn", 4, 1, 0.25f, 0.25f, 0.0f, 0.0f), 0, 5, 0.25f);
}

// time_series_generator on `events` at `times` into `out` (a file name or a sink), under the hernia
// repair's protocol, without derivations or hooks.
template <class Output>
void generate(const std::vector<std::string>& parameters, const std::vector<float>& base, const std::vector<float>& begin,
              std::vector<Event*>& events, std::vector<int> times, Output&& out, int period)
{
    const RunSetting run{"", period, &bdd::hernia_protocol(), nullptr};
    const ProfileDerivations none;
    time_series_generator({parameters, base, begin, none, draws, run}, events, times, out);
}

std::string text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

class Series : public testing::Test {
protected:
    void TearDown() override { std::remove(file.c_str()); }

    std::vector<std::string> run(bdd::EventSequence& sequence, const std::vector<int>& times, int period,
                                 const std::vector<std::string>& parameters = monitoring,
                                 const std::vector<float>& begin = {72, 120, 90, 70})
    {
        const std::vector<float> base(parameters.size(), 60.0f);
        generate(parameters, base, begin, sequence.events(), times, file, period);
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const TempFolder folder;
    const std::string file = folder.path("series.csv");
};

TEST_F(Series, SamplesFromTheFirstTimeUpToTheLastAtTheSamplingPeriod)
{
    const struct {
        int period;
        std::size_t rows;
        std::string last_row;
        bool last_event_activated;
    } cases[] = {
        {60, 105, "6240,72,120,90,70", false},
        {30, 210, "6270,90,120,90,70", true},
    };
    for (const auto& c : cases) {
        bdd::EventSequence sequence({marker("start"), jump_gesture("late")});
        const std::vector<std::string> lines = run(sequence, {0, 6270}, c.period);
        ASSERT_EQ(lines.size(), 2 + c.rows) << "period " << c.period;
        EXPECT_EQ(lines.back(), c.last_row);
        EXPECT_EQ(sequence[1]->impacts[0]->get_sample_index() != -1, c.last_event_activated);
    }
}

TEST_F(Series, RepeatsTheBeginValuesWhileNothingActs)
{
    bdd::EventSequence sequence({marker("a"), marker("b")});
    EXPECT_EQ(run(sequence, {0, 120}, 60), (std::vector<std::string>{"Time,FC,PAS,PAM,PAD", "-1,72,120,90,70",
                                                                      "0,72,120,90,70", "60,72,120,90,70",
                                                                      "120,72,120,90,70"}));
}

TEST_F(Series, WritesFloatsInTheDefaultStreamForm)
{
    bdd::EventSequence sequence({marker("a")});
    const std::vector<std::string> lines =
        run(sequence, {0}, 60, {"FC", "PAS", "PAM", "PAD", "temp"}, {72.5f, 72.123456f, 1.5e6f, 0.00001f, 37});
    EXPECT_EQ(lines, (std::vector<std::string>{"Time,FC,PAS,PAM,PAD,temp", "-1,72.5,72.1235,1.5e+06,1e-05,37",
                                               "0,72.5,72.1235,1.5e+06,1e-05,37"}))
        << "one event at 0 gives one row";

    // Values near the switch between the two forms and near rounding limits: as a stream writes them.
    const std::vector<float> tricky = {999999.5f, 999994.9f, 100000.0f, 1e6f,      0.0001f, 0.00009999f,
                                       9.9999951f, 123.4565f, 0.0f,     -0.0f,     -3.25f,  16777217.0f,
                                       1e-30f,     3.4e38f,   72.000001f, 0.1f};
    std::vector<std::string> names;
    std::string row = "-1";
    for (float value : tricky) {
        names.push_back("FC");
        row += ',';
        row += text(value);
    }
    bdd::EventSequence another({marker("a")});
    EXPECT_EQ(run(another, {0}, 60, names, tricky)[1], row);
}

TEST_F(Series, ActivatesAnEventAtTheFirstSampleAfterItWithItsOwnTime)
{
    bdd::EventSequence sequence({marker("a"), jump_gesture("g"), marker("b")});
    const std::vector<std::string> lines = run(sequence, {0, 30, 60}, 60, {"FC"}, {80});
    EXPECT_EQ(lines, (std::vector<std::string>{"Time,FC", "-1,80", "0,80", "60,100"}));
    const Impact& impact = *sequence[1]->impacts[0];
    EXPECT_EQ(impact.get_begin_time(), 30);
    EXPECT_EQ(impact.get_begin_value(), 80.0f);
    EXPECT_EQ(impact.get_delta_t(), 60);
    EXPECT_EQ(impact.get_delta_t_unity(), "s");
}

TEST_F(Series, VanishEntryTakesBackAnEndedPlateauOverThreeRows)
{
    // An open-ended rise of 25 % over 3 minutes, ended at 180 s by another open-ended gesture
    // (a linear one with no slope): its ramp is taken back in three steps of 20/3.
    Event* rise = gesture("rise", new ImpactGest("FC", 3, 3, "mn", 1000, 1000, "mn", 4, 0, 0.25f, 0.25f, 0.0f, 0.0f),
                          3, 1000, 0.25f);
    Event* flat = gesture("flat", new ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, 0.0f, "mn"), 0, 1000, 0.0f);
    bdd::EventSequence sequence({rise, flat, marker("end")});
    const std::vector<std::string> lines = run(sequence, {0, 180, 360}, 60, {"FC"}, {80});

    const float step = 20.0f / 3;
    std::vector<std::string> expected = {"Time,FC", "-1,80"};
    float value = 80;
    for (int t = 0; t <= 360; t += 60) {
        if (t < 180)
            value = value + step;  // the ramp
        else if (t < 360)
            value = (value + 0.0f) + -step;  // the flat gesture adds 0, the vanish entry takes back
        expected.push_back(std::to_string(t) + "," + text(value));
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines[7], "300,80") << "back to the start once the entry is spent";
}

TEST_F(Series, RefusesInconsistentInputs)
{
    bdd::EventSequence one({marker("a")});
    const struct {
        std::vector<int> times;
        std::vector<float> begin;
        int period;
    } cases[] = {
        {{0, 60}, {72, 120, 90, 70}, 60},  // more times than events
        {{0}, {72, 120, 90}, 60},          // a begin value missing
        {{0}, {72, 120, 90, 70}, 0},       // would never advance
    };
    for (const auto& c : cases) {
        const std::string error = error_of([&] {
            generate(monitoring, {60, 60, 60, 60}, c.begin, one.events(), c.times, file, c.period);
        });
        EXPECT_EQ(error.rfind("ERROR: function time_series_generator, ", 0), 0u) << error;
    }
    std::vector<Event*> no_events;
    EXPECT_THROW(generate(monitoring, {60, 60, 60, 60}, {72, 120, 90, 70}, no_events, {}, file, 60),
                 bdd::Error);
}

TEST_F(Series, ReportsAFileThatCannotBeOpenedOrWritten)
{
    bdd::EventSequence sequence({marker("a"), marker("b")});
    const struct {
        std::string file, message;
    } cases[] = {
        {"/nonexistent_dir/series.csv",
         "ERROR: cannot write the series file /nonexistent_dir/series.csv: No such file or directory\n"},
        {"/dev/full", "ERROR: cannot write the series file /dev/full: No space left on device\n"},
    };
    for (const auto& c : cases) {
        const OutputCapture output;
        try {
            generate(monitoring, {60, 60, 60, 60}, {72, 120, 90, 70}, sequence.events(), {0, 600}, c.file,
                                  60);
            ADD_FAILURE() << c.file << " was written";
        } catch (const SeriesFileError& e) {
            EXPECT_EQ(e.text(), c.message);
        }
        EXPECT_EQ(output.err(), "") << "reported by the caller, not here";
    }
}

// Keeps the rows handed to it in the text form of the series file.
struct RowRecorder : SeriesRowSink {
    void header(const std::vector<std::string>& parameters) override { append_series_header(text, parameters); }
    void begin_values(const std::vector<float>& values) override { append_series_row(text, -1, values); }
    void sample(long long time, const std::vector<float>& values) override { append_series_row(text, time, values); }
    void end() override { ++ends; }
    void interrupted(long long time, const std::vector<float>& values_before) override
    {
        append_series_row(text, time, values_before);
        text += "(interrupted)";
    }
    std::string text;
    int ends = 0;
};

TEST_F(Series, ASinkReceivesTheRowsOfTheFile)
{
    // The plateau draws its noise from the C library generator: the same seed for both runs.
    bdd::EventSequence sequence({marker("start"), jump_gesture("jump"), marker("end")});
    draws.seed(5);
    run(sequence, {0, 120, 900}, 60);
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    bdd::EventSequence again({marker("start"), jump_gesture("jump"), marker("end")});
    RowRecorder rows;
    draws.seed(5);
    generate(monitoring, std::vector<float>(4, 60.0f), {72, 120, 90, 70}, again.events(), {0, 120, 900},
                          rows, 60);
    EXPECT_EQ(rows.text, written);
    EXPECT_EQ(rows.ends, 1);
}

// Adds the jump gesture at `at` from its first sample.
struct AddJump : SampleHook {
    explicit AddJump(int at) : at(at) {}
    void sample(long long, const std::vector<float>&, AddedEvents& events) override
    {
        if (!added) events.add(at, std::unique_ptr<Event>(jump_gesture("added")));
        added = true;
    }
    int at;
    bool added = false;
};

// An event that a hook adds acts as the same event placed there from the start: inside the time
// line, and after its end (the series goes on to it). One placed before the sample is refused.
TEST_F(Series, AnEventAddedByAHookActsAsOnePlacedThereFromTheStart)
{
    const RunSetting run{"", 60, &bdd::hernia_protocol(), nullptr};
    const std::vector<float> base(4, 60.0f), begin = {72, 120, 90, 70};
    const ProfileDerivations none;
    const struct {
        int at;
        std::vector<int> placed_times;  // start, end and the jump, in time order
        bool jump_last;
    } cases[] = {{120, {0, 120, 600}, false}, {600, {0, 600, 600}, true}, {900, {0, 600, 900}, true}};
    for (const auto& c : cases) {
        bdd::EventSequence placed = c.jump_last ? bdd::EventSequence({marker("start"), marker("end"), jump_gesture("j")})
                                                : bdd::EventSequence({marker("start"), jump_gesture("j"), marker("end")});
        std::vector<int> placed_times = c.placed_times;
        RowRecorder expected;
        draws.seed(9);
        time_series_generator({monitoring, base, begin, none, draws, run}, placed.events(), placed_times, expected);

        bdd::EventSequence added({marker("start"), marker("end")});
        std::vector<int> times = {0, 600};
        AddJump hook(c.at);
        RowRecorder rows;
        draws.seed(9);
        time_series_generator({monitoring, base, begin, none, draws, run, {}, {&hook}}, added.events(), times,
                              rows);
        EXPECT_EQ(rows.text, expected.text) << c.at;
        EXPECT_NE(rows.text.find("\n120,"), std::string::npos);
        EXPECT_EQ(times, c.placed_times) << c.at;
        EXPECT_EQ(added.size(), 3u);
    }

    bdd::EventSequence events({marker("start"), marker("end")});
    std::vector<int> times = {0, 600};
    AddJump early(-1);
    RowRecorder rows;
    const std::string error = error_of([&] {
        time_series_generator({monitoring, base, begin, none, draws, run, {}, {&early}}, events.events(), times,
                              rows);
    });
    EXPECT_EQ(error, "ERROR: function time_series_generator, an event added at sample 0 for the earlier time -1\n");
}

// The rows as values, and the values a hook is shown.
struct ValueRecorder : SeriesRowSink, SampleHook {
    void header(const std::vector<std::string>&) override {}
    void begin_values(const std::vector<float>& values) override { rows.push_back(values); }
    void sample(long long, const std::vector<float>& values) override { rows.push_back(values); }
    void end() override {}
    void interrupted(long long, const std::vector<float>&) override {}
    void sample(long long, const std::vector<float>& values, AddedEvents&) override { shown.push_back(values); }
    std::vector<std::vector<float>> rows, shown;
};

// Adds 5 to FC and 10 to PAS of every sample.
struct Raise : SampleAdjustment {
    void adjust(long long, std::vector<float>& values) override
    {
        values[0] += 5;
        values[1] += 10;
    }
};

// An adjustment changes the row and what the hooks see (through the derivations), never the
// simulation: the next sample is computed from the simulated values, so a 25 % jump of FC is
// the same jump, 5 higher. The begin row is left alone.
TEST_F(Series, AnAdjustmentChangesTheRowsAndTheHooksNotTheSimulation)
{
    const RunSetting run{"", 60, &bdd::hernia_protocol(), nullptr};
    const std::vector<float> base(4, 60.0f), begin = {72, 120, 90, 70};
    ProfileDerivations map;
    map.rules.push_back({"PAM", "PAS", "PAD", 2, 1, 3, 0.5f, 0.5f, 0.0f});
    map.form_factors = {0.5f};
    const auto simulate = [&](std::vector<SampleAdjustment*> adjustments, ValueRecorder& out) {
        bdd::EventSequence events({marker("start"), jump_gesture("jump"), marker("end")});
        std::vector<int> times = {0, 120, 600};
        draws.seed(11);
        time_series_generator({monitoring, base, begin, map, draws, run, {}, {&out}, std::move(adjustments)},
                              events.events(), times, out);
    };
    ValueRecorder plain, raised;
    Raise raise;
    simulate({}, plain);
    simulate({&raise}, raised);
    ASSERT_EQ(raised.rows.size(), plain.rows.size());
    EXPECT_EQ(raised.rows[0], plain.rows[0]);
    for (std::size_t k = 1; k < plain.rows.size(); ++k) {
        std::vector<float> expected = plain.rows[k];
        expected[0] += 5;
        expected[1] += 10;
        EXPECT_EQ(raised.rows[k], expected) << k;
        map.apply(expected);
        EXPECT_EQ(raised.shown[k - 1], expected) << k;
        EXPECT_FLOAT_EQ(expected[2], expected[3] + 0.5f * (expected[1] - expected[3])) << k;
    }
}

TEST_F(Series, AModelErrorLeavesTheRowAsFarAsItWasComputed)
{
    // A fall of 200 % of PAS at 60 s: FC of that sample is computed, PAS is negative.
    const auto sequence = [] {
        Event* fall = gesture("fall", new ImpactGest("PAS", 0, 0, "s", 5, 5, "mn", 5, 1, 2.0f, 2.0f, 0.0f, 0.0f), 0,
                              5, 2.0f);
        return bdd::EventSequence({marker("start"), fall});
    };
    {
        bdd::EventSequence events = sequence();
        StreamCapture err(std::cerr);
        EXPECT_THROW(generate(monitoring, {60, 60, 60, 60}, {72, 120, 90, 70}, events.events(), {0, 60},
                                           file, 60),
                     bdd::Error);
    }
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "Time,FC,PAS,PAM,PAD\n-1,72,120,90,70\n0,72,120,90,70\n60,72");

    bdd::EventSequence events = sequence();
    RowRecorder rows;
    StreamCapture err(std::cerr);
    EXPECT_THROW(generate(monitoring, {60, 60, 60, 60}, {72, 120, 90, 70}, events.events(), {0, 60},
                                       rows, 60),
                 bdd::Error);
    EXPECT_EQ(rows.text, written + "\n(interrupted)");
    EXPECT_EQ(rows.ends, 0);
}

}  // namespace
