// Response curves: the stationary oscillation and the increase (4) and decrease (5) curves.
// Every function returns the change that the impact adds to its parameter at this sample; all
// arithmetic on values is single precision.

#include <algorithm>
#include <climits>
#include <string>

#include "bdd/Impact.h"
#include "bdd/errors.h"
#include "bdd/text_format.h"

using bdd::fail;
using bdd::fixed6;
using bdd::precondition;

namespace
{

// Spread of the plateau oscillation, as a fraction of the plateau level.
constexpr float plateau_spread = 0.0499f;

const char* curve_name(int sign)
{
    return sign > 0 ? "quantify_impact_4" : "quantify_impact_5";
}

// The reports of the curves' preconditions, kept out of the way of the checks made at every sample.
[[noreturn, gnu::cold, gnu::noinline]] void not_one_amplitude(const char* where, float quant, float objective)
{
    precondition(std::string("class Impact: ") + where + ", exactly one of quant (" + fixed6(quant) +
                 ") and objective (" + fixed6(objective) + ") must be non-zero");
}

[[noreturn, gnu::cold, gnu::noinline]] void objective_on_wrong_side(int sign, const char* where,
                                                                    float objective, float begin_value)
{
    precondition(std::string("class Impact: ") + where + ", objective " + fixed6(objective) + " must be " +
                 (sign > 0 ? "above" : "below") + " the begin value " + fixed6(begin_value));
}

[[noreturn, gnu::cold, gnu::noinline]] void step_not_positive(const char* where, int delta_t)
{
    precondition(std::string("class Impact: ") + where + ", the sampling step " + std::to_string(delta_t) +
                 " must be positive");
}

[[noreturn, gnu::cold, gnu::noinline]] void empty_delay(const char* where)
{
    precondition(std::string("class Impact: ") + where + ", the delay holds no sample");
}

[[noreturn, gnu::cold, gnu::noinline]] void infinite_plateau_in_decay(int sign, int sample_index)
{
    precondition(std::string("class Impact: ") + curve_name(sign) +
                 ", an infinite plateau (trendE 0) reached its decay at sample_index " +
                 std::to_string(sample_index));
}

} // namespace

void Impact::keep_sample_plan()
{
    steady_first = 1;
    steady_last = 0;
    plateau_half_spread = 0.0f;
    ramp_last = 0;
    ramp_step = 0.0f;
    decay_first = 1;
    decay_last = 0;
    decay_incr = 0.0f;
    if (!durations_converted || !(delta_t > 0) || (trend != 4 && trend != 5)) return;
    if ((quant != 0.0f) == (objective != 0.0f)) return; // the curve reports it at each sample
    const int sign = trend == 4 ? +1 : -1;
    // The phase at index k compares delta_t x k with the limits: k is on the ramp up when
    // k <= floor(delay / delta_t), on the plateau when floor(delay / delta_t) < k <=
    // floor((delay + plateau) / delta_t).
    const long long delay_last = last_index_within(delay_converted);
    const long long nb_sample = delay_converted / delta_t;
    const float a = amplitude_value(sign);
    if (nb_sample > 0 && amplitude_valid(a)) {
        ramp_last = static_cast<int>(std::min<long long>(delay_last, INT_MAX));
        ramp_step = delay_step(sign, a, nb_sample);
    }
    // Index 1 jumps at once, on the plateau as in the decay.
    const long long plateau_last = last_index_within(delay_converted + plateauDur_converted);
    const auto keep_window = [](long long first, long long last, int& kept_first, int& kept_last) {
        first = std::max(first, 2LL);
        if (first > last || first > INT_MAX) return false;
        kept_first = static_cast<int>(first);
        kept_last = static_cast<int>(std::min<long long>(last, INT_MAX));
        return true;
    };
    if (keep_window(delay_last + 1, plateau_last, steady_first, steady_last))
        plateau_half_spread = plateau_level(sign) * plateau_spread / 2;
    // In its decay past both the ramp and the plateau. The decay of an infinite plateau, and an
    // objective on the wrong side, are reported by the curve.
    const long long decay_from = std::max(delay_last, plateau_last) + 1;
    if (trendE == 1 && amplitude_valid(a) &&
        keep_window(decay_from, last_index_within(2 * delay_converted + plateauDur_converted), decay_first,
                    decay_last))
        decay_incr = decay_step(a, decay_samples("keep_sample_plan"));
}

void Impact::require_one_amplitude(const char* where) const
{
    if ((quant != 0.0f) == (objective != 0.0f)) not_one_amplitude(where, quant, objective);
}

float Impact::amplitude_value(int sign) const
{
    if (quant != 0.0f) return begin_value * quant;
    return sign > 0 ? objective - begin_value : begin_value - objective;
}

bool Impact::amplitude_valid(float a) const
{
    return quant != 0.0f || a > 0.0f;
}

float Impact::amplitude(int sign, const char* where) const
{
    const float a = amplitude_value(sign);
    if (!amplitude_valid(a)) objective_on_wrong_side(sign, where, objective, begin_value);
    return a;
}

float Impact::delay_step(int sign, float a, long long nb_sample)
{
    const float incr = a / static_cast<float>(nb_sample);
    return sign > 0 ? incr : -incr;
}

long long Impact::delay_samples(const char* where) const
{
    if (!(delta_t > 0)) step_not_positive(where, delta_t);
    return delay_c() / delta_t;
}

long long Impact::decay_samples(const char* where) const
{
    if (!(delta_t > 0)) step_not_positive(where, delta_t);
    const long long tmp = (delay_c() + plateauDur_c()) % delta_t;
    return (delay_c() + tmp) / delta_t;
}

void Impact::invalid_phase(int sign) const
{
    bdd::fail_because(std::string("class Impact: in function ") + curve_name(sign) + ", invalid phase found!");
}

float Impact::curve_delay(int sign)
{
    const char* where = sign > 0 ? "quantify_impact_delay_4" : "quantify_impact_delay_5";
    require_one_amplitude(where);
    const long long nb_sample = delay_samples(where);
    if (!(nb_sample > 0)) empty_delay(where);
    return delay_step(sign, amplitude(sign, where), nb_sample);
}

float Impact::curve_plateau(int sign, bool plateau_oscillation, bdd::Draws& draws)
{
    const char* where = sign > 0 ? "quantify_impact_plateau_4" : "quantify_impact_plateau_5";
    require_one_amplitude(where);
    if (!plateau_oscillation && sample_index != 1) return 0.0f;
    const float oscillation =
        plateau_oscillation ? quantify_impact_stationary(plateau_level(sign), plateau_spread, draws) : 0.0f;
    if (sample_index == 1) {
        // The delay held no sample: the whole amplitude at the first evaluation.
        const float a = amplitude(sign, where);
        return sign > 0 ? a : -a;
    }
    return oscillation;
}

float Impact::plateau_level(int sign) const
{
    if (quant == 0.0f) return objective;
    return sign > 0 ? (begin_value * quant) + begin_value : begin_value - (begin_value * quant);
}

float Impact::curve_decay(int sign)
{
    // An infinite plateau never ends.
    if (!(trendE == 1)) infinite_plateau_in_decay(sign, sample_index);
    const char* where = sign > 0 ? "quantify_impact_decay_4" : "quantify_impact_decay_5";
    require_one_amplitude(where);
    if (sample_index == 1) return 0.0f; // started in its decay: the effect never appeared
    const long long nb_sample = decay_samples(where);
    const float var = oscillation_taken_back();
    const float a = amplitude(sign, where);
    return decay_change(sign, var, decay_step(a, nb_sample));
}

float Impact::decay_step(float a, long long nb_sample)
{
    return nb_sample != 0 ? a / static_cast<float>(nb_sample) : a;
}

float Impact::curve_deactivated(int sign)
{
    const char* where = sign > 0 ? "quantify_impact_deactivated_4" : "quantify_impact_deactivated_5";
    if (sample_index == 1) return 0.0f;
    if (with_in_decay(sample_index - 1)) return 0.0f; // the decay took the effect back already
    require_one_amplitude(where);
    // The decay held no sample: the whole effect is taken back at once.
    const float a = amplitude(sign, where);
    return sign > 0 ? -a : a;
}
