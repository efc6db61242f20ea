#include "layers/physiology/physiology_file.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bdd/json_document.h"
#include "io/files.h"
#include "io/json_object.h"

namespace cohort {

namespace {

using json = nlohmann::json;

class Object : public JsonObject {
public:
    Object(const json& value, std::string path) : JsonObject(value, std::move(path), "the physiology file") {}
};

std::vector<std::string> names_of(Object& object, const std::string& key)
{
    const json& value = object.at(key);
    bool texts = value.is_array() && !value.empty() && value.size() <= 50;
    for (std::size_t i = 0; texts && i < value.size(); ++i)
        texts = value[i].is_string() && !value[i].get<std::string>().empty();
    if (!texts) member_fault(object.path(key), "is " + shown_value(value) + ", not an array of 1 to 50 texts");
    return value.get<std::vector<std::string>>();
}

std::size_t parameter_index(const std::vector<std::string>& parameters, const std::string& name,
                            const std::string& member)
{
    return index_of(parameters, name, member, "a parameter of the data set");
}

void read_parameters(Object& root, PhysiologyFile& file, const std::vector<std::string>& parameters)
{
    Object names(root.at("parameters"), "parameters");
    file.heart_rate = parameter_index(parameters, names.text("heart_rate"), "parameters.heart_rate");
    file.systolic = parameter_index(parameters, names.text("systolic"), "parameters.systolic");
    file.mean = parameter_index(parameters, names.text("mean"), "parameters.mean");
    file.diastolic = parameter_index(parameters, names.text("diastolic"), "parameters.diastolic");
    // The agent and the block are read when the data set has them.
    const std::string agent = names.text("agent");
    const auto found_agent = std::find(parameters.begin(), parameters.end(), agent);
    file.has_agent = found_agent != parameters.end();
    file.agent = static_cast<std::size_t>(found_agent - parameters.begin());
    file.agent_full_effect = names.number("agent_full_effect", 0.01, 100);
    const std::string block = names.text("block");
    const auto found_block = std::find(parameters.begin(), parameters.end(), block);
    file.has_block = found_block != parameters.end();
    file.block_parameter = static_cast<std::size_t>(found_block - parameters.begin());
    names.done();
}

// The optional `mean` of a class: an object naming some of its parameters, each with the factor
// by which the class's responses on it are scaled on average (the others: 1).
std::vector<double> class_means(Object& entry, const std::vector<std::string>& names)
{
    std::vector<double> means(names.size(), 1.0);
    if (!entry.has("mean")) return means;
    const json& value = entry.at("mean");
    if (!value.is_object() || value.empty())
        member_fault(entry.path("mean"), "is " + shown_value(value) + ", not an object of parameters and factors");
    Object mean(value, entry.path("mean"));
    for (const auto& [name, factor] : value.items()) {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            member_fault(mean.path(name), "names a parameter that is not among the class's parameters");
        means[static_cast<std::size_t>(found - names.begin())] = mean.number(name, 0.1, 10);
    }
    mean.done();
    return means;
}

void read_sensitivities(Object& root, PhysiologyFile& file, const json& sources,
                        const std::vector<std::string>& parameters)
{
    file.max_quant = root.number("max_quant", 0.01, 0.95);
    const json& list = root.at("sensitivities");
    if (!list.is_array() || list.size() > 20)
        member_fault("sensitivities", "is " + shown_value(list) + ", not an array of 0 to 20 items");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Object entry(list[i], "sensitivities[" + std::to_string(i) + "]");
        Sensitivity sensitivity;
        sensitivity.name = entry.text("class");
        sensitivity.events = names_of(entry, "events");
        const std::vector<std::string> names = names_of(entry, "parameters");
        for (const std::string& name : names)
            sensitivity.parameters.push_back(parameter_index(parameters, name, entry.path("parameters")));
        sensitivity.means = class_means(entry, names);
        sensitivity.spread.cv = entry.number("cv", 0, 3);
        entry.source(sources);
        entry.done();
        for (const std::string& event : sensitivity.events)
            if (!file.sensitivity_of.emplace(event, file.sensitivities.size()).second)
                member_fault(entry.path("events"), "names \"" + event + "\", already of an earlier class");
        file.sensitivities.push_back(std::move(sensitivity));
    }
    Object tone(root.at("vascular_tone"), "vascular_tone");
    for (const std::string& name : names_of(tone, "parameters"))
        file.tone_parameters.push_back(parameter_index(parameters, name, "vascular_tone.parameters"));
    file.tone.cv = tone.number("cv", 0, 3);
    tone.source(sources);
    tone.done();
}

Drift drift_of(Object& parent, const std::string& key, const json& sources)
{
    Object entry(parent.at(key), parent.path(key));
    Drift drift{entry.number("sd", 0, 50), entry.number("sd_cv", 0, 3), entry.number("time_constant_min", 0.1, 1000)};
    entry.source(sources);
    entry.done();
    return drift;
}

void read_regulation(Object& root, PhysiologyFile& file, const json& sources)
{
    Object drift(root.at("drift"), "drift");
    file.pressure_drift = drift_of(drift, "pressure", sources);
    file.heart_rate_drift = drift_of(drift, "heart_rate", sources);
    drift.done();

    Object reflex(root.at("baroreflex"), "baroreflex");
    Baroreflex& b = file.baroreflex;
    b.gain = reflex.number("gain", 0, 10);
    b.spread.cv = reflex.number("cv", 0, 3);
    b.reset_min = reflex.number("reset_min", 0.1, 1000);
    b.agent_depression = reflex.number("agent_depression", 0, 1);
    b.hypnotic_events = names_of(reflex, "hypnotic_events");
    b.hypnotic_depression = reflex.number("hypnotic_depression", 0, 1);
    b.hypnotic_half_life_min = reflex.number("hypnotic_half_life_min", 0.1, 1000);
    reflex.source(sources);
    reflex.done();
}

void read_block(Object& root, PhysiologyFile& file, const json& sources)
{
    Object block(root.at("block"), "block");
    Block& b = file.block;
    const json& list = block.at("relaxants");
    if (!list.is_array() || list.empty() || list.size() > 10)
        member_fault("block.relaxants", "is " + shown_value(list) + ", not an array of 1 to 10 items");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Object entry(list[i], "block.relaxants[" + std::to_string(i) + "]");
        Relaxant r;
        r.events = names_of(entry, "events");
        r.first_dose = entry.number("first_dose", 0, 20);
        r.repeat_dose = entry.number("repeat_dose", 0, 20);
        r.fast_share = entry.number("fast_share", 0, 1);
        r.fast_half_life_min = entry.number("fast_half_life_min", 0.1, 1000);
        r.slow_half_life_min = entry.number("slow_half_life_min", 0.1, 1000);
        r.ke0 = entry.number("ke0", 0.001, 10);
        entry.source(sources);
        entry.done();
        b.relaxants.push_back(std::move(r));
    }
    b.c50 = block.number("c50", 0.001, 100);
    b.hill = block.number("hill", 0.1, 20);
    b.c50_spread.cv = block.number("c50_cv", 0, 3);
    b.elimination_spread.cv = block.number("elimination_cv", 0, 3);
    b.agent_potentiation = block.number("agent_potentiation", 0, 0.9);
    block.source(sources);
    Object reversal(block.at("reversal"), "block.reversal");
    b.reversal_events = names_of(reversal, "events");
    b.reversal_antagonism = reversal.number("antagonism", 0, 100);
    b.reversal_onset_min = reversal.number("onset_min", 0.1, 1000);
    reversal.source(sources);
    reversal.done();
    block.done();
}

// A whole number of minutes [low, high], both within [0, 600].
ScheduleStart start_of(Object& entry)
{
    const Span minutes = entry.span("minutes", 0, 600);
    if (minutes.low != std::floor(minutes.low) || minutes.high != std::floor(minutes.high))
        member_fault(entry.path("minutes"), "is " + shown_value(entry.at("minutes")) + ", not whole minutes");
    return {names_of(entry, "events"), entry.text("after"), static_cast<int>(minutes.low),
            static_cast<int>(minutes.high)};
}

// The member "schedule", when there is one.
void read_schedule(Object& root, PhysiologyFile& file, const json& sources)
{
    if (!root.has("schedule")) return;
    Object schedule(root.at("schedule"), "schedule");
    const auto list_of = [&](const std::string& key) -> const json& {
        const json& list = schedule.at(key);
        if (!list.is_array() || list.size() > 20)
            member_fault(schedule.path(key), "is " + shown_value(list) + ", not an array of 0 to 20 items");
        return list;
    };
    const json& starts = list_of("starts");
    for (std::size_t i = 0; i < starts.size(); ++i) {
        Object entry(starts[i], "schedule.starts[" + std::to_string(i) + "]");
        file.schedule.starts.push_back(start_of(entry));
        entry.source(sources);
        entry.done();
    }
    const json& stops = list_of("stops");
    for (std::size_t i = 0; i < stops.size(); ++i) {
        Object entry(stops[i], "schedule.stops[" + std::to_string(i) + "]");
        ScheduleStop stop{names_of(entry, "events"), entry.text("at"), entry.number("before_min", 0, 600)};
        entry.source(sources);
        entry.done();
        file.schedule.stops.push_back(std::move(stop));
    }
    schedule.done();
}

}  // namespace

PhysiologyFile read_physiology_file(const std::string& path, const std::vector<std::string>& model_parameters)
{
    const json document = bdd::parse_json_document(read_file(path), true);
    Object root(document, "");
    PhysiologyFile file;
    if (root.number("format", 1, 1) != 1) member_fault("format", "is not 1");
    root.text("about");
    if (root.has("notes")) root.at("notes");  // free text: what is an estimate, and why
    const json& sources = root.sources();
    read_parameters(root, file, model_parameters);
    read_sensitivities(root, file, sources, model_parameters);
    read_regulation(root, file, sources);
    read_block(root, file, sources);
    read_schedule(root, file, sources);
    root.done();
    // An event plays one part in the block and the baroreflex: a relaxant, the reversal or a hypnotic.
    std::unordered_map<std::string, std::string> part_of;
    const auto take = [&](const std::vector<std::string>& events, const std::string& member) {
        for (const std::string& event : events) {
            const auto [found, first] = part_of.emplace(event, member);
            if (!first && found->second != member)
                member_fault(member, "names \"" + event + "\", already in \"" + found->second + "\"");
        }
    };
    for (std::size_t r = 0; r < file.block.relaxants.size(); ++r)
        take(file.block.relaxants[r].events, "block.relaxants[" + std::to_string(r) + "].events");
    take(file.block.reversal_events, "block.reversal.events");
    take(file.baroreflex.hypnotic_events, "baroreflex.hypnotic_events");
    return file;
}

}  // namespace cohort
