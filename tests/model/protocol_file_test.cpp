// Protocol files: the hernia file is the built-in protocol, and every fault of a file names the file
// and the member.

#include <functional>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bdd/protocol_file.h"
#include "test_support.h"

namespace
{

using nlohmann::json;

const std::string hernia_file = PROTOCOL_DATA_DIR "/hernia/protocol.json";

json hernia_json()
{
    std::ifstream in(hernia_file);
    return json::parse(in);
}

TEST(ProtocolFile, HerniaFileIsTheBuiltInProtocol)
{
    EXPECT_TRUE(bdd::read_protocol_file(hernia_file) == bdd::hernia_protocol());
    EXPECT_TRUE(bdd::protocol_or_default(nullptr) == bdd::hernia_protocol());
    EXPECT_TRUE(bdd::protocol_or_default("") == bdd::hernia_protocol());
    EXPECT_TRUE(bdd::protocol_or_default(hernia_file.c_str()) == bdd::hernia_protocol());
}

TEST(ProtocolFile, FaultsNameTheFileAndTheMember)
{
    TempFolder folder;
    const std::string file = folder.path("protocol.json");
    const struct {
        std::function<void(json&)> change;
        std::string message;  // after "ERROR: protocol file \"<file>\": "
    } cases[] = {
        {[](json& p) { p["maintenance"].erase("dressing_id"); }, "member \"maintenance.dressing_id\": is missing"},
        {[](json& p) { p.erase("landmarks"); }, "member \"landmarks\": is missing"},
        {[](json& p) { p["landmark"] = json::array(); }, "member \"landmark\": is not a member of a protocol file here"},
        {[](json& p) { p["landmarks"][6]["index"] = 39; },
         "member \"landmarks[6].index\": 39 is outside the reference time line (indices 0 to 38)"},
        {[](json& p) { p["placements"][0]["anchor_index"] = -1; },
         "member \"placements[0].anchor_index\": -1 is outside the reference time line (indices 0 to 38)"},
        {[](json& p) { p["closing_steps"][0]["index"] = 0; },
         "member \"closing_steps[0].index\": 0 is outside the reference time line (indices 1 to 38)"},
        {[](json& p) { p["closing_steps"][2]["previous_index"] = 35; },
         "member \"closing_steps[2].previous_index\": 35 is not before the step's index 35"},
        {[](json& p) { p["reference_times_s"][5] = 120; },
         "member \"reference_times_s[5]\": times must increase: 120 follows 120"},
        {[](json& p) { p["reference_times_s"][0] = 5; }, "member \"reference_times_s[0]\": the first time must be 0, not 5"},
        {[](json& p) { p["reference_times_s"] = json::array(); },
         "member \"reference_times_s\": must hold one time per event of the sequence, not none"},
        {[](json& p) { p["maintenance"]["sufentanil_reinjections"][1]["id"] = "diszh02"; },
         "member \"maintenance.sufentanil_reinjections[1].id\": \"diszh02\" is not a landmark id, so a sequence "
         "need not hold it"},
        {[](json& p) { p["maintenance"]["dressing_id"] = "ferme02"; },
         "member \"maintenance.dressing_id\": \"ferme02\" is not a landmark id, so a sequence need not hold it"},
        {[](json& p) { p["placements"][0]["anchor_id"] = "insci02"; },
         "member \"landmarks[3].id\": \"insci01\" at index 24, where another landmark expects \"insci02\""},
        {[](json& p) { p["landmarks"][0]["minutes"] = {11, 6}; }, "member \"landmarks[0].minutes\": runs from 11 down to 6"},
        {[](json& p) { p["landmarks"][0]["minutes"] = {6}; },
         "member \"landmarks[0].minutes\": must hold two numbers of minutes, low and high"},
        {[](json& p) { p["landmarks"][0]["minutes"][1] = 6.5; }, "member \"landmarks[0].minutes[1]\": must be an integer, not 6.5"},
        {[](json& p) { p["time_limit_s"] = 4294967296; }, "member \"time_limit_s\": 4294967296 is out of the range of an int"},
        {[](json& p) { p["landmarks"][0]["id"] = nullptr; }, "member \"landmarks[0].id\": must be a string, not null"},
        {[](json& p) { p["closing_steps"][3]["id"] = ""; }, "member \"closing_steps[3].id\": must not be empty"},
        {[](json& p) { p["activation"] = "temp"; }, "member \"activation\": must be an object, not \"temp\""},
        {[](json& p) { p["maintenance"]["sevoflurane_stop"]["after_dressing_s"] = 0; },
         "member \"maintenance.sevoflurane_stop.after_dressing_s\": must be above 0"},
    };
    for (const auto& c : cases) {
        json protocol = hernia_json();
        c.change(protocol);
        std::ofstream(file) << protocol.dump(1);
        expect_error([&] { bdd::read_protocol_file(file); }, "ERROR: protocol file \"" + file + "\": " + c.message + "\n",
                     c.message);
    }

    std::ofstream(file) << "{\"name\": ";
    const std::string not_json = error_of([&] { bdd::read_protocol_file(file); });
    EXPECT_EQ(not_json.rfind("ERROR: protocol file \"" + file + "\": is not JSON: ", 0), 0u) << not_json;
    expect_error([&] { bdd::read_protocol_file(file + ".absent"); },
                 "ERROR: protocol file \"" + file + ".absent\": cannot be read\n", "absent file");
}

} // namespace
