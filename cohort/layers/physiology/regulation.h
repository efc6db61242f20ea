#pragma once
// The slow drift and the baroreflex of one profile, applied to the true values of each sample.
//
//   drift        two mean-reverting processes (Ornstein-Uhlenbeck, exact at the sampling period:
//                x' = a x + sd sqrt(1 - a^2) z, a = exp(-period / time constant), z from the stream),
//                one added to the three pressures alike (so that the derivation keeps them
//                coherent), one to the heart rate; both start at 0 and draw at every sample.
//   baroreflex   the heart rate moves by -gain x (MAP - set point), where the set point follows the
//                mean pressure with the reset time constant; the gain is the patient's, depressed by
//                the agent (share agent_depression at its full effect, linear in between) and by a
//                hypnotic's bolus (share hypnotic_depression at the bolus, halving every half-life).
// The heart rate and the pressures stay at or above 0.

#include <vector>

#include "dataset/layer_stream.h"
#include "layers/physiology/body.h"
#include "layers/physiology/physiology_file.h"

namespace cohort {

class Regulation {
public:
    Regulation(const PhysiologyFile& file, int period);
    // For a new profile: its traits, its hypnotic boluses (times in seconds, in order).
    void start(const BodyTraits& body, const std::vector<long long>* hypnotic_times);
    void adjust(long long time, std::vector<float>& values, LayerStream& stream);

private:
    double hypnotic_effect(long long time) const;

    const PhysiologyFile& file_;
    double period_min_;
    double pressure_decay_, heart_rate_decay_, reset_decay_;
    double pressure_noise_ = 0, heart_rate_noise_ = 0;  // the profile's: sd sqrt(1 - a^2)
    double gain_ = 0;
    const std::vector<long long>* hypnotic_times_ = nullptr;
    double pressure_ = 0, heart_rate_ = 0, set_point_ = 0;
    bool first_ = true;
};

}  // namespace cohort
