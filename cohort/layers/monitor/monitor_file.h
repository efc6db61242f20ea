#pragma once
// The monitor file (--monitor FILE, docs/monitor.md): what a monitor shows of the model's values,
// as data. Every rate and spread names its source (a key of "sources", or "assumption").

#include <cstddef>
#include <string>
#include <vector>

#include "io/json_object.h"

namespace cohort {

// How a monitored parameter's shown value follows its true value.
struct MonitoredParameter {
    std::string name;
    std::size_t column = 0;        // its place among the model's parameters
    double variability_sd = 0;     // short-term physiological variability, autocorrelated
    double autocorrelation_1min = 0;
    double noise_sd = 0;           // measurement noise of a continuous reading (arterial line for pressures)
    double cuff_error_sd = 0;      // a cuff reading against the arterial value (pressures only)
    double resolution = 1;         // shown values are multiples of it
    Span display;                  // shown values are kept inside it
    int cycle_s = 0;               // a reading every cycle_s seconds (a train-of-four); 0: every sample
    bool described = true;         // false: the file says nothing of it, its true value is shown
    int shown_after = -1;          // shown only from the first of this event (MonitorFile::events) on; -1: always
};

// A part of the surgery between two events of the time line (MonitorFile::events): from the first
// `from` to the first `to` after the start of the profile (-1: to the end), with an artefact's rate there.
struct Phase {
    std::size_t from = 0;
    int to = -1;
    double rate = 0;  // per_hour or per_reading, as the artefact's channel counts
};

// One kind of artefact: where it happens, how often, how long, and what it does to the values.
struct Artefact {
    enum class Shape { level, damped, offset, error, random, drop, blank };
    std::string kind;     // the label: one lower-case word
    std::string channel;  // "arterial", "cuff" or the name of a monitored parameter that is not a pressure
    double per_hour = 0;  // onsets per monitored hour (arterial line, parameters)
    double per_reading = 0;  // share of cuff readings
    Span duration_s;
    Shape shape = Shape::level;
    // level: [v, v]; damped: the pulse pressure's factor; offset, error: the size (sign drawn); random:
    // the values; drop: the size of a fall; blank: none (no value shown)
    Span amount;
    std::vector<Phase> phases;  // empty: per_hour or per_reading at any time; else only in these phases
    // >= 0 (a parameter's channel): the artefact strikes at the cuff's inflations, with per_reading, in
    // this share of profiles (the device on the cuff's arm); -1: per_hour or phases
    double cuff_arm = -1;
    double ramp_s = 0;  // level: the value moves to the level and back over ramp_s seconds (0: at once)
};

// The cuff's error against the arterial value when the file describes it (cuff.error): on the mean
// reading and on the estimated pulse pressure, each a bias of the profile plus a part that follows
// from reading to reading (AR(1)), both pairs correlated; and a term of the pressure level.
struct CuffError {
    bool described = false;
    double between_share = 0;       // share of each error's variance that is the profile's own bias
    double autocorrelation = 0;     // of the rest, between successive readings
    double mean_bias = 0;           // the mean reading's average bias where the level term is 0
    double systolic_crossover = 0;  // the level term: level_slope x (true systolic - crossover), on the mean reading
    double level_slope = 0;
    // From the three pressures' cuff_error_sd (monitor_file.cpp): the spreads of the mean reading's
    // and of the pulse pressure's errors, and their correlation.
    double mean_sd = 0, pulse_sd = 0, correlation = 0;
};

struct MonitorFile {
    // The three pressures, indices into `parameters`.
    std::size_t systolic = 0, mean = 0, diastolic = 0;
    std::vector<MonitoredParameter> parameters;  // in the model's order

    double arterial_probability = 0;
    bool line_form_factor = false;  // the arterial line shows its mean at a form factor drawn per profile
    Span form_factor;               // from this range (else at the true values' form factor)
    std::vector<double> cuff_cycles_s;  // drawn with the weights
    std::vector<double> cuff_weights;
    double cuff_failed_reading = 0;
    double cuff_gap_probability = 0;  // per profile
    Span cuff_gap_duration_s;
    CuffError cuff_error;

    std::vector<std::string> start_after;  // monitoring starts after the last of these events
    Span start_delay_s;
    std::string end_at;  // and ends after this one (or at the last sample)
    Span end_delay_s;

    double hypotension_below = 65;  // MAP below it for at least min_duration_s
    double hypotension_min_duration_s = 60;

    std::vector<Artefact> artefacts;
    // The events that bound phases or start a parameter's display, each named once.
    std::vector<std::string> events;

    bool is_pressure(std::size_t parameter) const
    {
        return parameter == systolic || parameter == mean || parameter == diastolic;
    }
};

// Reads and checks the file against the model's parameters; a fault is a std::runtime_error naming
// the member ("member \"cuff.cycles_s\": ..."). The file may describe parameters of the model's
// vocabulary that the data set does not have: they and their artefacts are left out. A parameter of
// the data set that the file does not describe is monitored as its true value (described false).
MonitorFile read_monitor_file(const std::string& path, const std::vector<std::string>& model_parameters);

}  // namespace cohort
