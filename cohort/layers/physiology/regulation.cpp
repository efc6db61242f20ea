#include "layers/physiology/regulation.h"

#include <algorithm>
#include <cmath>

namespace cohort {

Regulation::Regulation(const PhysiologyFile& file, int period)
    : file_(file), period_min_(period / 60.0),
      pressure_decay_(std::exp(-period_min_ / file.pressure_drift.time_constant_min)),
      heart_rate_decay_(std::exp(-period_min_ / file.heart_rate_drift.time_constant_min)),
      reset_decay_(std::exp(-period_min_ / file.baroreflex.reset_min))
{
}

void Regulation::start(const BodyTraits& body, const std::vector<long long>* hypnotic_times)
{
    pressure_noise_ = body.pressure_drift_sd * std::sqrt(1 - pressure_decay_ * pressure_decay_);
    heart_rate_noise_ = body.heart_rate_drift_sd * std::sqrt(1 - heart_rate_decay_ * heart_rate_decay_);
    gain_ = body.baroreflex_gain;
    hypnotic_times_ = hypnotic_times;
    pressure_ = heart_rate_ = set_point_ = 0;
    first_ = true;
}

double Regulation::hypnotic_effect(long long time) const
{
    double effect = 0;
    for (long long bolus : *hypnotic_times_) {
        if (bolus > time) break;
        const double minutes = (time - bolus) / 60.0;
        effect = std::max(effect, std::exp2(-minutes / file_.baroreflex.hypnotic_half_life_min));
    }
    return effect;
}

void Regulation::adjust(long long time, std::vector<float>& values, LayerStream& stream)
{
    pressure_ = pressure_decay_ * pressure_ + pressure_noise_ * stream.normal();
    heart_rate_ = heart_rate_decay_ * heart_rate_ + heart_rate_noise_ * stream.normal();
    for (std::size_t k : {file_.systolic, file_.mean, file_.diastolic})
        values[k] = std::max(0.0f, static_cast<float>(values[k] + pressure_));

    const double map = values[file_.mean];
    if (first_) {
        set_point_ = map;
        first_ = false;
    }
    const Baroreflex& reflex = file_.baroreflex;
    double gain = gain_ * (1 - reflex.hypnotic_depression * hypnotic_effect(time));
    if (file_.has_agent)
        gain *= 1 - reflex.agent_depression * std::clamp(values[file_.agent] / file_.agent_full_effect, 0.0, 1.0);
    const double reflex_change = -gain * (map - set_point_);
    set_point_ = map + reset_decay_ * (set_point_ - map);
    values[file_.heart_rate] =
        std::max(0.0f, static_cast<float>(values[file_.heart_rate] + heart_rate_ + reflex_change));
}

}  // namespace cohort
