#include "bdd/ImpactGest.h"

#include "bdd/errors.h"
#include "bdd/text_format.h"

using bdd::fail;

namespace
{

// The relative change of trends 2 and 3: at least 0, per a known unit of time.
std::string linear_fault(float var, const std::string& varLin_un)
{
    if (!(var >= 0.0f))
        return "ERROR: class ImpactGest: constructor, varLin " + bdd::fixed6(var) + " must be at least 0\n";
    if (varLin_un != "h" && varLin_un != "mn" && varLin_un != "s")
        return "Error: class ImpactGest: constructor, \"" + varLin_un + "\" is an invalid unity !\n";
    return "";
}

// Trends 2 and 3 have an infinite plateau.
std::string linear_trendE_fault(int trendE)
{
    if (trendE == 1)
        return "ERROR: class ImpactGest: constructor: trend 2 and 3 does not dimp so trendE must equal 0 !\n";
    return "";
}

} // namespace

ImpactGest::ImpactGest() = default;

ImpactGest::ImpactGest(const ImpactGest& other) = default;

ImpactGest::ImpactGest(std::string parameter, int d_inf, int d_sup, std::string d_unity, int dur_inf,
                       int dur_sup, std::string dur_unity, int tren, int trenE, float var,
                       std::string varLin_un)
    : Impact(std::move(parameter), d_inf, d_sup, std::move(d_unity), dur_inf, dur_sup, std::move(dur_unity),
             tren, trenE, 0.0f, 0.0f, 0.0f, 0.0f)
{
    if (const std::string fault = linear_fault(var, varLin_un); !fault.empty()) fail(fault);
    varLin = var;
    varLin_unity = std::move(varLin_un);
    if (tren != 2 && tren != 3)
        bdd::fail_because("class ImpactGest: constructor ImpactGest(string, int, int, string, int, int, string, "
             "int, int, "
             "float, string) can be only applied when trend equals 2 or 3 !");
    if (const std::string fault = linear_trendE_fault(trenE); !fault.empty()) fail(fault);
}

ImpactGest::ImpactGest(std::string parameter, int d_inf, int d_sup, std::string d_unity, int dur_inf,
                       int dur_sup, std::string dur_unity, int tren, int trendE, float q_inf, float q_sup,
                       float obj_inf, float obj_sup)
    : Impact(std::move(parameter), d_inf, d_sup, std::move(d_unity), dur_inf, dur_sup, std::move(dur_unity),
             tren, trendE, q_inf, q_sup, obj_inf, obj_sup)
{
    varLin = 0.0f;
    varLin_unity = "na";
    if (tren != 4 && tren != 5)
        bdd::fail_because("class ImpactGest: constructor ImpactGest(string, int, int, string, int, int, string, "
             "int, int, "
             "float, float, float, float) can be only applied when trend equals 4 or 5 !");
}

std::string ImpactGest::kind_fault() const
{
    switch (get_trend()) {
    case 2:
    case 3: {
        const std::string fault = linear_fault(varLin, varLin_unity);
        return fault.empty() ? linear_trendE_fault(get_trendE()) : fault;
    }
    case 4:
    case 5:
        return "";
    default:
        return "ERROR: class ImpactGest: trend " + std::to_string(get_trend()) +
               " is not a trend of a gesture impact\n";
    }
}

std::string ImpactGest::get_impact_type() const
{
    return "ImpactGest";
}

float ImpactGest::quantify_impact(float base_value, bool plateau_oscillation, bdd::Draws& draws)
{
    if (get_sample_index() == -1)
        bdd::fail_because("class ImpactGest: in function quantify_impact(...), you try to use an impact that has "
             "not been "
             "activated yet!");
    advance_sample_index();
    switch (get_trend()) {
    case 2:
        return quantify_impact_2(base_value);
    case 3:
        return quantify_impact_3(get_begin_value());
    case 4:
        return quantify_impact_4(base_value, plateau_oscillation, draws);
    case 5:
        return quantify_impact_5(base_value, plateau_oscillation, draws);
    default:
        bdd::fail_because("class ImpactGest: in function quantify_impact(...), invalid trend found! ");
    }
}

// The relative change per sampling step: the step in seconds times varLin, over the unit of varLin
// in seconds.
float ImpactGest::var_per_delta_t() const
{
    const int varLin_unity_in_s = convert_to(1, varLin_unity, "s");
    const int delta_t_in_s = convert_to(get_delta_t(), get_delta_t_unity(), "s");
    return static_cast<float>(delta_t_in_s) * varLin / static_cast<float>(varLin_unity_in_s);
}

float ImpactGest::kept_var_per_delta_t()
{
    if (!var_per_delta_t_kept) {
        var_per_delta_t_value = var_per_delta_t();
        var_per_delta_t_kept = true;
    }
    return var_per_delta_t_value;
}

float ImpactGest::quantify_impact_2(float value)
{
    return value * kept_var_per_delta_t();
}

float ImpactGest::quantify_impact_3(float value)
{
    return (-value) * kept_var_per_delta_t();
}

std::string ImpactGest::toString() const
{
    return "Class ImpactGest fields: varLin = " + bdd::fixed6(varLin) + "  varLin_unity = " + varLin_unity +
           "\n" + Impact::toString();
}
