#include "bdd/Drug.h"

#include "bdd/errors.h"
#include "bdd/text_format.h"

using bdd::fixed6;

Drug::Drug(std::string id, std::string name, std::vector<Impact*> imp, float do_inf, float do_sup,
           std::string unity, std::string u_weight, std::vector<std::string> b_events, bool uniqueness,
           int freq_inf, int freq_sup, std::string freq_unity)
    : Action(std::move(id), std::move(name), "DG", std::move(imp), std::move(b_events), uniqueness)
{
    const std::string self = "class Drug: constructor, drug " + get_id() + ": ";
    if (!(do_inf >= 0.0f)) bdd::precondition(self + "dose_inf " + fixed6(do_inf) + " must be at least 0");
    if (!(do_sup >= 0.0f)) bdd::precondition(self + "dose_sup " + fixed6(do_sup) + " must be at least 0");
    if (!(freq_inf >= 0))
        bdd::precondition(self + "frequency_inf " + std::to_string(freq_inf) + " must be at least 0");
    if (!(freq_sup >= 0))
        bdd::precondition(self + "frequency_sup " + std::to_string(freq_sup) + " must be at least 0");
    if (do_inf > do_sup)
        bdd::fail("ERROR: class Drug: constructor, dose_inf must be less than or equal to dose_sup!\n");
    dose_inf = do_inf;
    dose_sup = do_sup;
    dose = -1.0f;
    dose_unity = std::move(unity);
    used_weight = std::move(u_weight);
    if (freq_inf > freq_sup)
        bdd::fail(
            "ERROR: class Drug: constructor, frequency_inf must be less than or equal to frequency_sup!\n");
    frequency_inf = freq_inf;
    frequency_sup = freq_sup;
    frequency_unity = std::move(freq_unity);
}

std::string Drug::toString() const
{
    return "Drug: dose = [" + fixed6(dose_inf) + "," + fixed6(dose_sup) + "] " + fixed6(dose) + " " +
           dose_unity + " " + used_weight + " || " + "injection frequency = [" +
           std::to_string(frequency_inf) + "," + std::to_string(frequency_sup) + "] " + frequency_unity +
           "\n" + Action::toString();
}
