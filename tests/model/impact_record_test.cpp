// The impact record: construction checks, draws, setters, units, windows and text.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/draws.h"
#include "bdd/ImpactDrug.h"
#include "test_support.h"

// The stream the tests of this file draw from, seeded by each test that depends on its values.
namespace {
bdd::Draws draws;
}  // namespace

namespace
{

// Arguments of the full constructor, with a valid default for each.
struct Args {
    // The defaults form a valid trend 4 record, so a case changes only what it is about. Other
    // tests here rely on these numbers too: the text of a fresh record, the delay drawn from [2,5]
    // and the bounds tried on the setters.
    std::string param = "FC";
    int d_inf = 2, d_sup = 5;
    std::string d_unity = "mn";
    int dur_inf = 10, dur_sup = 20;
    std::string dur_unity = "mn";
    int trend = 4, trendE = 1;
    float q_inf = 0.1f, q_sup = 0.2f, o_inf = 0.0f, o_sup = 0.0f;
};

// ImpactDrug's thirteen-argument constructor is the full Impact constructor plus a trend 4/5 test.
ImpactDrug build(const Args& a)
{
    // A trend outside 0 to 5 is still reported by Impact and not by the trend 4/5 test, because
    // the base class is constructed first; this is what lets the Impact messages be tested through
    // ImpactDrug.
    return ImpactDrug(a.param, a.d_inf, a.d_sup, a.d_unity, a.dur_inf, a.dur_sup, a.dur_unity, a.trend,
                      a.trendE, a.q_inf, a.q_sup, a.o_inf, a.o_sup);
}

// Holds arguments and not a built impact, so that nothing is constructed, and no error raised,
// before the test runs.
struct ConstructionCase {
    const char* what;
    Args args;
    std::string message; // empty: accepted; "precondition": a precondition report
};

// Applies the changes in order to a fresh set of defaults. They are plain function pointers, so
// the lambdas passed in must not capture anything.
Args with(std::initializer_list<void (*)(Args&)> changes)
{
    Args a;
    for (auto change : changes)
        change(a);
    return a;
}

// The text quotes the unit but not whether it belongs to the delay or the plateau. Like the other
// strings copied into the table, it must be defined before it.
const std::string invalid_unity_min = "Error: class Impact: constructor, \"min\" is an invalid unity!\n";

const ConstructionCase construction_cases[] = {
    {"valid", Args{}, ""},
    {"parameter names are case-sensitive", with({[](Args& a) { a.param = "fc"; }}),
     "ERROR: class Impact: fc is not a valid monitoring parameter!\n"},
    {"T1/T4 is a parameter", with({[](Args& a) { a.param = "T1/T4"; }}), ""},
    {"unit min", with({[](Args& a) { a.d_unity = "min"; }}), invalid_unity_min},
    {"plateau unit min", with({[](Args& a) { a.dur_unity = "min"; }}), invalid_unity_min},
    {"both units wrong: the delay unit is named", with({[](Args& a) {
         // The two wrong units differ on purpose: the message quotes "min" and not "sec", which
         // shows that the delay unit is checked first.
         a.d_unity = "min";
         a.dur_unity = "sec";
     }}),
     invalid_unity_min},
    {"unit before parameter", with({[](Args& a) {
         a.d_unity = "min";
         a.param = "fc";
     }}),
     invalid_unity_min},
    {"parameter before delay bounds", with({[](Args& a) {
         // Two faults at once, since 6 is above the upper bound 5. With the case before, this
         // fixes the order: units, then the parameter name, then the delay bounds.
         a.param = "fc";
         a.d_inf = 6;
     }}),
     "ERROR: class Impact: fc is not a valid monitoring parameter!\n"},
    {"delay bounds", with({[](Args& a) { a.d_inf = 6; }}),
     "ERROR: class Impact: constructor, delay_inf must be less than or equal to delay_sup!\n"},
    {"equal delay bounds", with({[](Args& a) { a.d_inf = 5; }}), ""},
    {"plateau bounds", with({[](Args& a) { a.dur_inf = 21; }}),
     "ERROR: class Impact: constructor, plateauDur_inf must be less than or equal to plateauDur_sup!\n"},
    {"trend 6", with({[](Args& a) { a.trend = 6; }}),
     "ERROR: class Impact: constructor, given trend is invalid!\n"},
    {"trend -1", with({[](Args& a) { a.trend = -1; }}),
     "ERROR: class Impact: constructor, given trend is invalid!\n"},
    {"trendE 2", with({[](Args& a) { a.trendE = 2; }}),
     "ERROR: class Impact: constructor, given trendE is invalid!\n"},
    {"infinite plateau", with({[](Args& a) {
         // With trendE 0 the plateau must be exactly [1000,1000] in mn. The next two cases each
         // break one part of that, the unit or the lower bound, and get a precondition report.
         a.trendE = 0;
         a.dur_inf = a.dur_sup = 1000;
     }}),
     ""},
    {"infinite plateau in hours", with({[](Args& a) {
         a.trendE = 0;
         a.dur_inf = a.dur_sup = 1000;
         a.dur_unity = "h";
     }}),
     "precondition"},
    {"infinite plateau of [999,1000]", with({[](Args& a) {
         a.trendE = 0;
         a.dur_inf = 999;
         a.dur_sup = 1000;
     }}),
     "precondition"},
    {"quant bounds", with({[](Args& a) { a.q_inf = 0.3f; }}),
     "ERROR: class Impact: constructor, quant_inf must be less than or equal to quant_sup!\n"},
    {"objective bounds", with({[](Args& a) { a.o_inf = 1.0f; }}),
     "ERROR: class Impact: constructor, objective_inf must be less than or equal to objective_sup!\n"},
    {"negative delay bound first", with({[](Args& a) {
         // -3 is below the upper bound 5, so the test of the bounds' order would let it through; a
         // separate test refuses it, and does so before the parameter name is looked at.
         a.d_inf = -3;
         a.param = "fc";
     }}),
     "precondition"},
    {"negative plateau bound", with({[](Args& a) { a.dur_sup = -1; }}), "precondition"},
    {"negative quant bound", with({[](Args& a) { a.q_inf = -0.5f; }}), "precondition"},
    {"NaN objective bound", with({[](Args& a) { a.o_sup = std::nanf(""); }}), "precondition"},
};

TEST(ImpactConstruction, ChecksInOrderWithTheirMessages)
{
    for (const ConstructionCase& c : construction_cases) {
        expect_error([&] { build(c.args); }, c.message, c.what);
    }
}

TEST(ImpactConstruction, PreconditionNamesTheValue)
{
    // The table only asks for some precondition report in such cases; here the whole text is
    // pinned, with the name of the bound and the value refused.
    const std::string error = error_of([] { build(with({[](Args& a) { a.d_inf = -3; }})); });
    EXPECT_EQ(error, "ERROR: class Impact: constructor, delay_inf -3 must be at least 0\n");
}

TEST(ImpactConstruction, ErrorCarriesItsTextAndWritesNothing)
{
    // The capture must start before the failing construction. The error hands its text to the
    // caller, and nothing may reach the standard or the error output on the way.
    const OutputCapture output;
    EXPECT_EQ(error_of([] { build(with({[](Args& a) { a.trend = 6; }})); }),
              "ERROR: class Impact: constructor, given trend is invalid!\n");
    EXPECT_EQ(output.out() + output.err(), "");
}

TEST(ImpactText, FreshRecord)
{
    // -1 stands for a value not set yet: delay, plateauDur, quant, objective and sample_index all
    // start there. The qualified call leaves out the line that ImpactDrug puts in front.
    EXPECT_EQ(build(Args{}).Impact::toString(),
              "Class Impact fields: FC delay: [2,5], -1 mn || plateauDur: [10,20], -1 mn || trend = 4 trendE "
              "= 1 || "
              "quant: [0.100000,0.200000], -1.000000 || objective: [0.000000,0.000000], -1.000000 || "
              "sample_index = -1\n");
}

TEST(ImpactDraws, OneGeneratorValuePerDrawWithTheSpecifiedArithmetic)
{
    const unsigned seed = 12345;
    draws.seed(seed);
    std::vector<int> r(6);
    for (int& value : r)
        value = draws.next();

    // Seeding again replays the six raw values recorded above, so each result can be worked out
    // from its own value.
    draws.seed(seed);
    // The range 3 to 9 holds 7 integers, hence the remainder by 7: a raw value of 20 would give 3
    // + 6 = 9, the upper bound included.
    EXPECT_EQ(Impact::random_int(3, 9, draws), 3 + r[0] % 7);
    EXPECT_EQ(Impact::random_float(-2.5f, 4.0f, draws),
              (4.0f - -2.5f) * (static_cast<float>(r[1]) / 2147483648.0f) + -2.5f);
    // Equal bounds are valid and still use up a value each, r[2] and r[3]. A shortcut that skipped
    // the draw would shift all that follows, and the delay below would no longer match r[4].
    EXPECT_EQ(Impact::random_int(7, 7, draws), 7);
    EXPECT_EQ(Impact::random_float(0.0f, 0.0f, draws), 0.0f);
    ImpactDrug impact = build(Args{});
    // Building the impact draws nothing, so this is the fifth value. The default delay interval
    // [2,5] holds 4 integers, hence the remainder by 4.
    EXPECT_EQ(impact.one_valid_delay(draws), 2 + r[4] % 4);
    EXPECT_EQ(draws.next(), r[5]); // nothing else was drawn
}

TEST(ImpactDraws, ReversedBoundsFail)
{
    // Only reversed bounds are refused; equal ones are accepted, as the test above shows with 7
    // and 7.
    EXPECT_EQ(error_of([] { Impact::random_int(8, 7, draws); }),
              "ERROR: class Impact: in function random_int(int min, int max) min should be strictly less "
              "than max! \n");
    EXPECT_EQ(error_of([] { Impact::random_float(1.0f, 0.5f, draws); }),
              "ERROR: class Impact: in function random_float(float min, float max) min should be strictly "
              "less than "
              "max! \n");
}

TEST(ImpactSetters, AcceptBoundsOnceAndRefuseOutOfRange)
{
    struct SetterCase {
        const char* name;
        // Takes a float for all four setters so that one table serves them; the two durations are
        // cast back to int, which is exact for the small whole numbers used.
        void (*set)(Impact&, float);
        float low, high, outside;
        std::string already, out;
    };
    const SetterCase cases[] = {
        {"delay", [](Impact& i, float v) { i.set_delay(static_cast<int>(v)); }, 2, 5, 6,
         "ERROR: class Impact: in function set_delay(int), delay has been already set!\n",
         "ERROR: class Impact: in function set_delay(int), duration is out of delay interval!\n"},
        {"plateauDur", [](Impact& i, float v) { i.set_plateauDur(static_cast<int>(v)); }, 10, 20, 9,
         "ERROR: class Impact: in function set_plateauDur(int), plateauDur has been already set!\n",
         "ERROR: class Impact: in function set_plateauDur(int), duration is out of plateauDur interval!\n"},
        {"quant", [](Impact& i, float v) { i.set_quant(v); }, 0.1f, 0.2f, 0.25f,
         "ERROR: class Impact: in function set_quant(float), quant has been already set!\n",
         "ERROR: class Impact: in function set_quant(float), val is out of quant interval!\n"},
        {"objective", [](Impact& i, float v) { i.set_objective(v); }, 0.0f, 0.0f, 0.5f,
         "ERROR: class Impact: in function set_objective(float), objective has been already set!\n",
         "ERROR: class Impact: in function set_objective(float), value is out of objective interval!\n"},
    };
    for (const SetterCase& c : cases) {
        for (float bound : {c.low, c.high}) {
            // A new impact for each bound, because a setter accepts only one value in an impact's
            // life.
            ImpactDrug impact = build(Args{});
            // The order matters: the value outside is refused first and must leave the field
            // unset, or the valid bound on the next line would be reported as already set. The
            // third call repeats that valid bound, so only the earlier success can make it fail.
            EXPECT_EQ(error_of([&] { c.set(impact, c.outside); }), c.out) << c.name;
            EXPECT_EQ(error_of([&] { c.set(impact, bound); }), "<no error>") << c.name;
            EXPECT_EQ(error_of([&] { c.set(impact, bound); }), c.already) << c.name;
        }
    }
    ImpactDrug impact = build(Args{});
    impact.set_delay(3);
    impact.set_quant(0.2f);
    EXPECT_EQ(impact.get_delay(), 3);
    EXPECT_EQ(impact.get_quant(), 0.2f);
}

TEST(ImpactUnits, ConvertTo)
{
    struct Case {
        int nb;
        const char* from;
        const char* to;
        int expected;
    };
    // Conversion to a larger unit drops the fraction toward zero: 7199 s is 1 h, and -90 s is -1
    // mn, not -2. Equal units return the number as it is, even when the unit is unknown, as with
    // "xx".
    const Case cases[] = {{59, "s", "mn", 0},  {90, "s", "mn", 1},   {2, "h", "s", 7200},
                          {3, "mn", "s", 180}, {7199, "s", "h", 1},  {150, "mn", "h", 2},
                          {2, "h", "mn", 120}, {-90, "s", "mn", -1}, {5, "xx", "xx", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(Impact::convert_to(c.nb, c.from, c.to), c.expected)
            << c.nb << " " << c.from << " -> " << c.to;
    EXPECT_TRUE(is_precondition_report(error_of([] { Impact::convert_to(1, "na", "s"); })));
    // 1000000 h is 3600000000 s, above the largest 32-bit int, 2147483647.
    EXPECT_TRUE(is_precondition_report(error_of([] { Impact::convert_to(1000000, "h", "s"); }))); // overflow
}

// An impact with the given delay and plateau, activated with a step of 60 s.
ImpactDrug activated(int delay, const char* delay_unity, int plateau, const char* plateau_unity)
{
    // The intervals [0,1000] are wide enough for the durations the tests pass. Quant and objective
    // stay unset, which is enough for the phase tests but not for evaluating the curve.
    ImpactDrug impact("FC", 0, 1000, delay_unity, 0, 1000, plateau_unity, 4, 1, 0.0f, 1.0f, 0.0f, 0.0f);
    impact.set_delay(delay);
    impact.set_plateauDur(plateau);
    impact.activate_impact(0, 80.0f, 60, "s");
    return impact;
}

TEST(ImpactWindows, PhasesByIndex)
{
    // delay 2 mn, plateau 5 mn, step 60 s: delay up to index 2, plateau 3..7, decay 8..9.
    const ImpactDrug impact = activated(2, "mn", 5, "mn");
    const char* expected = "DDPPPPPYYXX"; // indices 1 to 11: Delay, Plateau, decaY, deactivated (X)
    // Each index is put to all four phase tests, so exactly one of them may hold. The decay lasts
    // as long as the delay: 2 samples after index 7, which leaves 10 as the first deactivated
    // index.
    for (int index = 1; index <= 11; ++index) {
        const char phase = expected[index - 1];
        EXPECT_EQ(impact.with_in_delay(index), phase == 'D') << index;
        EXPECT_EQ(impact.with_in_plateau(index), phase == 'P') << index;
        EXPECT_EQ(impact.with_in_decay(index), phase == 'Y') << index;
        EXPECT_EQ(impact.is_deactivated(index), phase == 'X') << index;
    }
    // Right after activation the own index is 0: in the delay phase, even with no delay.
    const ImpactDrug no_delay = activated(0, "mn", 10, "mn");
    // -1 asks about the impact's own index. It is the only way to ask about index 0, since passing
    // 0 itself is refused.
    EXPECT_TRUE(no_delay.with_in_delay(-1));
    EXPECT_FALSE(no_delay.with_in_plateau(-1));
    for (int index = 1; index <= 10; ++index)
        EXPECT_TRUE(no_delay.with_in_plateau(index)) << index;
    // With no delay there is no decay either: the plateau covers indices 1 to 10 and the impact is
    // over at 11.
    EXPECT_FALSE(no_delay.with_in_decay(11));
    EXPECT_TRUE(no_delay.is_deactivated(11));
}

TEST(ImpactWindows, DurationsSetOnAnActiveImpactAndUnitsThatDoNotConvert)
{
    // Values set after the activation move the windows all the same.
    ImpactDrug late("FC", 0, 1000, "mn", 0, 1000, "mn", 4, 1, 0.0f, 1.0f, 0.0f, 0.0f);
    // Activated while both durations are still unset, so the windows cannot be fixed at this
    // point; they must follow the values set afterwards, giving the same limits 2, 7 and 9 as a
    // normal activation.
    late.activate_impact(0, 80.0f, 60, "s");
    late.set_delay(2);
    late.set_plateauDur(5);
    EXPECT_TRUE(late.with_in_delay(2));
    EXPECT_TRUE(late.with_in_plateau(7));
    EXPECT_TRUE(late.with_in_decay(9));
    EXPECT_TRUE(late.is_deactivated(10));

    // A step unit that cannot be converted, or a duration that does not fit once converted, is
    // reported by the phase tests, not by the activation.
    ImpactDrug odd_step = build(Args{});
    odd_step.set_delay(2);
    odd_step.set_plateauDur(10);
    // The activation accepts the unit "min" without a report; the failure appears once a phase
    // test has to convert a duration to it.
    odd_step.activate_impact(0, 80.0f, 60, "min");
    EXPECT_TRUE(is_precondition_report(error_of([&] { odd_step.with_in_delay(-1); })));
    EXPECT_TRUE(is_precondition_report(error_of([&] { odd_step.is_deactivated(3); })));
    ImpactDrug huge("FC", 0, 1000000, "h", 0, 10, "h", 4, 1, 0.0f, 1.0f, 0.0f, 0.0f);
    huge.set_delay(1000000);
    huge.set_plateauDur(1);
    huge.activate_impact(0, 80.0f, 60, "s");
    // The plateau of 1 h would convert, but its start depends on the delay, and 1000000 h does not
    // fit an int in seconds.
    EXPECT_TRUE(is_precondition_report(error_of([&] { huge.with_in_plateau(1); })));
}

TEST(ImpactWindows, InvalidIndex)
{
    // Valid indices are -1 and those from 1 up. The four functions are tried with 0 or -2, the
    // values next to that range, and each names itself in its message.
    const ImpactDrug impact = activated(2, "mn", 5, "mn");
    EXPECT_EQ(error_of([&] { impact.with_in_delay(0); }),
              "ERROR: class Impact: in function with_in_delay(index) index must be positive or equals -1!\n");
    EXPECT_EQ(error_of([&] { impact.with_in_plateau(-2); }),
              "ERROR: class Impact: in function with_in_plateau(index) index must be strictly positive or "
              "equals -1!\n");
    EXPECT_EQ(error_of([&] { impact.with_in_decay(0); }),
              "ERROR: class Impact: in function with_in_decay(index) index must be positive or equals -1!\n");
    EXPECT_EQ(
        error_of([&] { impact.is_deactivated(0); }),
        "ERROR: class Impact: in function is_deactivated(index) index must be positive or equals -1!\n");
}

TEST(ImpactActivation, OnceOnlyAndCopiedWithTheWholeState)
{
    ImpactDrug impact = build(Args{});
    impact.activate_impact(120, 80.5f, 60, "s");
    EXPECT_EQ(impact.get_sample_index(), 0);
    EXPECT_EQ(impact.get_begin_time(), 120);
    EXPECT_EQ(impact.get_begin_value(), 80.5f);
    EXPECT_EQ(impact.get_delta_t_unity(), "s");
    // The second activation asks for begin value 1, yet the copy made below still holds 80.5: a
    // refused activation leaves the state as it was.
    EXPECT_EQ(error_of([&] { impact.activate_impact(0, 1.0f, 60, "s"); }),
              "ERROR: class Impact: in function activate_impact(...), you try to activate an Impact already "
              "activated!\n");
    // The copy is already active, at the same index and with the same begin value and step, and
    // needs no activation of its own.
    const ImpactDrug copy(impact);
    EXPECT_EQ(copy.get_sample_index(), 0);
    EXPECT_EQ(copy.get_begin_value(), 80.5f);
    EXPECT_EQ(copy.get_delta_t(), 60);
}

} // namespace
