// eventdb check --protocol: a draw must hold the protocol's number of events and its landmarks at
// their places.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grammar_check.h"
#include "protocol_check.h"

using nlohmann::json;

namespace {

// The problems of a procedure sub-phase holding `meta_events` against a protocol of three events
// whose landmark is "b" at index 1. The identifiers name no file; the places do not depend on it.
std::vector<std::string> problems(const std::string& meta_events)
{
    const json grammar = json::parse(R"({"C_I_procedure": {"C_II_B_procedure": )" + meta_events + "}}");
    std::ostringstream report;
    bdd::Protocol protocol;
    protocol.name = "p";
    protocol.reference_times = {0, 60, 120};
    protocol.adjustments = {{{1, "b"}, 1, 2}};
    return eventdb::check_against_protocol(eventdb::check_grammar(grammar, {"drugs", "gestures"}, report), protocol);
}

TEST(EventdbCheckProtocol, LandmarksAndLengthOfEveryDraw)
{
    const std::string place = "C_I_procedure.C_II_B_procedure.";
    const std::string expects = "index 1, where the protocol \"p\" expects \"b\"";
    struct Case {
        const char* meta_events;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {R"({"1": [{"id": "D-a", "pb": "1"}], "2": [{"id": "AGE-b", "pb": "1"}], "3": [{"id": "D-c", "pb": "1"}]})", {}},
        // An optional event before the landmark moves it.
        {R"({"1": [{"id": "D-a", "pb": "0.5"}], "2": [{"id": "AGE-b", "pb": "1"}], "3": [{"id": "D-c", "pb": "1"}]})",
         {"protocol \"p\": a draw holds 2 to 3 events, its time line 3",
          place + "2: a draw may put its event at " + expects + " (it comes after 0 to 1 events)",
          place + "3: a draw may put its event at " + expects + " (it comes after 1 to 2 events)",
          "protocol \"p\": no meta-event always draws an event at index 1 (\"b\")"}},
        // The landmark's meta-event may draw another event, or none.
        {R"({"1": [{"id": "D-a", "pb": "1"}], "2": [{"id": "AGE-b", "pb": "0.5"}, {"id": "AGE-x", "pb": "0.5"}], "3": [{"id": "D-c", "pb": "1"}]})",
         {place + "2: can draw \"AGE-x\" at " + expects}},
        {R"({"1": [{"id": "D-a", "pb": "1"}], "2": [{"id": "AGE-b", "pb": "0.9"}], "3": [{"id": "D-c", "pb": "1"}]})",
         {"protocol \"p\": a draw holds 2 to 3 events, its time line 3", place + "2: may draw no event at " + expects,
          place + "3: a draw may put its event at " + expects + " (it comes after 1 to 2 events)",
          "protocol \"p\": no meta-event always draws an event at index 1 (\"b\")"}},
        // Too short a sequence.
        {R"({"1": [{"id": "D-a", "pb": "1"}]})",
         {"protocol \"p\": a draw holds 1 events, its time line 3", "protocol \"p\": no draw reaches index 1 (\"b\")"}},
    };
    for (const Case& c : cases) EXPECT_EQ(problems(c.meta_events), c.problems) << c.meta_events;
}

}  // namespace
