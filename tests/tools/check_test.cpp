// eventdb check: the fewest and most events of a draw, and the problems it reports.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "bdd/errors.h"
#include "grammar_check.h"
#include "test_support.h"

using nlohmann::json;

namespace {

// The counts of a procedure sub-phase holding `meta_events`. The identifiers name no file; the counts
// do not depend on it.
eventdb::Count count(const std::string& meta_events)
{
    const json grammar = json::parse(R"({"C_I_procedure": {"C_II_B_procedure": )" + meta_events + "}}");
    std::ostringstream report;
    return eventdb::check_grammar(grammar, {"drugs", "gestures"}, report).events;
}

TEST(EventdbCheck, CountsTheFewestAndMostEventsOfADraw)
{
    struct Case {
        const char* meta_events;
        int min, max;
    };
    const Case cases[] = {
        {R"({"m": [{"id": "D-a", "pb": "0.3"}, {"id": "D-b", "pb": "0.3"}, {"id": "D-c", "pb": "0.4"}]})", 1, 1},
        {R"({"m": [{"id": "D-a", "pb": "0.5"}, {"id": "D-b", "pb": "0.2"}]})", 0, 1},
        // Just below 1 in double arithmetic: ordalys adds a NULL entry.
        {R"({"m": [{"id": "D-a", "pb": "0.7"}, {"id": "D-b", "pb": "0.2"}, {"id": "D-c", "pb": "0.1"}]})", 0, 1},
        {R"({"m": [{"id": "D-a", "pb": "0.8"}, {"id": "D-b", "pb": "0.6"}]})", 1, 1},
        {R"({"m": [{"id": "D-a", "pb": " 1.5 and more"}]})", 1, 1},
        {R"({"m": [{"id": "D-a", "pb": "0"}, {"pb": "0"}]})", 0, 0},
        {R"({"m": [], "n": null})", 0, 0},
        {R"({"g": {"m": [{"id": "D-a", "pb": "1"}], "h": {"n": [{"id": "D-b", "pb": "1"}]}},
             "o": [{"id": "D-c", "pb": "0.5"}]})", 2, 3},
        {"[]", 0, 0},
        {"null", 0, 0},
    };
    for (const Case& c : cases) {
        const eventdb::Count counted = count(c.meta_events);
        EXPECT_EQ(counted.min, c.min) << c.meta_events;
        EXPECT_EQ(counted.max, c.max) << c.meta_events;
    }
}

TEST(EventdbCheck, OnlyThePhasesAndSubPhasesOfOrdalysAreWalked)
{
    const json grammar = json::parse(R"({
        "A_I_enter": {"A_II_A_setting_up": {"m": [{"id": "D-a", "pb": "1"}]}, "A_II_Z": {"m": [{"id": "D-b", "pb": "1"}]}},
        "D_I_exit": {"D_II_B_ending": {"m": [{"id": "D-c", "pb": "1"}], "n": [{"id": "D-d", "pb": "1"}]}},
        "E_I_more": {"E_II": {"m": [{"id": "D-e", "pb": "1"}]}}})");
    std::ostringstream report;
    const auto result = eventdb::check_grammar(grammar, {"drugs", "gestures", "nowhere"}, report);
    EXPECT_EQ(result.events.min, 3);
    EXPECT_EQ(result.events.max, 3);
    EXPECT_EQ(result.problems.size(), 3u) << report.str();  // D-a, D-c, D-d have no file
}

TEST(EventdbCheck, ReportsWhatStopsOrdalysOrItsExport)
{
    struct Case {
        const char* grammar;
        const char* problem;
    };
    const Case cases[] = {
        {R"({"C_I_procedure": {"C_II_B_procedure": {"m": [{"id": "D-a", "pb": 1}]}}})",
         "C_I_procedure.C_II_B_procedure.m[0]: \"pb\" is a number, not a string holding a number"},
        {R"({"C_I_procedure": {"C_II_B_procedure": {"m": [{"id": "D-a", "pb": "x"}]}}})",
         "C_I_procedure.C_II_B_procedure.m[0]: \"pb\" \"x\" does not begin with a number"},
        {R"({"C_I_procedure": {"C_II_B_procedure": {"m": [{"id": "D-a", "pb": "-0.5"}]}}})",
         "C_I_procedure.C_II_B_procedure.m[0]: \"pb\" \"-0.5\" is not a probability (a finite number at least 0)"},
        {R"({"C_I_procedure": {"C_II_B_procedure": {"m": [{"pb": "1"}]}}})",
         "C_I_procedure.C_II_B_procedure.m[0]: can be drawn but has no \"id\""},
        {R"({"C_I_procedure": {"C_II_B_procedure": {"m": "D-a"}}})",
         "C_I_procedure.C_II_B_procedure.m: is a string, neither a group (object) nor a list of alternatives (array)"},
        {R"({"C_I_procedure": {"C_II_B_procedure": [1]}})",
         "C_I_procedure.C_II_B_procedure: is an array, not an object of meta-events"},
        {R"({"C_I_procedure": {"C_II_B_procedure": {"m": [{"id": "ADG-../x", "pb": "1"}]}}})",
         "C_I_procedure.C_II_B_procedure.m[0]: unreadable identifier \"ADG-../x\" (ordalys reads ADG-<file>, "
         "AGE-<file> or D-<file>, a file name without \"/\")"},
        {R"([])", "the grammar: is an array, not an object of phases"},
    };
    for (const Case& c : cases) {
        std::ostringstream report;
        const auto result = eventdb::check_grammar(json::parse(c.grammar), {"drugs", "gestures"}, report);
        ASSERT_FALSE(result.problems.empty()) << c.grammar;
        EXPECT_EQ(result.problems.front(), c.problem);
    }
    // An exit phase that may draw nothing leaves a trailing "|" that the export refuses.
    std::ostringstream report;
    const auto result = eventdb::check_grammar(json(nullptr), {"drugs", "gestures"}, report);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].rfind("D_I_exit: can draw no event", 0), 0u) << result.problems[0];
}

TEST(EventdbCheck, ReadsTheGrammarsThatOrdalysReads)
{
    const TempFolder folder;
    const std::string path = folder.path("depth.json");
    const auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary) << text; };

    // As deep as ordalys accepts, a value in the deepest array, and a second value that is not read.
    write(std::string(1000, '[') + "1" + std::string(1000, ']') + " {");
    EXPECT_TRUE(eventdb::read_grammar_file(path).is_array());

    write(std::string(1001, '[') + std::string(1001, ']'));
    try {
        eventdb::read_grammar_file(path);
        ADD_FAILURE() << "accepted";
    } catch (const bdd::Error& e) {
        EXPECT_EQ(e.text(), "ERROR: grammar file \"" + path + "\": nested deeper than 1000 levels\n");
    }
}

}  // namespace
