#include "bdd/ImpactDrug.h"

#include "bdd/errors.h"
#include "bdd/text_format.h"

using bdd::fail;

namespace
{

// Spread of the trend 0 oscillation, as a fraction of the base value.
constexpr float trend0_spread = 0.0499f;

// The trend 1 spread lies between 0 and 1.
std::string cstat_fault(float ct)
{
    if (!(ct >= 0.0f && ct <= 1.0f))
        return "ERROR: class ImpactDrug: constructor, cstat " + bdd::fixed6(ct) + " must lie between 0 and 1\n";
    return "";
}

} // namespace

ImpactDrug::ImpactDrug() = default;

ImpactDrug::ImpactDrug(const ImpactDrug& other) = default;

ImpactDrug::ImpactDrug(std::string parameter, int d_inf, int d_sup, std::string d_unity, int dur_inf,
                       int dur_sup, std::string dur_unity, int tren, int trenE)
    : Impact(std::move(parameter), d_inf, d_sup, std::move(d_unity), dur_inf, dur_sup, std::move(dur_unity),
             tren, trenE, 0.0f, 0.0f, 0.0f, 0.0f)
{
    cstat = 0.0f;
    if (tren != 0)
        bdd::fail_because("class ImpactDrug: the constructor ImpactDrug(string, int, int, string, int, int, "
             "string, int, int) "
             "is applicable for trend 0 only !");
}

ImpactDrug::ImpactDrug(std::string parameter, int d_inf, int d_sup, std::string d_unity, int dur_inf,
                       int dur_sup, std::string dur_unity, int tren, int trenE, float ct)
    : Impact(std::move(parameter), d_inf, d_sup, std::move(d_unity), dur_inf, dur_sup, std::move(dur_unity),
             tren, trenE, 0.0f, 0.0f, 0.0f, 0.0f)
{
    if (const std::string fault = cstat_fault(ct); !fault.empty()) fail(fault);
    cstat = ct;
    if (tren != 1)
        bdd::fail_because("class ImpactDrug: the constructor ImpactDrug(string, int, int, string, int, int, "
             "string, int, int, "
             "float) is applicable for trend 1 only !");
}

ImpactDrug::ImpactDrug(std::string parameter, int d_inf, int d_sup, std::string d_unity, int dur_inf,
                       int dur_sup, std::string dur_unity, int tren, int trenE, float q_inf, float q_sup,
                       float obj_inf, float obj_sup)
    : Impact(std::move(parameter), d_inf, d_sup, std::move(d_unity), dur_inf, dur_sup, std::move(dur_unity),
             tren, trenE, q_inf, q_sup, obj_inf, obj_sup)
{
    cstat = 0.0f;
    if (tren != 4 && tren != 5)
        bdd::fail_because("class ImpactDrug: the constructor ImpactDrug(string, int, int, string, int, int, "
             "string, int, int, "
             "float, float, float, float) is applicable for trend 4 and 5 only !");
}

std::string ImpactDrug::kind_fault() const
{
    switch (get_trend()) {
    case 0:
    case 4:
    case 5:
        return "";
    case 1:
        return cstat_fault(cstat);
    default:
        return "ERROR: class ImpactDrug: trend " + std::to_string(get_trend()) + " is not a trend of a drug impact\n";
    }
}

std::string ImpactDrug::get_impact_type() const
{
    return "ImpactDrug";
}

float ImpactDrug::quantify_impact(float base_value, bool plateau_oscillation, bdd::Draws& draws)
{
    if (get_sample_index() == -1)
        bdd::fail_because("class ImpactDrug: in function quantify_impact(...), you try to use an impact that has "
             "not been "
             "activated yet!");
    advance_sample_index();
    switch (get_trend()) {
    case 0:
        return quantify_impact_0(base_value, draws);
    case 1:
        return quantify_impact_1(get_begin_value(), draws);
    case 4:
        return quantify_impact_4(base_value, plateau_oscillation, draws);
    case 5:
        return quantify_impact_5(base_value, plateau_oscillation, draws);
    default:
        bdd::fail_because("class ImpactDrug: in funtion quantify_impact(...), invalid trend found! ");
    }
}

float ImpactDrug::quantify_impact_0(float value, bdd::Draws& draws)
{
    return quantify_impact_stationary(value, trend0_spread, draws);
}

float ImpactDrug::quantify_impact_1(float value, bdd::Draws& draws)
{
    return quantify_impact_stationary(value, cstat, draws);
}

std::string ImpactDrug::toString() const
{
    return "Class ImpactDrug fields: cstat = " + bdd::fixed6(cstat) + "\n" + Impact::toString();
}
