// The active impacts of one monitoring parameter: starting them from an event, taking back ended
// open-ended plateaus, dropping finished curves, and summing their changes into the next value.

#include <string>

#include "bdd/Event.h"
#include "bdd/Impact.h"
#include "bdd/errors.h"
#include "bdd/protocol.h"
#include "bdd/text_format.h"

using bdd::fail;
using bdd::fixed6;
using bdd::precondition;

namespace
{

// Removes from `active_impacts` every impact that `ends` selects, in list order, appending the vanish
// entry of each removed impact to `inf_plateau_vanish`.
template <class Predicate>
void end_open_plateaus(std::vector<Impact*>& active_impacts,
                       std::vector<std::pair<int, float>>& inf_plateau_vanish, Predicate ends)
{
    for (auto it = active_impacts.begin(); it != active_impacts.end();) {
        if (ends(**it)) {
            inf_plateau_vanish.push_back((*it)->infinite_plateau_deactivate_impacts());
            it = active_impacts.erase(it);
        } else {
            ++it;
        }
    }
}

bool listed(const std::vector<std::string>& ids, const std::string& id)
{
    for (const std::string& listed_id : ids)
        if (listed_id == id) return true;
    return false;
}

// Whether the open-ended gesture `id` ends the open-ended plateaus active on `parameter`.
bool ends_open_plateaus(const bdd::Protocol& protocol, const std::string& parameter, const std::string& id)
{
    if (listed(protocol.gestures_keeping_open_plateaus, id)) return false;
    return parameter != protocol.restricted_parameter ||
           listed(protocol.gestures_ending_restricted_plateaus, id);
}

} // namespace

void Impact::activate_impacts_of_event(const std::string& parameter, Event* event,
                                       std::vector<Impact*>& active_impacts,
                                       std::vector<std::pair<int, float>>& inf_plateau_vanish, int be_time,
                                       float previous_value, int delta, const std::string& delta_unity,
                                       const bdd::Protocol& protocol)
{
    if (!(event != nullptr)) precondition("class Impact: activate_impacts_of_event, no event given");
    Impact* imp = nullptr;
    int found = 0;
    for (Impact* candidate : event->impacts) {
        if (candidate->parameter == parameter) {
            imp = candidate;
            ++found;
        }
    }
    if (!(found <= 1))
        precondition("class Impact: activate_impacts_of_event, event " + event->get_id() + " has " +
                     std::to_string(found) + " impacts on " + parameter + " (at most one allowed)");

    // The event's type and id matter only to open-ended plateaus and to the marker that ends them.
    if (imp != nullptr) {
        if (imp->trendE == 0 && event->get_event_type() == "A-GE" &&
            ends_open_plateaus(protocol, parameter, event->get_id()))
            end_open_plateaus(active_impacts, inf_plateau_vanish,
                              [](const Impact& i) { return i.trendE == 0; });
        imp->activate_impact(be_time, previous_value, delta, delta_unity);
        active_impacts.push_back(imp);
    } else if (event->get_id() == protocol.sevoflurane_stop.id && event->get_event_type() == "D") {
        end_open_plateaus(active_impacts, inf_plateau_vanish, [](const Impact& i) {
            return i.trendE == 1 && i.plateauDur == 1000 && i.plateauDur_unity == "mn";
        });
    }
}

std::pair<int, float> Impact::infinite_plateau_deactivate_impacts() const
{
    // The start of every failure message, built only when one is raised.
    const auto self = [this] {
        return "class Impact: infinite_plateau_deactivate_impacts, " + parameter + " impact";
    };
    if (!(plateauDur == 1000 && plateauDur_unity == "mn"))
        precondition(self() + " has a plateau of " + std::to_string(plateauDur) + " " + plateauDur_unity +
                     ", not 1000 mn");
    if (!(trend >= 2 && trend <= 5))
        precondition(self() + " has trend " + std::to_string(trend) + ", not 2 to 5");
    if (trend == 2 || trend == 3 || sample_index == 0) return {0, 0.0f};

    if (!(sample_index > 0)) precondition(self() + " was never activated");
    const long long nb_sample = delay_samples("infinite_plateau_deactivate_impacts");
    long long nb_times_incr = 0;
    if (sample_index < nb_sample) {
        if (!(with_in_delay(-1)))
            precondition(self() + " is on its ramp but not in its delay phase at sample_index " +
                         std::to_string(sample_index));
        nb_times_incr = sample_index;
    } else {
        if (!(with_in_plateau(sample_index + 1)))
            precondition(self() + " is not on its plateau at sample_index " + std::to_string(sample_index + 1));
        nb_times_incr = nb_sample;
    }
    require_one_amplitude("infinite_plateau_deactivate_impacts");

    float total_incr = 0.0f;
    if (quant != 0.0f) {
        total_incr = trend == 4 ? begin_value * quant : -(begin_value * quant);
    } else {
        if (!(trend == 4 ? objective >= begin_value : objective <= begin_value))
            precondition(self() + " has the objective " + fixed6(objective) +
                         " on the wrong side of its begin value " + fixed6(begin_value));
        total_incr = objective - begin_value;
    }

    std::pair<int, float> entry;
    if (nb_sample != 0) {
        entry = {static_cast<int>(nb_times_incr), -(total_incr / static_cast<float>(nb_sample))};
    } else {
        if (!(nb_times_incr == 0))
            precondition(self() + " has an empty ramp but " + std::to_string(nb_times_incr) + " increments");
        entry = {1, -total_incr};
    }
    if (!(entry.first >= 0)) precondition(self() + " gives a negative count of increments");
    return entry;
}

void Impact::deactivate_impacts(std::vector<Impact*>& active_impacts)
{
    for (auto it = active_impacts.begin(); it != active_impacts.end();) {
        if ((*it)->deactivated_now())
            it = active_impacts.erase(it);
        else
            ++it;
    }
}

float Impact::update_parameter(float previous_value, float base_value, const std::vector<Impact*>& impacts,
                                bdd::Draws& draws)
{
    bool deactivation_due = false;
    return update_parameter(previous_value, base_value, impacts, deactivation_due, draws);
}

float Impact::update_parameter(float previous_value, float base_value, const std::vector<Impact*>& impacts,
                               bool& deactivation_due, bdd::Draws& draws)
{
    deactivation_due = false;
    if (impacts.empty()) return previous_value;
    float total_impact = 0.0f;
    bool one_plateau_phase = false;
    for (Impact* impact : impacts) {
        // The first impact of the list that is on its plateau receives the oscillation flag.
        const bool oscillation = !one_plateau_phase && impact->plateau_at(-1);
        if (oscillation) one_plateau_phase = true;
        total_impact += impact->next_change(base_value, oscillation, draws);
        if (impact->deactivation_possible()) deactivation_due = true;
    }
    const float new_sample = previous_value + total_impact;
    if (new_sample < 0.0f)
        bdd::fail_because("class Impact: in function update_parameter, negative parameter value!");
    return new_sample;
}
