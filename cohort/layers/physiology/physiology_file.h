#pragma once
// The physiology file (--physiology FILE, docs/physiology.md): how the patients of a data set differ
// in their responses, how their pressures and heart rate drift and regulate, how a relaxant's
// doses block the train-of-four, and (optionally) when the drugs are given (schedule.h). Every group of figures names its source (a key of "sources", or
// "assumption").

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "layers/physiology/schedule.h"

namespace cohort {

// A log-normal factor of mean 1 and the given coefficient of variation (0: always 1).
struct Spread {
    double cv = 0;
};

// The drawn quants of the events of a class on some parameters are multiplied by a factor drawn
// per patient, times the class's mean on that parameter (1 unless the file gives one).
struct Sensitivity {
    std::string name;
    std::vector<std::string> events;
    std::vector<std::size_t> parameters;  // among the model's parameters
    std::vector<double> means;            // one per entry of `parameters`
    Spread spread;
};

// A mean-reverting (Ornstein-Uhlenbeck) process: its SD, drawn per patient (log-normal of mean
// `sd` and CV `sd_cv`), and its time constant.
struct Drift {
    double sd = 0;
    double sd_cv = 0;
    double time_constant_min = 1;
};

struct Baroreflex {
    double gain = 0;       // bpm of heart rate per mmHg of mean pressure, the mean across patients
    Spread spread;         // of the gain
    double reset_min = 1;  // the time constant of the set point following the mean pressure
    double agent_depression = 0;  // the share of the gain lost at the agent's full effect
    std::vector<std::string> hypnotic_events;
    double hypnotic_depression = 0;  // the share of the gain lost at a hypnotic's bolus
    double hypnotic_half_life_min = 1;
};

struct Relaxant {
    std::vector<std::string> events;
    double first_dose = 0;   // in multiples of its ED95, the first dose of the profile
    double repeat_dose = 0;  // each later one
    double fast_share = 0;   // of the dose, in the fast-falling part of the plasma curve
    double fast_half_life_min = 1;
    double slow_half_life_min = 1;
    double ke0 = 1;  // per minute, plasma to effect site
};

struct Block {
    std::vector<Relaxant> relaxants;
    double c50 = 1;  // the effect-site concentration (ED95 multiples) at a TOF ratio of 50 %
    double hill = 1;
    Spread c50_spread;
    Spread elimination_spread;  // of both half-lives, per patient
    double agent_potentiation = 0;  // the share of c50 lost at the agent's full effect
    std::vector<std::string> reversal_events;
    double reversal_antagonism = 0;  // c50 is multiplied by 1 + antagonism at the reversal's full effect
    double reversal_onset_min = 1;
};

struct PhysiologyFile {
    // The model's parameters the layer reads and changes.
    std::size_t heart_rate = 0, systolic = 0, mean = 0, diastolic = 0;
    bool has_agent = false, has_block = false;
    std::size_t agent = 0, block_parameter = 0;
    double agent_full_effect = 1;  // the agent's value (end-tidal %) at its full effect

    std::vector<Sensitivity> sensitivities;
    double max_quant = 1;  // a quant scaled up stays at or below it (or its drawn value, if higher)
    std::unordered_map<std::string, std::size_t> sensitivity_of;  // event name: its class
    std::vector<std::size_t> tone_parameters;
    Spread tone;
    Drift pressure_drift, heart_rate_drift;
    Baroreflex baroreflex;
    Block block;
    Schedule schedule;  // none without the member "schedule"
};

// Reads and checks the file against the model's parameters; a fault is a std::runtime_error naming
// the member ("member \"block.hill\": ...").
PhysiologyFile read_physiology_file(const std::string& path, const std::vector<std::string>& model_parameters);

}  // namespace cohort
