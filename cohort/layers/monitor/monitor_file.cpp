#include "layers/monitor/monitor_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bdd/Impact.h"
#include "bdd/json_document.h"
#include "io/files.h"
#include "io/json_object.h"

namespace cohort {

namespace {

using json = nlohmann::json;

[[noreturn]] void fault(const std::string& member, const std::string& text)
{
    member_fault(member, text);
}

// The monitor file's members, checked one by one.
class Object : public JsonObject {
public:
    Object(const json& value, std::string path) : JsonObject(value, std::move(path), "the monitor file") {}
};

// What is wrong with an artefact's label, or "" for a label of the tables: one lower-case word of at
// most 32 letters, neither ok nor missing (the other labels), nor a word that pandas reads as a
// missing value.
std::string label_fault(const std::string& kind)
{
    if (kind.empty() || !std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; }) ||
        kind == "ok" || kind == "missing")
        return "is \"" + kind.substr(0, 60) + "\", not one lower-case word (nor ok, missing)";
    if (kind.size() > 32) return "is a word of " + std::to_string(kind.size()) + " letters, longer than 32";
    if (kind == "nan" || kind == "null") return "is \"" + kind + "\", which pandas reads as a missing value";
    return "";
}

Artefact::Shape shape_of(const std::string& member, const std::string& name)
{
    static const std::pair<const char*, Artefact::Shape> shapes[] = {
        {"level", Artefact::Shape::level},   {"damped", Artefact::Shape::damped},
        {"offset", Artefact::Shape::offset}, {"error", Artefact::Shape::error},
        {"random", Artefact::Shape::random}, {"drop", Artefact::Shape::drop},
        {"blank", Artefact::Shape::blank},
    };
    for (const auto& [text, shape] : shapes)
        if (name == text) return shape;
    fault(member, "is \"" + name + "\", not level, damped, offset, error, random, drop or blank");
}

bool in_vocabulary(const std::string& name)
{
    return std::find(Impact::possible_param.begin(), Impact::possible_param.end(), name) != Impact::possible_param.end();
}

// The index of an event in the file's list, added on its first use.
int event_index(std::vector<std::string>& events, const std::string& name)
{
    auto found = std::find(events.begin(), events.end(), name);
    if (found == events.end()) found = events.insert(events.end(), name);
    return static_cast<int>(found - events.begin());
}

MonitoredParameter read_parameter(const json& value, const std::string& path, const json& sources,
                                  std::vector<std::string>& events)
{
    Object entry(value, path);
    MonitoredParameter p;
    p.variability_sd = entry.number("variability_sd", 0, 1000);
    p.autocorrelation_1min = entry.number("autocorrelation_1min", 0, 0.999);
    p.noise_sd = entry.number("noise_sd", 0, 1000);
    if (entry.has("cuff_error_sd")) p.cuff_error_sd = entry.number("cuff_error_sd", 0, 1000);
    p.resolution = entry.number("resolution", 0.001, 100);
    p.display = entry.span("display", -1e6, 1e6);
    if (entry.has("cycle_s")) {
        const double cycle = entry.number("cycle_s", 1, 3600);
        if (cycle != static_cast<int>(cycle)) fault(entry.path("cycle_s"), "is not a whole number of seconds");
        p.cycle_s = static_cast<int>(cycle);
    }
    if (entry.has("shown_after")) p.shown_after = event_index(events, entry.text("shown_after"));
    entry.source(sources);
    entry.done();
    return p;
}

// The optional members of the arterial line: the form factor at which it shows the mean.
void read_line_form_factor(Object& arterial, MonitorFile& file)
{
    if (!arterial.has("form_factor")) return;
    file.line_form_factor = true;
    file.form_factor = arterial.span("form_factor", 0, 1);
}

// cuff.error: the cuff's error against the line (CuffError). The spreads of the mean reading's and of
// the pulse pressure's errors, and their correlation, are those that give the systolic, mean and
// diastolic readings their cuff_error_sd, the systolic being the mean plus two thirds of the pulse
// pressure and the diastolic the mean minus one third.
void read_cuff_error(Object& cuff, const json& sources, MonitorFile& file)
{
    if (!cuff.has("error")) return;
    Object error(cuff.at("error"), "cuff.error");
    CuffError& e = file.cuff_error;
    e.described = true;
    e.between_share = error.number("between_share", 0, 1);
    e.autocorrelation = error.number("autocorrelation", 0, 0.999);
    e.mean_bias = error.number("mean_bias", -100, 100);
    e.systolic_crossover = error.number("systolic_crossover", 0, 300);
    e.level_slope = error.number("level_slope", -1, 1);
    error.source(sources);
    error.done();

    const double s = file.parameters[file.systolic].cuff_error_sd, m = file.parameters[file.mean].cuff_error_sd,
                 d = file.parameters[file.diastolic].cuff_error_sd;
    const double pulse_variance = 1.5 * (s * s + 2 * d * d - 3 * m * m);
    e.mean_sd = m;
    e.pulse_sd = pulse_variance > 0 ? std::sqrt(pulse_variance) : 0;
    const double covariance = 0.75 * (s * s - m * m - pulse_variance * 4 / 9);
    e.correlation = m > 0 && e.pulse_sd > 0 ? covariance / (m * e.pulse_sd) : 2;
    if (!(e.correlation >= -1 && e.correlation <= 1))
        fault("cuff.error", "cannot give the cuff_error_sd of the systolic, mean and diastolic (" + number_text(s) + ", " +
                                number_text(m) + ", " + number_text(d) +
                                "): with the systolic the mean plus two thirds of the pulse pressure and the diastolic "
                                "the mean minus one third, no spreads of the mean and of the pulse pressure give them");
}

// An artefact's rate: per_hour (per_reading for the cuff) at any time, or "phases", each with its own
// rate; or, for a parameter's channel, "cuff_arm" and per_reading (onsets at the cuff's inflations).
void read_rate(Object& entry, MonitorFile& file, Artefact& a)
{
    const bool cuff = a.channel == "cuff";
    if (entry.has("cuff_arm")) {
        if (cuff || a.channel == "arterial")
            fault(entry.path("cuff_arm"), "is set on the pressures: it is for a signal that the cuff's inflations disturb");
        for (const char* other : {"per_hour", "phases"})
            if (entry.has(other)) fault(entry.path(other), "is set beside \"cuff_arm\", whose onsets are the cuff's inflations");
        a.cuff_arm = entry.number("cuff_arm", 0, 1);
        a.per_reading = entry.number("per_reading", 0, 1);
        return;
    }
    const char* rate = cuff ? "per_reading" : "per_hour";
    const double most = cuff ? 1 : 3600;
    if (!entry.has("phases")) {
        (cuff ? a.per_reading : a.per_hour) = entry.number(rate, 0, most);
        return;
    }
    if (entry.has(rate)) fault(entry.path(rate), "is set beside \"phases\", which give the rate of each phase");
    const json& phases = entry.at("phases");
    if (!phases.is_array() || phases.empty() || phases.size() > 20)
        fault(entry.path("phases"), "is not an array of 1 to 20 phases");
    for (std::size_t k = 0; k < phases.size(); ++k) {
        Object phase(phases[k], entry.path("phases") + "[" + std::to_string(k) + "]");
        Phase p;
        p.from = static_cast<std::size_t>(event_index(file.events, phase.text("from")));
        if (phase.has("to")) {
            p.to = event_index(file.events, phase.text("to"));
            if (static_cast<std::size_t>(p.to) == p.from) fault(phase.path("to"), "is the event of \"from\": the phase would be empty");
        }
        p.rate = phase.number(rate, 0, most);
        phase.done();
        a.phases.push_back(p);
    }
}

// ramp_s: a level reached and left over a few seconds (a flush), not on a cuff's single reading.
void read_ramp(Object& entry, Artefact& a)
{
    if (!entry.has("ramp_s")) return;
    if (a.shape != Artefact::Shape::level) fault(entry.path("ramp_s"), "is set on an artefact whose shape is not level");
    if (a.channel == "cuff") fault(entry.path("ramp_s"), "is set on a cuff artefact (one reading)");
    a.ramp_s = entry.number("ramp_s", 0, 3600);
}

}  // namespace

MonitorFile read_monitor_file(const std::string& path, const std::vector<std::string>& model_parameters)
{
    const json document = bdd::parse_json_document(read_file(path));
    Object root(document, "");
    MonitorFile file;
    if (root.number("format", 1, 1) != 1) fault("format", "is not 1");
    const json& sources = root.sources();

    // The monitored parameters: those of the model, in the model's order, described or not.
    Object parameters(root.at("parameters"), "parameters");
    for (std::size_t column = 0; column < model_parameters.size(); ++column) {
        const std::string& name = model_parameters[column];
        MonitoredParameter p;
        if (parameters.has(name))
            p = read_parameter(parameters.at(name), parameters.path(name), sources, file.events);
        else
            p.described = false;
        p.name = name;
        p.column = column;
        file.parameters.push_back(p);
    }
    // Described parameters that the data set does not have: known to the model, they are checked and
    // left out.
    std::vector<std::string> absent;
    for (const auto& item : root.at("parameters").items()) {
        if (std::find(model_parameters.begin(), model_parameters.end(), item.key()) != model_parameters.end()) continue;
        if (!in_vocabulary(item.key()))
            fault("parameters." + item.key(), "names no parameter of the data set nor of the model");
        read_parameter(item.value(), parameters.path(item.key()), sources, file.events);
        absent.push_back(item.key());
    }

    const auto monitored = [&](const std::string& member, const std::string& name) {
        for (std::size_t j = 0; j < file.parameters.size(); ++j)
            if (file.parameters[j].name == name && file.parameters[j].described) return j;
        fault(member, "is \"" + name + "\", not a monitored parameter (one of \"parameters\")");
    };
    Object pressures(root.at("pressures"), "pressures");
    file.systolic = monitored("pressures.systolic", pressures.text("systolic"));
    file.mean = monitored("pressures.mean", pressures.text("mean"));
    file.diastolic = monitored("pressures.diastolic", pressures.text("diastolic"));
    pressures.done();
    if (file.systolic == file.mean || file.mean == file.diastolic || file.systolic == file.diastolic)
        fault("pressures", "names one parameter twice");
    // The model's own pressures are its systolic, mean and diastolic ones, in this order.
    const std::vector<std::string> named = {file.parameters[file.systolic].name, file.parameters[file.mean].name,
                                            file.parameters[file.diastolic].name};
    std::vector<std::string> sorted_named = named, model_pressures = {"PAS", "PAM", "PAD"};
    std::sort(sorted_named.begin(), sorted_named.end());
    std::sort(model_pressures.begin(), model_pressures.end());
    if (sorted_named == model_pressures && named != std::vector<std::string>{"PAS", "PAM", "PAD"})
        fault("pressures", "maps systolic, mean and diastolic to " + named[0] + ", " + named[1] + " and " + named[2] +
                               ", not to PAS, PAM and PAD");
    for (std::size_t j : {file.systolic, file.mean, file.diastolic}) {
        const json& entry = root.at("parameters").at(file.parameters[j].name);
        if (!entry.contains("cuff_error_sd"))
            fault("parameters." + file.parameters[j].name + ".cuff_error_sd", "is missing (a pressure)");
        if (entry.contains("cycle_s"))
            fault("parameters." + file.parameters[j].name + ".cycle_s", "is set on a pressure (its readings are the cuff's)");
    }

    Object arterial(root.at("arterial_line"), "arterial_line");
    file.arterial_probability = arterial.number("probability", 0, 1);
    read_line_form_factor(arterial, file);
    arterial.source(sources);
    arterial.done();

    Object cuff(root.at("cuff"), "cuff");
    const json& cycles = cuff.at("cycles_s");
    if (!cycles.is_object() || cycles.empty()) fault("cuff.cycles_s", "is not an object of cycle: weight");
    double total = 0;
    for (const auto& item : cycles.items()) {
        const std::string member = "cuff.cycles_s." + item.key();
        std::size_t used = 0;
        int cycle = 0;
        try {
            cycle = std::stoi(item.key(), &used);
        } catch (const std::exception&) {
        }
        if (used != item.key().size() || cycle < 30 || cycle > 3600)
            fault(member, "names no cycle: a whole number of seconds from 30 to 3600");
        if (!item.value().is_number() || !(item.value().get<double>() >= 0 && item.value().get<double>() <= 1e6))
            fault(member, "is " + shown_value(item.value()) + ", not a weight (a number from 0 to 1e+06)");
        file.cuff_cycles_s.push_back(cycle);
        file.cuff_weights.push_back(item.value().get<double>());
        total += item.value().get<double>();
    }
    if (total <= 0) fault("cuff.cycles_s", "has no weight above 0");
    file.cuff_failed_reading = cuff.number("failed_reading", 0, 1);
    file.cuff_gap_probability = cuff.number("gap_probability", 0, 1);
    file.cuff_gap_duration_s = cuff.span("gap_duration_s", 0, 86400);
    read_cuff_error(cuff, sources, file);
    cuff.source(sources);
    cuff.done();

    Object window(root.at("window"), "window");
    const json& after = window.at("start_after");
    if (!after.is_array()) fault("window.start_after", "is not an array of event names");
    for (const json& name : after) {
        if (!name.is_string()) fault("window.start_after", "holds " + shown_value(name) + ", not an event name");
        file.start_after.push_back(name.get<std::string>());
    }
    file.start_delay_s = window.span("start_delay_s", 0, 86400);
    file.end_at = window.text("end_at");
    file.end_delay_s = window.span("end_delay_s", 0, 86400);
    window.source(sources);
    window.done();

    Object hypotension(root.at("hypotension"), "hypotension");
    file.hypotension_below = hypotension.number("below", 0, 1000);
    file.hypotension_min_duration_s = hypotension.number("min_duration_s", 0, 86400);
    hypotension.source(sources);
    hypotension.done();

    const json& artefacts = root.at("artefacts");
    if (!artefacts.is_array() || artefacts.size() > 200) fault("artefacts", "is not an array of at most 200 artefacts");
    for (std::size_t k = 0; k < artefacts.size(); ++k) {
        Object entry(artefacts[k], "artefacts[" + std::to_string(k) + "]");
        Artefact a;
        a.kind = entry.text("kind");
        if (const std::string wrong = label_fault(a.kind); !wrong.empty()) fault(entry.path("kind"), wrong);
        a.channel = entry.text("channel");
        const bool pressures_channel = a.channel == "arterial" || a.channel == "cuff";
        const bool left_out = std::find(absent.begin(), absent.end(), a.channel) != absent.end();
        if (!pressures_channel && !left_out) {
            const std::size_t j = monitored(entry.path("channel"), a.channel);
            if (file.is_pressure(j))
                fault(entry.path("channel"), "is a pressure: its channel is \"arterial\" or \"cuff\"");
        }
        read_rate(entry, file, a);
        if (a.channel != "cuff") a.duration_s = entry.span("duration_s", 1, 86400);
        a.shape = shape_of(entry.path("shape"), entry.text("shape"));
        if (a.shape == Artefact::Shape::level) {
            const double level = entry.number("value", -1e6, 1e6);
            a.amount = {level, level};
        } else if (a.shape != Artefact::Shape::blank) {
            a.amount = entry.span(a.shape == Artefact::Shape::damped ? "factor" : "amount",
                                  a.shape == Artefact::Shape::random ? -1e6 : 0, 1e6);
        }
        if (a.shape == Artefact::Shape::damped && !pressures_channel)
            fault(entry.path("shape"), "is \"damped\", which acts on the pressures only");
        read_ramp(entry, a);
        entry.source(sources);
        entry.done();
        if (!left_out) file.artefacts.push_back(a);
    }
    root.done();
    return file;
}

}  // namespace cohort
