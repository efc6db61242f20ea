// The values of a grammar in messages, and the "pb" of an alternative.

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "grammar_values.h"

using nlohmann::json;

namespace {

// Checks the helpers that turn JSON values into words for messages and that read the probability
// of a grammar alternative from its "pb" string. The kind names checked first return inside the
// fault texts and shape sentences further down, so rewording one kind changes several
// expectations. Inputs sit in tables, and a failing row prints its own input. The last test fixes
// the order in which probabilities are summed.
TEST(GrammarValues, KindsAndListedMembers)
{
    struct Case {
        json value;
        const char* kind;
    };
    const Case cases[] = {
        {json::object(), "an object"}, {json::array(), "an array"}, {"x", "a string"}, {1, "a number"},
        {-1.5, "a number"},            {true, "a boolean"},        {nullptr, "a null"},
    };
    for (const Case& c : cases) EXPECT_EQ(grammar::kind(c.value), c.kind) << c.value;

    // The id holds a quote and a non-ASCII letter: member_text escapes the quote and leaves the
    // letter as it is, whereas quoted, below, adds outer quotes and escapes nothing.
    const json alternative = {{"id", "AGE-é\""}, {"pb", 0.5}};
    EXPECT_EQ(grammar::member_text(alternative, "id"), R"("AGE-é\"")");
    EXPECT_EQ(grammar::member_text(alternative, "pb"), "0.5");
    EXPECT_EQ(grammar::member_text(alternative, "other"), "null");
    EXPECT_EQ(grammar::quoted("a \"b\""), "\"a \"b\"\"");
}

TEST(GrammarValues, ProbabilityIsTheNumberAtTheStartOfAString)
{
    struct Case {
        const char* pb;
        double value;
    };
    // Leading blanks are skipped, text after the number is ignored, and exponents and hexadecimal
    // count: "0x10" gives 16.
    const Case cases[] = {
        {"0.25", 0.25}, {"1", 1}, {" 1.5 and more", 1.5}, {"-0.5", -0.5}, {"1e-3x", 0.001}, {"0x10", 16},
    };
    for (const Case& c : cases) EXPECT_EQ(grammar::probability({{"id", "D-a"}, {"pb", c.pb}}), c.value) << c.pb;
    // A spelled-out infinity is accepted, while "1e999", which overflows, is reported as a fault
    // in the next test.
    EXPECT_TRUE(std::isinf(grammar::probability({{"pb", "inf"}})));
}

TEST(GrammarValues, ProbabilityFaultsSayWhatIsWrong)
{
    struct Case {
        json alternative;
        // True if the member is missing, false if it is there with unusable content.
        bool absent;
        const char* message;
    };
    const Case cases[] = {
        {{{"id", "D-a"}}, true, "has no \"pb\""},
        {json::object(), true, "has no \"pb\""},
        {{{"pb", 0.5}}, false, "\"pb\" is a number, not a string holding a number"},
        {{{"pb", nullptr}}, false, "\"pb\" is a null, not a string holding a number"},
        {{{"pb", {"0.5"}}}, false, "\"pb\" is an array, not a string holding a number"},
        {{{"pb", "one"}}, false, "\"pb\" \"one\" does not begin with a number"},
        {{{"pb", ""}}, false, "\"pb\" \"\" does not begin with a number"},
        {{{"pb", "1e999"}}, false, "\"pb\" \"1e999\" is out of the range of a double"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alternative.dump());
        try {
            grammar::probability(c.alternative);
            // Without this, a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const grammar::ProbabilityError& e) {
            EXPECT_EQ(e.absent(), c.absent);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(GrammarValues, ShapesOfMembers)
{
    EXPECT_TRUE(grammar::holds_nothing(nullptr));
    EXPECT_TRUE(grammar::holds_nothing(json::array()));
    EXPECT_FALSE(grammar::holds_nothing(json::object()));
    // The braces make an array with one null in it, which is not empty.
    EXPECT_FALSE(grammar::holds_nothing({nullptr}));
    EXPECT_FALSE(grammar::holds_nothing(""));

    EXPECT_EQ(grammar::not_meta_events({1}), "is an array, not an object of meta-events");
    EXPECT_EQ(grammar::not_a_meta_event(true),
              "is a boolean, neither a group (object) nor a list of alternatives (array)");
    EXPECT_EQ(grammar::not_an_alternative(3), "is a number, not an object with \"id\" and \"pb\"");
}

TEST(GrammarValues, ProbabilitiesAddUpInListOrder)
{
    // Added the other way round, these give exactly 1 and no NULL entry.
    EXPECT_LT(grammar::probability_sum({0.7, 0.2, 0.1}), 1.0);
    // 0.1 + 0.2 rounds to just above 0.3 and reaches exactly 1 with 0.7; 0.7 + 0.2 rounds to just
    // below 0.9 and stays short.
    EXPECT_EQ(grammar::probability_sum({0.1, 0.2, 0.7}), 1.0);
    EXPECT_EQ(grammar::probability_sum({}), 0.0);
}

}  // namespace
