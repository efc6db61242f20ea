// The increase and decrease curves and the plateau oscillation, on the worked examples: trend 4 or
// 5, begin value 80, a step of 60 s, evaluated once per step from sample_index 1.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/draws.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"
#include "test_support.h"

// The stream the tests of this file draw from, seeded by each test that depends on its values.
namespace {
bdd::Draws draws;
}  // namespace

namespace
{

struct Curve {
    int trend = 4;
    int delay = 3;
    const char* delay_unity = "mn";
    int plateau = 5;
    const char* plateau_unity = "mn";
    float quant = 0.25f;
    float objective = 0.0f;
};

// A plateau below 0 is left not drawn.
ImpactDrug activated(const Curve& c, float begin_value = 80.0f, int period = 60)
{
    ImpactDrug impact("FC", 0, 1000, c.delay_unity, 0, 1000, c.plateau_unity, c.trend, 1, 0.0f, 1.0f, 0.0f,
                      200.0f);
    impact.set_delay(c.delay);
    if (c.plateau >= 0) impact.set_plateauDur(c.plateau);
    impact.set_quant(c.quant);
    impact.set_objective(c.objective);
    impact.activate_impact(0, begin_value, period, "s");
    return impact;
}

std::vector<float> evaluate(ImpactDrug& impact, std::size_t samples)
{
    std::vector<float> steps;
    for (std::size_t i = 0; i < samples; ++i)
        steps.push_back(impact.quantify_impact(80.0f, false, draws));
    return steps;
}

std::vector<float> repeat(std::initializer_list<std::pair<int, float>> runs)
{
    std::vector<float> steps;
    for (const auto& [count, value] : runs)
        steps.insert(steps.end(), static_cast<std::size_t>(count), value);
    return steps;
}

const float third = 20.0f / 3.0f;

struct CurveCase {
    const char* what;
    Curve curve;
    std::vector<float> expected;
};

const CurveCase curve_cases[] = {
    {"delay 3 mn, plateau 5 mn", Curve{}, repeat({{3, third}, {5, 0.0f}, {3, -third}, {1, 0.0f}})},
    {"no delay", Curve{.delay = 0}, repeat({{1, 20.0f}, {4, 0.0f}, {1, -20.0f}})},
    {"delay 90 s, plateau 300 s",
     Curve{.delay = 90, .delay_unity = "s", .plateau = 300, .plateau_unity = "s"},
     repeat({{1, 20.0f}, {5, 0.0f}, {2, -10.0f}, {1, 0.0f}})},
    {"objective 100 instead of quant", Curve{.quant = 0.0f, .objective = 100.0f},
     repeat({{3, third}, {5, 0.0f}, {3, -third}, {1, 0.0f}})},
    {"trend 5 mirrored", Curve{.trend = 5}, repeat({{3, -third}, {5, 0.0f}, {3, third}, {1, 0.0f}})},
    {"trend 5 down to objective 70", Curve{.trend = 5, .delay = 0, .quant = 0.0f, .objective = 70.0f},
     repeat({{1, -10.0f}, {4, 0.0f}, {1, 10.0f}})},
};

// The values of a parameter at 1000 updated from the one impact alone, as the simulator updates it.
std::vector<float> updated(Impact& impact, std::size_t samples)
{
    const std::vector<Impact*> list{&impact};
    std::vector<float> values;
    for (std::size_t i = 0; i < samples; ++i)
        values.push_back(Impact::update_parameter(1000.0f, 80.0f, list, draws));
    return values;
}

TEST(ImpactCurves, WorkedExamples)
{
    for (const CurveCase& c : curve_cases) {
        ImpactDrug impact = activated(c.curve);
        EXPECT_EQ(evaluate(impact, c.expected.size()), c.expected) << c.what;
    }
}

// The update and the evaluation one sample at a time (given the flag that the update gives to a
// lone impact: on its plateau at the index reached) agree on every value and every draw, whatever
// the units, and a sampling period that does not divide the durations.
TEST(ImpactCurves, TheUpdateAgreesWithTheEvaluationDrawForDraw)
{
    struct Case {
        Curve curve;
        int period;
    };
    const Case cases[] = {
        {Curve{}, 60},
        {Curve{.delay = 2, .plateau = 3}, 45},
        {Curve{.trend = 5, .delay = 50, .delay_unity = "s", .plateau = 7}, 7},
        {Curve{.delay = 0, .quant = 0.0f, .objective = 120.0f}, 90},
        {Curve{.trend = 5, .delay = 1, .delay_unity = "h", .plateau = 2, .plateau_unity = "h"}, 600},
        {Curve{.delay = 40, .delay_unity = "s", .plateau = 0}, 60},
        {Curve{.delay = 3, .plateau = -1}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.curve.delay) + " " + c.curve.delay_unity + ", period " +
                     std::to_string(c.period));
        draws.seed(9);
        ImpactDrug evaluated = activated(c.curve, 80.0f, c.period);
        std::vector<float> expected;
        while (!evaluated.is_deactivated(-1)) {
            const bool flag = evaluated.get_sample_index() > 0 && evaluated.with_in_plateau(-1);
            expected.push_back(1000.0f + evaluated.quantify_impact(80.0f, flag, draws));
        }
        draws.seed(9);
        ImpactDrug through_update = activated(c.curve, 80.0f, c.period);
        EXPECT_EQ(updated(through_update, expected.size()), expected);
        EXPECT_TRUE(through_update.is_deactivated(-1));
    }
}

// Drawn values set once the impact is active count from the next sample, in the update too.
TEST(ImpactCurves, ValuesSetOnAnActiveImpactCount)
{
    draws.seed(4);
    ImpactDrug set_before = activated(Curve{});
    const std::vector<float> expected = updated(set_before, 12);
    for (const bool delay_before : {true, false}) {
        draws.seed(4);
        ImpactDrug impact("FC", 0, 1000, "mn", 0, 1000, "mn", 4, 1, 0.0f, 1.0f, 0.0f, 200.0f);
        impact.set_objective(0.0f);
        if (delay_before) impact.set_delay(3);
        impact.activate_impact(0, 80.0f, 60, "s");
        if (!delay_before) impact.set_delay(3);
        impact.set_plateauDur(5);
        impact.set_quant(0.25f);
        EXPECT_EQ(updated(impact, 12), expected) << delay_before;
    }
}

TEST(ImpactCurves, TheRampsCancel)
{
    // delay 7 mn and plateau 4 mn with a step of 60 s: equal steps up and down, back to the start.
    ImpactDrug impact = activated(Curve{.delay = 7, .plateau = 4, .quant = 0.3f});
    float value = 80.0f;
    for (float step : evaluate(impact, 19))
        value += step;
    EXPECT_NEAR(value, 80.0f, 1e-4f);
    EXPECT_TRUE(impact.is_deactivated(-1));
}

TEST(ImpactCurves, PreconditionsStopTheCurve)
{
    struct Case {
        const char* what;
        Curve curve;
    };
    const Case cases[] = {
        {"objective below the begin value for trend 4", Curve{.quant = 0.0f, .objective = 70.0f}},
        {"neither quant nor objective", Curve{.quant = 0.0f, .objective = 0.0f}},
        {"both quant and objective", Curve{.quant = 0.1f, .objective = 100.0f}},
    };
    for (const Case& c : cases) {
        ImpactDrug impact = activated(c.curve);
        EXPECT_TRUE(is_precondition_report(error_of([&] { impact.quantify_impact(80.0f, false, draws); })))
            << c.what;
    }
}

// A duration that does not fit an int once converted into the step's unit is reported by the first
// phase test that needs it: a plateau of a million hours only once the delay is over.
TEST(ImpactCurves, ADurationThatCannotBeConvertedStopsTheCurveWhereItIsFirstNeeded)
{
    ImpactDrug impact("FC", 0, 10, "mn", 0, 1000000, "h", 4, 1, 0.0f, 1.0f, 0.0f, 0.0f);
    impact.set_delay(2);
    impact.set_plateauDur(1000000);
    impact.set_quant(0.25f);
    impact.set_objective(0.0f);
    impact.activate_impact(0, 80.0f, 60, "s");
    EXPECT_EQ(evaluate(impact, 2), repeat({{2, 10.0f}}));
    const std::string report = error_of([&] { impact.quantify_impact(80.0f, false, draws); });
    EXPECT_EQ(report,
              "ERROR: class Impact: convert_to, 1000000 h does not fit in an int once converted to s\n");
    EXPECT_EQ(impact.get_sample_index(), 3);
}

TEST(ImpactCurves, InfinitePlateauNeverReachesItsDecay)
{
    ImpactGest impact("FC", 0, 10, "mn", 1000, 1000, "mn", 4, 0, 0.0f, 1.0f, 0.0f, 0.0f);
    impact.set_delay(1);
    impact.set_plateauDur(1000);
    impact.set_quant(0.25f);
    impact.set_objective(0.0f);
    impact.activate_impact(0, 80.0f, 60, "s"); // the plateau ends at index 1001, the decay would be 1002
    for (int i = 0; i < 1001; ++i)
        impact.quantify_impact(80.0f, false, draws);
    EXPECT_TRUE(is_precondition_report(error_of([&] { impact.quantify_impact(80.0f, false, draws); })));
}

TEST(ImpactOscillation, PlateauStepsTelescopeAndTheDecayRemovesThem)
{
    draws.seed(7);
    ImpactDrug impact = activated(Curve{.delay = 2, .plateau = 30});
    const float level = 100.0f; // 80 x (1 + 0.25)
    const float bound = level * 0.0499f / 2;
    float value = 80.0f;
    float plateau_sum = 0.0f;
    for (int i = 0; i < 2; ++i)
        value += impact.quantify_impact(80.0f, false, draws);
    impact.quantify_impact(80.0f, false, draws); // first plateau index, taken without the flag: 0
    for (int i = 0; i < 29; ++i) {
        const float step = impact.quantify_impact(80.0f, true, draws);
        plateau_sum += step;
        value += step;
        EXPECT_LE(std::fabs(impact.get_prev_oscillation_val()), bound);
        EXPECT_NEAR(plateau_sum, impact.get_prev_oscillation_val(), 1e-4f);
    }
    EXPECT_NE(plateau_sum, 0.0f);
    for (int i = 0; i < 3; ++i)
        value += impact.quantify_impact(80.0f, false, draws); // decay and after
    EXPECT_NEAR(value, 80.0f, 1e-4f);
}

TEST(ImpactOscillation, StationaryOffsetsStayWithinTheSpread)
{
    draws.seed(11);
    ImpactDrug impact("FC", 0, 0, "mn", 0, 0, "mn", 0, 1); // trend 0: spread 0.0499 of the base value
    impact.activate_impact(0, 50.0f, 60, "s");
    float offset = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        offset += impact.quantify_impact(100.0f, false, draws);
        EXPECT_NEAR(offset, impact.get_prev_oscillation_val(), 1e-4f);
        largest = std::max(largest, std::fabs(impact.get_prev_oscillation_val()));
    }
    EXPECT_LE(largest, 2.495f);
    EXPECT_GT(largest, 2.3f); // spread over the whole range around the base value, not the begin value
}

} // namespace
