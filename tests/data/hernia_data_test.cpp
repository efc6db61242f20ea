// Static checks of the sample data set of a unilateral hernia repair (data/hernia): what every draw
// of its grammar gives, and the conditions that the simulator's rules put on the database content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bdd/protocol.h"
#include "grammar_phases.h"

namespace {

using Json = nlohmann::json;

const std::string data_dir = HERNIA_DATA_DIR;

Json read_json(const std::string& name)
{
    std::ifstream in(data_dir + "/" + name);
    if (!in) throw std::runtime_error("cannot open " + data_dir + "/" + name);
    return Json::parse(in, nullptr, true, true);  // the sources may hold comments
}

// One meta-event of the grammar: the alternatives that can be drawn at its place in the sequence.
struct Slot {
    std::string phase;
    std::string key;
    std::vector<std::string> ids;
    std::vector<double> probabilities;
};


// Meta-events in walk order: JSON objects are visited in byte order of their keys, groups are
// descended into where they stand.
void collect_slots(const Json& node, const std::string& phase, std::vector<Slot>& slots)
{
    for (const auto& [key, value] : node.items()) {
        if (value.is_object()) {
            collect_slots(value, phase, slots);
            continue;
        }
        Slot slot{phase, key, {}, {}};
        for (const Json& alternative : value) {
            slot.ids.push_back(alternative.at("id").get<std::string>());
            slot.probabilities.push_back(std::strtod(alternative.at("pb").get<std::string>().c_str(), nullptr));
        }
        slots.push_back(slot);
    }
}

std::vector<Slot> grammar_slots()
{
    const Json grammar = read_json("grammar.json");
    std::vector<Slot> slots;
    for (const auto& [phase, sub_phases] : grammar_phases())
        for (const char* sub_phase : sub_phases)
            if (grammar.contains(phase) && grammar[phase].contains(sub_phase))
                collect_slots(grammar[phase][sub_phase], phase, slots);
    return slots;
}

// The entries of a database source, by file stem ("file" when given, else the id).
std::map<std::string, Json> entries_by_stem(const std::string& source, const std::string& key)
{
    std::map<std::string, Json> entries;
    const Json document = read_json(source);
    for (const Json& entry : document.at(key))
        entries[entry.value("file", entry.at("id").get<std::string>())] = entry;
    return entries;
}

std::string stem_of(const std::string& id) { return id.substr(id.find('-') + 1); }
bool is_drug_id(const std::string& id) { return id.rfind("ADG-", 0) == 0; }

std::string prefix_of(const std::string& name)
{
    std::string prefix = name.substr(0, 4);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefix;
}

int seconds(int amount, const std::string& unit)
{
    if (unit == "h") return amount * 3600;
    if (unit == "mn") return amount * 60;
    return amount;
}

template <class T>
std::pair<T, T> range(const Json& impact, const char* key)
{
    if (!impact.contains(key)) return {T(0), T(0)};
    return {impact.at(key).at(0).get<T>(), impact.at(key).at(1).get<T>()};
}

bool infinite_plateau(const Json& impact)
{
    return impact.at("plateau_unity") == "mn" && range<int>(impact, "plateau") == std::pair{1000, 1000};
}

// Every drug and gesture of the databases.
std::vector<Json> all_events()
{
    std::vector<Json> events;
    for (const auto& [source, key] : {std::pair{"drugs.json", "drugs"}, std::pair{"gestures.json", "gestures"}}) {
        const Json document = read_json(source);
        events.insert(events.end(), document.at(key).begin(), document.at(key).end());
    }
    return events;
}

const std::set<std::string> simulated_parameters = {"FC", "PAS", "PAM", "PAD"};

// As many events as the hernia protocol's time line has entries.
TEST(HerniaGrammar, EveryDrawGivesTheEventsOfTheTimeLine)
{
    const std::vector<Slot> slots = grammar_slots();
    ASSERT_EQ(slots.size(), bdd::hernia_protocol().reference_times.size());
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.key);
        ASSERT_FALSE(slot.ids.empty());
        // Summed as the generator sums them: exactly 1 leaves no chance of drawing nothing.
        double sum = 0;
        for (double p : slot.probabilities) {
            EXPECT_GT(p, 0.0);
            sum = p + sum;
        }
        EXPECT_EQ(sum, 1.0);
    }
    EXPECT_EQ(slots.back().phase, "D_I_exit") << "the exit phase must draw at least one event";
}

TEST(HerniaGrammar, LandmarksSitAtTheirTimeLineIndices)
{
    const bdd::Protocol& protocol = bdd::hernia_protocol();
    const std::vector<Slot> slots = grammar_slots();
    ASSERT_EQ(slots.size(), protocol.reference_times.size());
    for (const auto& [index, id] : bdd::time_line_landmarks(protocol)) {
        ASSERT_LT(index, slots.size()) << id;
        ASSERT_EQ(slots[index].ids.size(), 1u) << "index " << index << " must always draw " << id;
        EXPECT_EQ(stem_of(slots[index].ids[0]), id) << "index " << index;
    }
}

TEST(HerniaGrammar, NoDrugCanBeDrawnTwice)
{
    const auto drugs = entries_by_stem("drugs.json", "drugs");
    std::map<std::string, std::string> slot_of_name;
    for (const Slot& slot : grammar_slots())
        for (const std::string& id : slot.ids) {
            if (!is_drug_id(id)) continue;
            ASSERT_TRUE(drugs.count(stem_of(id))) << id;
            const std::string name = drugs.at(stem_of(id)).at("name");
            const auto [earlier, fresh] = slot_of_name.emplace(name, slot.key);
            EXPECT_TRUE(fresh || earlier->second == slot.key) << name << " in " << earlier->second << " and " << slot.key;
        }
}

// Every re-injection is a copy of the template whose impacts receive the values drawn for the
// first injection: the template's impact j must accept the values of the drug's impact j.
TEST(HerniaDrugs, MaintenanceTemplatesAcceptTheDrawnValues)
{
    const auto drugs = entries_by_stem("drugs.json", "drugs");
    for (const Slot& slot : grammar_slots())
        for (const std::string& id : slot.ids) {
            if (!is_drug_id(id)) continue;
            const Json& drug = drugs.at(stem_of(id));
            const std::string prefix = prefix_of(drug.at("name"));
            if (prefix == "prop" || prefix == "sevo") continue;
            SCOPED_TRACE(id);
            ASSERT_TRUE(drugs.count(prefix + "b01")) << "no maintenance template " << prefix << "b01";
            const Json& kept = drugs.at(prefix + "b01");
            EXPECT_EQ(kept.at("name"), drug.at("name"));
            const Json& impacts = drug.at("impacts");
            ASSERT_GE(kept.at("impacts").size(), impacts.size());
            for (std::size_t j = 0; j < impacts.size(); ++j) {
                const Json& a = impacts[j];
                const Json& b = kept.at("impacts")[j];
                SCOPED_TRACE("impact " + std::to_string(j));
                for (const char* key : {"parameter", "trend", "trendE", "delay_unity", "plateau_unity"})
                    EXPECT_EQ(a.at(key), b.at(key)) << key;
                for (const char* key : {"delay", "plateau"}) {
                    EXPECT_LE(range<int>(b, key).first, range<int>(a, key).first) << key;
                    EXPECT_GE(range<int>(b, key).second, range<int>(a, key).second) << key;
                }
                for (const char* key : {"quant", "objective"}) {
                    EXPECT_LE(range<double>(b, key).first, range<double>(a, key).first) << key;
                    EXPECT_GE(range<double>(b, key).second, range<double>(a, key).second) << key;
                }
            }
            // A periodic drug is re-injected every longest plateau, rounded down to 30 s.
            if (prefix != "sufe") {
                int longest = 0;
                for (const Json& impact : impacts)
                    longest = std::max(longest, seconds(range<int>(impact, "plateau").first, impact.at("plateau_unity")));
                EXPECT_GT(longest / 30 * 30, 0) << "periodic interval of 0";
            }
        }
}

// What the activation rules demand of the impacts: an open-ended gesture ends the impacts with an
// infinite plateau, and the sevoflurane stop marker those with a finite decay and a 1000-minute
// plateau; both take them back as ramps, which only trends 2 to 5 have. Curves of trends 4 and 5
// need exactly one of quant and objective non-zero whatever the draw.
TEST(HerniaEvents, ImpactsMeetTheActivationRules)
{
    bool sevoflurane_stops = false;
    for (const Json& event : all_events()) {
        const std::string id = event.at("id");
        std::set<std::string> parameters;
        for (const Json& impact : event.at("impacts")) {
            const std::string parameter = impact.at("parameter");
            const int trend = impact.at("trend");
            const int trendE = impact.at("trendE");
            SCOPED_TRACE(id + " " + parameter);
            EXPECT_TRUE(parameters.insert(parameter).second) << "two impacts on one parameter";
            if (trend == 4 || trend == 5) {
                const bool by_quant = range<double>(impact, "quant").first > 0;
                const bool by_objective = range<double>(impact, "objective").first > 0;
                EXPECT_NE(by_quant, by_objective);
                EXPECT_EQ(range<double>(impact, by_quant ? "objective" : "quant"), std::pair(0.0, 0.0));
            }
            if (trend == 0 || trend == 1) {
                EXPECT_EQ(trendE, 1) << "an open-ended stationary impact cannot be ended";
                EXPECT_FALSE(infinite_plateau(impact)) << "the stop marker cannot end a stationary impact";
            }
            if (trendE == 1 && infinite_plateau(impact)) {
                EXPECT_EQ(prefix_of(event.at("name")), "sevo") << "only the sevoflurane stop marker ends it";
                sevoflurane_stops = true;
            }
        }
    }
    EXPECT_TRUE(sevoflurane_stops) << "sevoflurane needs an impact that its stop marker takes back";
}

// The simulated parameters must stay positive: no unbounded linear fall, and no objective level,
// which cannot be guaranteed above (or below) the value that the parameter has at activation.
TEST(HerniaEvents, SimulatedParametersUseBoundedRelativeEffects)
{
    for (const Json& event : all_events())
        for (const Json& impact : event.at("impacts")) {
            if (!simulated_parameters.count(impact.at("parameter"))) continue;
            SCOPED_TRACE(event.at("id").get<std::string>() + " " + impact.at("parameter").get<std::string>());
            EXPECT_NE(impact.at("trend"), 3);
            EXPECT_EQ(range<double>(impact, "objective"), std::pair(0.0, 0.0));
            EXPECT_LT(range<double>(impact, "quant").second, 0.5);
        }
}

TEST(HerniaIntervals, FourBlocksOfPositiveRanges)
{
    std::ifstream in(data_dir + "/intervals.txt");
    ASSERT_TRUE(in);
    for (const char* parameter : {"FC", "PAS", "PAM", "PAD"})
        for (const char* kind : {"_base_values", "_begin_values"}) {
            std::string tag;
            double low = 0, high = 0;
            ASSERT_TRUE(std::getline(in, tag));
            EXPECT_NE(tag.find(std::string("#") + parameter + kind), std::string::npos) << tag;
            ASSERT_TRUE(in >> low >> high) << parameter << kind;
            in.ignore(1);
            EXPECT_GT(low, 0) << parameter << kind;
            EXPECT_LE(low, high) << parameter << kind;
        }
}

}  // namespace
