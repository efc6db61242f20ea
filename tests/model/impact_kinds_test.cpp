// Drug and gesture impacts: their constructors, their own trends and their text forms.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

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

// The adjacent literals join into one line of text, so the only line break in the message is the
// final \n. These strings must stay above the table that uses them: it copies them during static
// initialization, which follows the order of definition within a file.
const std::string drug_trend0_message = "ERROR: class ImpactDrug: the constructor ImpactDrug(string, int, "
                                        "int, string, int, int, string, int, int) is "
                                        "applicable for trend 0 only !\n";
const std::string drug_trend1_message = "ERROR: class ImpactDrug: the constructor ImpactDrug(string, int, "
                                        "int, string, int, int, string, int, int, float) "
                                        "is applicable for trend 1 only !\n";
const std::string drug_trend45_message = "ERROR: class ImpactDrug: the constructor ImpactDrug(string, int, "
                                         "int, string, int, int, string, int, int, float, "
                                         "float, float, float) is applicable for trend 4 and 5 only !\n";
const std::string gest_trend23_message = "ERROR: class ImpactGest: constructor ImpactGest(string, int, int, "
                                         "string, int, int, string, int, int, float, "
                                         "string) can be only applied when trend equals 2 or 3 !\n";
const std::string gest_trend45_message =
    "ERROR: class ImpactGest: constructor ImpactGest(string, int, int, string, int, int, string, int, int, "
    "float, "
    "float, float, float) can be only applied when trend equals 4 or 5 !\n";

// One construction to try. The constructor call is wrapped in a callable because a refused one
// raises its error: written directly in the table, it would do so during static initialization,
// outside any test.
struct ConstructionCase {
    const char* what;
    std::function<void()> build;
    std::string message; // empty: accepted; "precondition": a precondition report
};

// The name "fc" with trend 1 breaks two rules of the nine-argument drug constructor; the report on
// the name is expected, since the base class is constructed first. For cstat both ends, 0 and 1,
// are accepted, while 1.5 and NaN are not. A linear gesture is accepted with trendE 0 and a
// plateau of [1000,1000] mn; with [5,5] it gets a precondition report, or the message on trendE
// when that is 1.
const ConstructionCase construction_cases[] = {
    {"drug trend 0 ending", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1); }, ""},
    {"drug nine arguments, trend 1", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 1, 1); },
     drug_trend0_message},
    {"drug cstat 0", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 1, 1, 0.0f); }, ""},
    {"drug cstat 1", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 1, 1, 1.0f); }, ""},
    {"drug cstat with trend 0", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1, 1.0f); },
     drug_trend1_message},
    {"drug cstat 1.5", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 1, 1, 1.5f); }, "precondition"},
    {"drug cstat NaN", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 1, 1, std::nanf("")); }, "precondition"},
    {"drug curve trend 5", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 5, 1, 0, 1, 0, 0); }, ""},
    {"drug curve trend 2", [] { ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 2, 1, 0, 1, 0, 0); },
     drug_trend45_message},
    {"drug: the Impact part first", [] { ImpactDrug("fc", 0, 0, "s", 0, 0, "s", 1, 1); },
     "ERROR: class Impact: fc is not a valid monitoring parameter!\n"},
    {"gesture linear", [] { ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, 0.1f, "mn"); }, ""},
    {"gesture unit min", [] { ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, 0.1f, "min"); },
     "Error: class ImpactGest: constructor, \"min\" is an invalid unity !\n"},
    {"gesture negative var", [] { ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, -0.1f, "mn"); },
     "precondition"},
    {"gesture linear trend 4", [] { ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 4, 0, 0.1f, "mn"); },
     gest_trend23_message},
    {"gesture linear that ends", [] { ImpactGest("FC", 0, 0, "s", 5, 5, "mn", 2, 1, 0.1f, "mn"); },
     "ERROR: class ImpactGest: constructor: trend 2 and 3 does not dimp so trendE must equal 0 !\n"},
    {"gesture linear without the infinite plateau",
     [] { ImpactGest("FC", 0, 0, "s", 5, 5, "mn", 2, 0, 0.1f, "mn"); }, "precondition"},
    {"gesture curve trend 3", [] { ImpactGest("FC", 0, 0, "s", 0, 0, "s", 3, 1, 0, 1, 0, 0); },
     gest_trend45_message},
};

TEST(ImpactKinds, ConstructionChecks)
{
    for (const ConstructionCase& c : construction_cases) {
        expect_error(c.build, c.message, c.what);
    }
}

// The base value 80 differs from both begin values, which shows where each step comes from: trend
// 2 adds 0.05 x 80 = 4, not 0.05 x 50 = 2.5, and trend 3 removes 0.05 x 100 = 5, not 0.05 x 80 =
// 4.
TEST(ImpactKinds, LinearGestureTrends)
{
    struct Case {
        int trend;
        float begin_value;
        float expected;
    };
    // varLin 0.1 per minute with a step of 30 s: 0.05 per step.
    for (const Case& c : {Case{2, 50.0f, 4.0f}, Case{3, 100.0f, -5.0f}}) {
        ImpactGest impact("FC", 0, 0, "s", 1000, 1000, "mn", c.trend, 0, 0.1f, "mn");
        impact.activate_impact(0, c.begin_value, 30, "s");
        // Three evaluations give the same step, so the change does not compound from one sample to
        // the next. The stream is not seeded here because the expected values do not depend on it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(impact.quantify_impact(80.0f, false, draws), c.expected) << c.trend;
    }
}

TEST(ImpactKinds, StationaryDrugTrendsAroundTheirReference)
{
    // Trend 1 oscillates around the begin value with the spread cstat, trend 0 around the base value.
    struct Case {
        // Held by value in an array that is not const, because evaluating changes the impact: its
        // index and its stored oscillation move with each sample.
        ImpactDrug impact;
        float bound;
    };
    // The bounds are half the spread on each side: 1000 x 0.2 / 2 = 100 for trend 1 and 10 x
    // 0.0499 / 2 = 0.2495 for trend 0. Begin value 1000 and base value 10 lie far apart so that a
    // swapped reference fails: trend 0 could then reach 24.95, and trend 1 would stay within 1.
    Case cases[] = {{ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 1, 1, 0.2f), 1000.0f * 0.2f / 2},
                    {ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1), 10.0f * 0.0499f / 2}};
    // Seeded once for both cases: the second continues the stream where the first left it, so
    // swapping the cases changes the values each one sees.
    draws.seed(3);
    for (Case& c : cases) {
        c.impact.activate_impact(0, 1000.0f, 60, "s");
        float largest = 0.0f;
        for (int i = 0; i < 500; ++i) {
            c.impact.quantify_impact(10.0f, false, draws);
            largest = std::max(largest, std::fabs(c.impact.get_prev_oscillation_val()));
        }
        EXPECT_LE(largest, c.bound);
        // The upper bound alone would also pass for an impact that hardly moves. This one requires
        // some offset among the 500 to exceed nine tenths of the bound, 90 for trend 1.
        EXPECT_GT(largest, 0.9f * c.bound);
    }
}

TEST(ImpactKinds, EvaluationNeedsActivationAndStartsAtIndexOne)
{
    ImpactDrug drug("FC", 0, 0, "s", 0, 0, "s", 0, 1);
    ImpactGest gesture("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, 0.1f, "mn");
    EXPECT_EQ(error_of([&] { drug.quantify_impact(80.0f, false, draws); }),
              "ERROR: class ImpactDrug: in function quantify_impact(...), you try to use an impact that has "
              "not been "
              "activated yet!\n");
    EXPECT_EQ(error_of([&] { gesture.quantify_impact(80.0f, false, draws); }),
              "ERROR: class ImpactGest: in function quantify_impact(...), you try to use an impact that has "
              "not been "
              "activated yet!\n");
    // A refused evaluation leaves the index at -1, the mark of an impact not yet activated.
    // Activation then sets it to 0 and the first evaluation moves it to 1.
    EXPECT_EQ(drug.get_sample_index(), -1);
    EXPECT_EQ(gesture.get_sample_index(), -1);
    drug.activate_impact(0, 80.0f, 60, "s");
    drug.quantify_impact(80.0f, false, draws);
    EXPECT_EQ(drug.get_sample_index(), 1);
}

TEST(ImpactKinds, TextForms)
{
    const ImpactGest gesture("FC", 0, 0, "s", 0, 0, "s", 4, 1, 0, 1, 0, 0);
    // Keeps the text up to and including the first line break, which is the line of the gesture's
    // own fields. The curve constructor takes no varLin, hence the 0 and the unit "na".
    EXPECT_EQ(gesture.toString().substr(0, gesture.toString().find('\n') + 1),
              "Class ImpactGest fields: varLin = 0.000000  varLin_unity = na\n");
    EXPECT_EQ(gesture.get_impact_type(), "ImpactGest");
    const ImpactDrug drug("PAS", 1, 2, "s", 3, 4, "s", 1, 1, 0.5f);
    // The qualified call takes the base class's text rather than the drug's own, which would
    // repeat the cstat line.
    EXPECT_EQ(drug.toString(), "Class ImpactDrug fields: cstat = 0.500000\n" + drug.Impact::toString());
    EXPECT_EQ(drug.get_impact_type(), "ImpactDrug");
}

} // namespace
