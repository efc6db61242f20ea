#pragma once
// One clinician at the side of one profile: the policy's rules with the values drawn for this
// clinician, watching the values of each sample and deciding when to give an event.

#include <string>
#include <vector>

#include "dataset/layer_stream.h"
#include "layers/clinician/policy.h"
#include "layers/layer.h"

namespace cohort {

// What a rule did: the sample that fired it (its time and the value seen, with its label when it was
// a value on display) and the time its event is given.
struct ClinicianAction {
    std::size_t rule = 0;
    float value = 0;
    long long fired = 0;
    long long placed = 0;
    const std::string* label = nullptr;  // none: a true value
};

class Clinician {
public:
    explicit Clinician(const ClinicianPolicy& policy);

    // A new profile: the rules on for this clinician and their values, drawn from its stream in a
    // fixed order (one draw per group, then per rule its level, hold, delay and refractory time, its
    // chance of acting when the rule has one, and its minutes before the end of its phase when it
    // has them). The stream is kept for the profile: a rule with a chance of acting draws at each
    // time it would fire whether the clinician acts.
    void start(LayerStream& stream);
    // The profile's events rows (before its series): where the rules' phases start and end, and the
    // time line's last time, after which nothing is given.
    void event_row(int time, const std::string& event);
    // Its begin row: the start of a fall.
    void begin_row(const std::vector<float>& values) { start_values_ = values; }
    // A sample: appends to `fired` the actions that it fires. The rules read what `shown` displays
    // when a layer shows the values (nothing on display: no condition is met), else the true values.
    void sample(long long time, const std::vector<float>& values, const ShownRow* shown,
                std::vector<ClinicianAction>& fired);

    // Whether rule k is on for this clinician, and its drawn level.
    bool on(std::size_t k) const { return drawn_[k].on; }
    double level(std::size_t k) const { return drawn_[k].level; }

private:
    struct Drawn {
        bool on = true;
        double level = 0;
        long long held = 0;
        long long delay = 0;
        long long refractory = 0;
        double acts = 1;
        long long before = 0;  // seconds before the first row of `before`
    };
    struct State {
        long long since = -1;  // the first sample of the condition held so far; -1: not met
        int readings = 0;      // the readings since then (of a value on display)
        long long free_at = 0;  // no firing before
        int given = 0;
        long long from = 0;     // the phase: [from, until)
        long long until = -1;   // -1: to the end
        bool reached = false;   // the event of `after` was seen (or there is none)
        bool armed = false;     // for a recovery: the value was at or under the level in the phase
    };

    bool met(const ClinicianRule& rule, const Drawn& drawn, const State& state, float value) const;

    const ClinicianPolicy& policy_;
    std::vector<Drawn> drawn_;
    std::vector<State> state_;
    std::vector<float> start_values_;
    long long last_time_ = 0;
    LayerStream* stream_ = nullptr;
};

}  // namespace cohort
