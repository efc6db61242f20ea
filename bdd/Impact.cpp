// The impact record: construction checks, draws, setters, units, activation, phase windows, text.

#include "bdd/Impact.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "bdd/draws.h"
#include "bdd/errors.h"
#include "bdd/text_format.h"

using bdd::fail;
using bdd::fixed6;
using bdd::precondition;

namespace
{

template <class List> bool is_one_of(const List& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The text that bdd::precondition reports for `sentence`.
std::string precondition_text(const std::string& sentence)
{
    return "ERROR: " + sentence + "\n";
}

template <class T> bool within(T value, T inf, T sup)
{
    return inf <= value && value <= sup;
}

// Seconds in one unit, or 0 for an unknown unit.
long long seconds_per(std::string_view unity)
{
    if (unity == "s") return 1;
    if (unity == "mn") return 60;
    if (unity == "h") return 3600;
    return 0;
}

enum class Conversion { done, unknown_unit, out_of_int };

// nb_time from `unity` into `target_unity` ("s", "mn", "h") in integer arithmetic, divisions
// truncating toward zero; `result` is set when the conversion is done.
Conversion convert(int nb_time, const std::string& unity, const std::string& target_unity, int& result)
{
    if (unity == target_unity) {
        result = nb_time;
        return Conversion::done;
    }
    const long long from = seconds_per(unity);
    const long long to = seconds_per(target_unity);
    if (from == 0 || to == 0) return Conversion::unknown_unit;
    const long long converted = from > to ? nb_time * (from / to) : nb_time / (to / from);
    if (!(converted >= INT_MIN && converted <= INT_MAX)) return Conversion::out_of_int;
    result = static_cast<int>(converted);
    return Conversion::done;
}

} // namespace

Impact::Impact() = default;

Impact::Impact(const Impact& other) = default;

Impact::Impact(std::string param, int d_inf, int d_sup, std::string d_unity, int dur_inf, int dur_sup,
               std::string dur_unity, int trend_, int trendE_, float quant_inf_, float quant_sup_,
               float objective_inf_, float objective_sup_)
    : parameter(std::move(param)), delay_inf(d_inf), delay_sup(d_sup), delay_unity(std::move(d_unity)),
      plateauDur_inf(dur_inf), plateauDur_sup(dur_sup), plateauDur_unity(std::move(dur_unity)), trend(trend_),
      trendE(trendE_), quant_inf(quant_inf_), quant_sup(quant_sup_), objective_inf(objective_inf_),
      objective_sup(objective_sup_)
{
    const std::string fault = range_fault();
    if (!fault.empty()) fail(fault);
}

std::string Impact::range_fault() const
{
    const std::pair<int, const char*> counts[] = {{delay_inf, "delay_inf"},
                                                  {delay_sup, "delay_sup"},
                                                  {plateauDur_inf, "plateauDur_inf"},
                                                  {plateauDur_sup, "plateauDur_sup"}};
    for (const auto& [value, name] : counts) {
        if (!(value >= 0))
            return precondition_text(std::string("class Impact: constructor, ") + name + " " +
                                     std::to_string(value) + " must be at least 0");
    }
    const std::pair<float, const char*> amounts[] = {{quant_inf, "quant_inf"},
                                                     {quant_sup, "quant_sup"},
                                                     {objective_inf, "objective_inf"},
                                                     {objective_sup, "objective_sup"}};
    for (const auto& [value, name] : amounts) {
        if (!(value >= 0.0f))
            return precondition_text(std::string("class Impact: constructor, ") + name + " " + fixed6(value) +
                                     " must be at least 0");
    }
    for (const std::string* unity : {&delay_unity, &plateauDur_unity}) {
        if (!is_one_of(possible_unity, *unity))
            return "Error: class Impact: constructor, \"" + *unity + "\" is an invalid unity!\n";
    }
    if (!is_one_of(possible_param, parameter))
        return "ERROR: class Impact: " + parameter + " is not a valid monitoring parameter!\n";
    if (delay_sup < delay_inf)
        return "ERROR: class Impact: constructor, delay_inf must be less than or equal to delay_sup!\n";
    if (plateauDur_sup < plateauDur_inf)
        return "ERROR: class Impact: constructor, plateauDur_inf must be less than or equal to "
               "plateauDur_sup!\n";
    if (trend < 0 || trend > 5) return "ERROR: class Impact: constructor, given trend is invalid!\n";
    if (trendE != 0 && trendE != 1) return "ERROR: class Impact: constructor, given trendE is invalid!\n";
    if (trendE == 0 && !(plateauDur_unity == "mn" && plateauDur_inf == 1000 && plateauDur_sup == 1000))
        return precondition_text(
            "class Impact: constructor, trendE 0 (infinite plateau) needs the plateau range [1000,1000] mn, "
            "not [" +
            std::to_string(plateauDur_inf) + "," + std::to_string(plateauDur_sup) + "] " + plateauDur_unity);
    if (quant_inf > quant_sup)
        return "ERROR: class Impact: constructor, quant_inf must be less than or equal to quant_sup!\n";
    if (objective_inf > objective_sup)
        return "ERROR: class Impact: constructor, objective_inf must be less than or equal to objective_sup!\n";
    return "";
}

std::string Impact::fault() const
{
    std::string fault = range_fault();
    if (fault.empty()) fault = drawn_fault();
    if (fault.empty()) fault = kind_fault();
    return fault;
}

std::string Impact::drawn_fault() const
{
    auto outside = [](const char* name, const std::string& value, const std::string& inf, const std::string& sup) {
        return precondition_text(std::string("class Impact: the drawn ") + name + " " + value + " lies outside [" +
                                 inf + "," + sup + "]");
    };
    if (delay != -1 && !within(delay, delay_inf, delay_sup))
        return outside("delay", std::to_string(delay), std::to_string(delay_inf), std::to_string(delay_sup));
    if (plateauDur != -1 && !within(plateauDur, plateauDur_inf, plateauDur_sup))
        return outside("plateauDur", std::to_string(plateauDur), std::to_string(plateauDur_inf),
                       std::to_string(plateauDur_sup));
    if (quant != -1.0f && !within(quant, quant_inf, quant_sup))
        return outside("quant", fixed6(quant), fixed6(quant_inf), fixed6(quant_sup));
    if (objective != -1.0f && !within(objective, objective_inf, objective_sup))
        return outside("objective", fixed6(objective), fixed6(objective_inf), fixed6(objective_sup));
    return "";
}

int Impact::one_valid_delay(bdd::Draws& draws) const
{
    return random_int(delay_inf, delay_sup, draws);
}
int Impact::one_valid_plateauDur(bdd::Draws& draws) const
{
    return random_int(plateauDur_inf, plateauDur_sup, draws);
}
float Impact::one_valid_quant(bdd::Draws& draws) const
{
    return random_float(quant_inf, quant_sup, draws);
}
float Impact::one_valid_objective(bdd::Draws& draws) const
{
    return random_float(objective_inf, objective_sup, draws);
}

void Impact::check_int_range(int min, int max)
{
    if (min > max)
        bdd::fail_because("class Impact: in function random_int(int min, int max) min should be strictly less than "
             "max! ");
}

int Impact::random_int(int min, int max, bdd::Draws& draws)
{
    check_int_range(min, max);
    // The width is counted in 64 bits so that no range of ints overflows; the result is the same.
    const long long width = static_cast<long long>(max) - min + 1;
    return static_cast<int>(min + draws.next() % width);
}

void Impact::random_float_reversed_range()
{
    bdd::fail_because("class Impact: in function random_float(float min, float max) min should be strictly "
         "less than max! ");
}

void Impact::set_delay(int duration)
{
    if (delay != -1) bdd::fail_because("class Impact: in function set_delay(int), delay has been already set!");
    if (!within(duration, delay_inf, delay_sup))
        bdd::fail_because("class Impact: in function set_delay(int), duration is out of delay interval!");
    delay = duration;
    keep_converted_durations();
}

void Impact::set_plateauDur(int duration)
{
    if (plateauDur != -1)
        bdd::fail_because("class Impact: in function set_plateauDur(int), plateauDur has been already set!");
    if (!within(duration, plateauDur_inf, plateauDur_sup))
        bdd::fail_because("class Impact: in function set_plateauDur(int), duration is out of plateauDur "
             "interval!");
    plateauDur = duration;
    keep_converted_durations();
}

void Impact::set_quant(float val)
{
    if (quant != -1.0f)
        bdd::fail_because("class Impact: in function set_quant(float), quant has been already set!");
    if (!within(val, quant_inf, quant_sup))
        bdd::fail_because("class Impact: in function set_quant(float), val is out of quant interval!");
    quant = val;
    if (sample_index != -1) keep_sample_plan();
}

void Impact::set_objective(float value)
{
    if (objective != -1.0f)
        bdd::fail_because("class Impact: in function set_objective(float), objective has been already set!");
    if (!within(value, objective_inf, objective_sup))
        bdd::fail_because("class Impact: in function set_objective(float), value is out of objective interval!");
    objective = value;
    if (sample_index != -1) keep_sample_plan();
}

void Impact::adjust_quant(float value)
{
    if (quant == -1.0f)
        bdd::fail_because("class Impact: in function adjust_quant(float), quant has not been drawn yet!");
    quant = value;
    if (sample_index != -1) keep_sample_plan();
}

int Impact::convert_to(int nb_time, std::string unity, std::string target_unity)
{
    int result = 0;
    const Conversion conversion = convert(nb_time, unity, target_unity, result);
    if (conversion == Conversion::unknown_unit)
        precondition("class Impact: convert_to, cannot convert from \"" + unity + "\" to \"" + target_unity +
                     "\" (the units are s, mn and h)");
    if (conversion == Conversion::out_of_int)
        precondition("class Impact: convert_to, " + std::to_string(nb_time) + " " + unity +
                     " does not fit in an int once converted to " + target_unity);
    return result;
}

void Impact::activate_impact(int b_time, float b_value, int delta, std::string d_unity)
{
    if (sample_index != -1)
        bdd::fail_because("class Impact: in function activate_impact(...), you try to activate an Impact already "
             "activated!");
    begin_time = b_time;
    begin_value = b_value;
    delta_t = delta;
    delta_t_unity = std::move(d_unity);
    sample_index = 0;
    prev_oscillation_val = 0.0f;
    keep_converted_durations();
}

void Impact::keep_converted_durations()
{
    int delay_in_step_unity = 0;
    int plateau_in_step_unity = 0;
    durations_converted =
        sample_index != -1 &&
        convert(delay, delay_unity, delta_t_unity, delay_in_step_unity) == Conversion::done &&
        convert(plateauDur, plateauDur_unity, delta_t_unity, plateau_in_step_unity) == Conversion::done;
    delay_converted = delay_in_step_unity;
    plateauDur_converted = plateau_in_step_unity;
    // deactivated_now is delta_t * sample_index > limit, that is sample_index > floor(limit / delta_t).
    last_live_index = INT_MIN;
    if (durations_converted && delta_t > 0)
        last_live_index = static_cast<int>(
            std::clamp<long long>(last_index_within(2 * delay_converted + plateauDur_converted), INT_MIN, INT_MAX));
    if (sample_index != -1) keep_sample_plan();
}

long long Impact::converted_now(int duration, const std::string& unity) const
{
    return convert_to(duration, unity, delta_t_unity);
}

long long Impact::elapsed(int index, const char* message) const
{
    int k = 0;
    if (index == -1)
        k = sample_index;
    else if (index >= 1)
        k = index;
    else
        fail(message);
    return static_cast<long long>(delta_t) * k;
}

bool Impact::with_in_delay(int index) const
{
    const long long d = delay_c();
    const long long e = elapsed(
        index,
        "ERROR: class Impact: in function with_in_delay(index) index must be positive or equals -1!\n");
    return e <= d;
}

bool Impact::with_in_plateau(int index) const
{
    const long long d = delay_c();
    const long long p = plateauDur_c();
    const long long e = elapsed(index, "ERROR: class Impact: in function with_in_plateau(index) index must "
                                       "be strictly positive or equals -1!\n");
    if (e <= d) return false;
    return e <= d + p;
}

bool Impact::with_in_decay(int index) const
{
    const long long d = delay_c();
    const long long p = plateauDur_c();
    const long long e = elapsed(
        index,
        "ERROR: class Impact: in function with_in_decay(index) index must be positive or equals -1!\n");
    if (e <= d + p) return false;
    return e <= 2 * d + p;
}

bool Impact::is_deactivated(int index) const
{
    const long long d = delay_c();
    const long long p = plateauDur_c();
    const long long e = elapsed(
        index,
        "ERROR: class Impact: in function is_deactivated(index) index must be positive or equals -1!\n");
    return e > 2 * d + p;
}

std::string Impact::toString() const
{
    return "Class Impact fields: " + parameter + " delay: [" + std::to_string(delay_inf) + "," +
           std::to_string(delay_sup) + "], " + std::to_string(delay) + " " + delay_unity +
           " || plateauDur: [" + std::to_string(plateauDur_inf) + "," + std::to_string(plateauDur_sup) +
           "], " + std::to_string(plateauDur) + " " + plateauDur_unity +
           " || trend = " + std::to_string(trend) + " trendE = " + std::to_string(trendE) + " || quant: [" +
           fixed6(quant_inf) + "," + fixed6(quant_sup) + "], " + fixed6(quant) + " || objective: [" +
           fixed6(objective_inf) + "," + fixed6(objective_sup) + "], " + fixed6(objective) +
           " || sample_index = " + std::to_string(sample_index) + "\n";
}
