#include "layers/clinician/clinician.h"

#include <algorithm>
#include <cmath>

namespace cohort {

namespace {

long long seconds(LayerStream& stream, const Span& span)
{
    return std::llround(stream.uniform(span.low, span.high));
}

}  // namespace

Clinician::Clinician(const ClinicianPolicy& policy)
    : policy_(policy), drawn_(policy.rules.size()), state_(policy.rules.size())
{
}

void Clinician::start(LayerStream& stream)
{
    const std::vector<ClinicianRule>& rules = policy_.rules;
    // One rule of each group, by weight: the groups in the order of their first rule.
    for (std::size_t k = 0; k < rules.size(); ++k) {
        if (rules[k].group.empty()) {
            drawn_[k].on = true;
            continue;
        }
        bool first = true;
        for (std::size_t j = 0; j < k; ++j) first = first && rules[j].group != rules[k].group;
        if (!first) continue;
        double total = 0;
        for (const ClinicianRule& rule : rules)
            if (rule.group == rules[k].group) total += rule.weight;
        double pick = stream.uniform() * total;
        bool chosen = false;
        std::size_t last = k;
        for (std::size_t j = k; j < rules.size(); ++j) {
            if (rules[j].group != rules[k].group) continue;
            drawn_[j].on = !chosen && pick < rules[j].weight;
            chosen = chosen || drawn_[j].on;
            pick -= rules[j].weight;
            if (rules[j].weight > 0) last = j;
        }
        if (!chosen) drawn_[last].on = true;  // the rounding of the last share
    }
    for (std::size_t k = 0; k < rules.size(); ++k) {
        drawn_[k].level = stream.uniform(rules[k].level.low, rules[k].level.high);
        drawn_[k].held = seconds(stream, rules[k].held_s);
        drawn_[k].delay = seconds(stream, rules[k].delay_s);
        drawn_[k].refractory = seconds(stream, rules[k].refractory_s);
        drawn_[k].acts = rules[k].acts_given ? stream.uniform(rules[k].acts.low, rules[k].acts.high) : 1;
        const Span& before = rules[k].before_min;
        drawn_[k].before = rules[k].before_min_given ? std::llround(60 * stream.uniform(before.low, before.high)) : 0;
        state_[k] = State{};
        state_[k].reached = rules[k].after.empty();
    }
    start_values_.clear();
    last_time_ = 0;
    stream_ = &stream;
}

void Clinician::event_row(int time, const std::string& event)
{
    last_time_ = std::max<long long>(last_time_, time);
    for (std::size_t k = 0; k < policy_.rules.size(); ++k) {
        const ClinicianRule& rule = policy_.rules[k];
        State& state = state_[k];
        if (!state.reached && event == rule.after) {
            state.reached = true;
            state.from = time;
        }
        if (state.until < 0 && !rule.before.empty() && event == rule.before) state.until = time;
    }
}

bool Clinician::met(const ClinicianRule& rule, const Drawn& drawn, const State& state, float value) const
{
    switch (rule.kind) {
    case ClinicianRule::Kind::below:
        return value < drawn.level;
    case ClinicianRule::Kind::above:
        return value > drawn.level;
    case ClinicianRule::Kind::fall:
        return rule.parameter < start_values_.size() &&
               value <= start_values_[rule.parameter] * (1.0 - drawn.level);
    case ClinicianRule::Kind::recovers:
        return state.armed && value > drawn.level;
    }
    return false;
}

void Clinician::sample(long long time, const std::vector<float>& values, const ShownRow* shown,
                       std::vector<ClinicianAction>& fired)
{
    for (std::size_t k = 0; k < policy_.rules.size(); ++k) {
        const ClinicianRule& rule = policy_.rules[k];
        const Drawn& drawn = drawn_[k];
        State& state = state_[k];
        if (!drawn.on) continue;
        const std::size_t p = rule.parameter;
        if (shown != nullptr && !shown->displayed[p]) {
            state.since = -1;
            continue;
        }
        const float value = shown != nullptr ? shown->values[p] : values[p];
        if (rule.kind == ClinicianRule::Kind::recovers && value <= drawn.level && state.reached && time >= state.from)
            state.armed = true;
        if (!met(rule, drawn, state, value)) {
            state.since = -1;
            continue;
        }
        if (state.since < 0) {
            state.since = time;
            state.readings = 0;
        }
        if (shown != nullptr && shown->read[p]) ++state.readings;
        const bool held = shown != nullptr && shown->cycled[p] && rule.held_readings > 0
                              ? state.readings >= rule.held_readings
                              : time - state.since >= drawn.held;
        const long long placed = time + drawn.delay;
        const bool in_phase = state.reached && time >= state.from &&
                              (state.until < 0 || placed < state.until - drawn.before) && placed <= last_time_;
        if (!held || !in_phase || state.given >= rule.at_most || time < state.free_at) continue;
        // A clinician who lets it pass: the condition must hold anew.
        if (rule.acts_given && !(stream_->uniform() < drawn.acts)) {
            state.since = -1;
            continue;
        }
        fired.push_back({k, value, time, placed, shown != nullptr ? shown->labels[p] : nullptr});
        ++state.given;
        state.free_at = placed + drawn.refractory;
        state.since = -1;
        state.armed = false;
    }
}

}  // namespace cohort
