// The JSON form of the event databases: refusals with the model's message and the entry's place,
// refusals of the form itself, and floats that come back bit for bit.

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "bdd/Drug.h"
#include "event_dump.h"
#include "event_source.h"

using eventdb::Json;
using eventdb::SourceError;

namespace {

// A drug entry whose members can be replaced or removed by a case.
Json drug(const Json& changes = Json::object(), const Json& impact_changes = nullptr)
{
    Json entry = Json::parse(R"({"id": "prop01", "name": "Propofol", "dose": [2, 2.5], "dose_unity": "mg/kg",
                                 "used_weight": "kg", "frequency": [0, 0], "frequency_unity": "mn"})");
    if (!impact_changes.is_null()) {
        Json impact = Json::parse(R"({"parameter": "FC", "trend": 4, "trendE": 1, "delay": [1, 2],
                                      "delay_unity": "mn", "plateau": [3, 4], "plateau_unity": "mn",
                                      "quant": [0.1, 0.2]})");
        for (auto member = impact_changes.begin(); member != impact_changes.end(); ++member) {
            if (member->is_null()) impact.erase(member.key());
            else impact[member.key()] = *member;
        }
        entry["impacts"] = Json::array({Json::parse(R"({"parameter": "PAS", "trend": 0, "trendE": 1,
            "delay": [0, 0], "delay_unity": "mn", "plateau": [1, 1], "plateau_unity": "mn"})"), impact});
    }
    for (auto member = changes.begin(); member != changes.end(); ++member) {
        if (member->is_null()) entry.erase(member.key());
        else entry[member.key()] = *member;
    }
    return entry;
}

struct Refusal {
    const char* name;
    Json source;
    const char* where;
    std::string what;
};

void expect_refused(const Refusal& c)
{
    SCOPED_TRACE(c.name);
    try {
        eventdb::read_source(c.source);
        ADD_FAILURE() << "accepted";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.where(), c.where);
        EXPECT_EQ(e.what(), c.what);
    }
}

const std::string by_model = "refused by the model:\n";

TEST(EventdbSource, ModelRefusalsCarryTheModelMessageAndThePlace)
{
    const Refusal cases[] = {
        {"dose range", Json{{"drugs", {drug(), drug({{"id", "b"}, {"dose", {3, 1}}})}}}, "drugs[1]",
         by_model + "ERROR: class Drug: constructor, dose_inf must be less than or equal to dose_sup!\n"},
        {"parameter", Json{{"drugs", {drug({}, {{"parameter", "fc"}})}}}, "drugs[0].impacts[1]",
         by_model + "ERROR: class Impact: fc is not a valid monitoring parameter!\n"},
        {"unit", Json{{"drugs", {drug({}, {{"delay_unity", "min"}})}}}, "drugs[0].impacts[1]",
         by_model + "Error: class Impact: constructor, \"min\" is an invalid unity!\n"},
        {"drug trend", Json{{"drugs", {drug({}, {{"trend", 2}})}}}, "drugs[0].impacts[1]",
         by_model + "ERROR: class ImpactDrug: the constructor ImpactDrug(string, int, int, string, int, int, string, "
                    "int, int, float, float, float, float) is applicable for trend 4 and 5 only !\n"},
        {"linear gesture trendE",
         Json{{"gestures", {{{"id", "g"}, {"name", "G"}, {"impacts", {{{"parameter", "PAS"}, {"trend", 3},
                                                                       {"trendE", 1}, {"varLin", 0.1},
                                                                       {"varLin_unity", "mn"}, {"delay", {0, 0}},
                                                                       {"delay_unity", "mn"}, {"plateau", {1000, 1000}},
                                                                       {"plateau_unity", "mn"}}}}}}}},
         "gestures[0].impacts[0]",
         by_model + "ERROR: class ImpactGest: constructor: trend 2 and 3 does not dimp so trendE must equal 0 !\n"},
        {"drawn value out of range", Json{{"sequence", {drug({{"class", "Drug"}}, {{"quant_value", 0.5}})}}},
         "sequence[0].impacts[1]",
         by_model + "ERROR: class Impact: in function set_quant(float), val is out of quant interval!\n"},
    };
    for (const Refusal& c : cases) expect_refused(c);
}

TEST(EventdbSource, PreconditionsOfTheModelAreRefusedWithItsSentence)
{
    try {
        eventdb::read_source(Json{{"drugs", {drug({{"frequency", {-1, 2}}})}}});
        ADD_FAILURE() << "accepted";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.where(), "drugs[0]");
        EXPECT_EQ(std::string(e.what()).rfind(by_model + "ERROR: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("frequency_inf"), std::string::npos) << e.what();
    }
}

TEST(EventdbSource, ProblemsOfTheFormNameTheEntryAndTheMember)
{
    const Json descriptor_impact = {{"id", "d"}, {"name", "D"}, {"comment", ""},
                                    {"impacts", {drug({}, {{"trend", 4}})["impacts"][1]}}};
    const Refusal cases[] = {
        {"missing member", Json{{"drugs", {drug({{"used_weight", nullptr}})}}}, "drugs[0]",
         "missing member \"used_weight\""},
        {"wrong kind", Json{{"drugs", {drug({}, {{"trend", "4"}})}}}, "drugs[0].impacts[1]",
         "\"trend\" must be an integer (32 bits)"},
        {"not a pair", Json{{"drugs", {drug({{"dose", {1, 2, 3}}})}}}, "drugs[0]",
         "\"dose\" must be a pair [inf, sup] of numbers (32-bit floats)"},
        {"misspelled member", Json{{"drugs", {drug({}, {{"plateu", {1, 2}}})}}}, "drugs[0].impacts[1]",
         "unknown member \"plateu\""},
        {"unknown list", Json{{"drug", Json::array()}}, "the source", "unknown member \"drug\""},
        {"cstat on trend 0", Json{{"drugs", {drug({}, {{"trend", 0}, {"quant", nullptr}, {"cstat", 0.5}})}}},
         "drugs[0].impacts[1]", "\"cstat\" belongs to an ImpactDrug of trend 1 only"},
        {"amplitude on trend 1", Json{{"drugs", {drug({}, {{"trend", 1}, {"cstat", 0.5}})}}}, "drugs[0].impacts[1]",
         "trend 1 takes no \"quant\" or \"objective\" range (only [0, 0])"},
        {"sample index", Json{{"drugs", {drug({}, {{"sample_index", -2}})}}}, "drugs[0].impacts[1]",
         "\"sample_index\" must be -1 (never activated) or at least 0"},
        {"descriptor impact without kind", Json{{"descriptors", {descriptor_impact}}}, "descriptors[0].impacts[0]",
         "missing member \"kind\""},
        {"sequence class", Json{{"sequence", {drug({{"class", "drug"}})}}}, "sequence[0]",
         "\"class\" must be \"Drug\", \"Gesture\" or \"Descriptor\""},
        {"file outside the folder", Json{{"drugs", {drug({{"file", "../prop01"}})}}}, "drugs[0]",
         "the file name \"../prop01\" is not a plain file name (empty, \".\", \"..\", or with \"/\" or NUL)"},
        {"same file twice", Json{{"drugs", {drug(), drug({{"file", "x"}}), drug({{"id", "x"}})}}}, "drugs[2]",
         "the file \"x.bin\" is also written by drugs[1]"},
    };
    for (const Refusal& c : cases) expect_refused(c);
}

TEST(EventdbSource, OnlyPlainFileStemsAreSafe)
{
    using namespace std::string_literals;
    for (const std::string& stem : {""s, "."s, ".."s, "a/b"s, "/abs"s, "a\0b"s})
        EXPECT_FALSE(eventdb::safe_file_stem(stem)) << stem;
    for (const std::string& stem : {"sufeb01"s, "a.b"s, "..."s, "a-b"s, "é"s})
        EXPECT_TRUE(eventdb::safe_file_stem(stem)) << stem;
}

bool same_bits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every float of an archive comes back from its JSON form with the same bits. The drug's dose is set
// without any check, so it can hold any float.
TEST(EventdbSource, FloatsComeBackBitForBit)
{
    const float values[] = {0.1f, 0.3f, 2.5f, 1e-7f, 123456.79f, 16777216.f, 3.4028235e38f, 1.1754944e-38f,
                            1e-45f, -0.0f, -2.f, 0.0499f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values) {
        Drug original("d", "D", {}, 0.1f, value > 0.1f && value < 1e30f ? value : 0.1f, "mg", "kg", {}, false, 0, 0, "mn");
        original.set_dose(value);
        const Json text = Json::parse(eventdb::dump_event(original, eventdb::EventClass::Drug, std::nullopt).dump());
        eventdb::Entry entry(text, "drugs[0]");
        const auto read = eventdb::read_event(entry, eventdb::EventClass::Drug);
        const auto& copy = dynamic_cast<const Drug&>(*read);
        EXPECT_TRUE(same_bits(copy.get_dose(), value)) << text.dump();
        EXPECT_TRUE(same_bits(copy.get_dose_sup(), original.get_dose_sup())) << text.dump();
    }
}

}  // namespace
