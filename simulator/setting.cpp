#include "setting.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>

#include "bdd/Descriptor.h"
#include "bdd/Impact.h"
#include "bdd/errors.h"
#include "event_files.h"
#include "intervals.h"
#include "read_once.h"
#include "timeline.h"

using bdd::fail;
using bdd::precondition;

namespace {

// Draws the four values of an impact, in this order, each inside its range.
void set_impact(Impact& impact, bdd::Draws& draws)
{
    impact.set_delay(impact.one_valid_delay(draws));
    impact.set_plateauDur(impact.one_valid_plateauDur(draws));
    impact.set_quant(impact.one_valid_quant(draws));
    impact.set_objective(impact.one_valid_objective(draws));
}

void set_impacts(Event& event, bdd::Draws& draws)
{
    for (Impact* impact : event.impacts) set_impact(*impact, draws);
}

// Gives `to` the values drawn for `from`, through the same setters.
void copy_impact_values(const Impact& from, Impact& to)
{
    to.set_delay(from.get_delay());
    to.set_plateauDur(from.get_plateauDur());
    to.set_quant(from.get_quant());
    to.set_objective(from.get_objective());
}

// The values of the first `count` impacts of `from` go to the impacts of `to`, index by index.
void copy_impacts_values(const Event& from, Event& to, std::size_t count)
{
    for (std::size_t j = 0; j < count; ++j) copy_impact_values(*from.impacts[j], *to.impacts[j]);
}

// A repeated drug takes the values of its first occurrence, which must have as many impacts.
void copy_repeated_drug_values(const Event& first, Event& repeated)
{
    if (!(first.impacts.size() >= repeated.impacts.size()))
        precondition("function drug_setting, drug " + repeated.get_name() + ": " +
                     std::to_string(repeated.impacts.size()) + " impacts to receive values from " +
                     std::to_string(first.impacts.size()));
    copy_impacts_values(first, repeated, repeated.impacts.size());
}

// The maintenance template takes the values drawn for every impact of the drug; its further
// impacts keep their unset values.
void copy_drug_values_to_template(const Event& drug, Drug& maintenance, const std::string& template_path)
{
    if (maintenance.impacts.size() < drug.impacts.size())
        bdd::fail_because("function entretien_one_drug, drug " + drug.get_name() + ": its maintenance template " +
             template_path + " holds fewer impacts (" + std::to_string(maintenance.impacts.size()) +
             ") than the drug (" + std::to_string(drug.impacts.size()) + ").");
    copy_impacts_values(drug, maintenance, drug.impacts.size());
}

// Inserts `event` with `time` at `index` of the aligned sequence; the sequence owns it from then on.
void insert_event(std::vector<Event*>& events, std::vector<int>& times, std::size_t index, int time,
                  std::unique_ptr<Event> event)
{
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(index), event.get());
    event.release();
    times.insert(times.begin() + static_cast<std::ptrdiff_t>(index), time);
}

// The first index from `from` on whose time is strictly later than `time`, or times.size().
std::size_t first_later(const std::vector<int>& times, std::size_t from, int time)
{
    while (from < times.size() && times[from] <= time) ++from;
    return from;
}

// Inserts (time, make_event()) before the first event from `from` on that is strictly later, if
// there is one (the event is made only then); returns the index of the inserted entry, or
// times.size() when nothing was inserted.
template <class MakeEvent>
std::size_t insert_before_first_later(std::vector<Event*>& events, std::vector<int>& times, std::size_t from,
                                      int time, MakeEvent make_event)
{
    const std::size_t index = first_later(times, from, time);
    if (index < times.size()) insert_event(events, times, index, time, make_event());
    return index;
}

// The re-injections of one drug: the template prepared with the drug's values is the first one
// inserted, and every later one is a copy of it, which stays unchanged in the sequence meanwhile.
class Reinjections {
public:
    explicit Reinjections(std::unique_ptr<Drug> prepared) : prepared_(std::move(prepared)), model_(prepared_.get()) {}

    const Drug& model() const { return *model_; }
    std::unique_ptr<Event> next() { return prepared_ ? std::move(prepared_) : std::make_unique<Drug>(*model_); }

private:
    std::unique_ptr<Drug> prepared_;  // until it is inserted
    const Drug* model_;
};

// The time of the protocol's dressing, looked up at the first drug that needs it and kept for the
// next drugs of the maintenance: an insertion moves no time, so the dressing's time changes only
// when an event inserted by the maintenance carries its id (it is then looked up again).
class DressingTime {
public:
    explicit DressingTime(const std::string& id) : id_(id) {}

    int get(const std::vector<Event*>& events, const std::vector<int>& times, const std::string& drug_name);
    void inserted(const Event& event)
    {
        if (event.get_id() == id_) known_ = false;
    }

private:
    const std::string& id_;
    bool known_ = false;
    int time_ = 0;
};

// The time of the landmark `id`; it must be in the sequence.
int landmark_time(const std::vector<Event*>& events, const std::vector<int>& times, const std::string& id,
                  const std::string& drug_name)
{
    const int time = occurrence_time(events, times, id);
    if (!(time != -1))
        precondition("function entretien_one_drug, drug " + drug_name + ": no event \"" + id +
                     "\" in the sequence, its maintenance cannot be placed");
    return time;
}

int DressingTime::get(const std::vector<Event*>& events, const std::vector<int>& times, const std::string& drug_name)
{
    if (!known_) {
        time_ = landmark_time(events, times, id_, drug_name);
        known_ = true;
    }
    return time_;
}

std::unique_ptr<Event> marker_event(const bdd::Marker& marker)
{
    return std::make_unique<Descriptor>(marker.id, marker.name, marker.comment, true);
}

// Where a re-injection lies from its anchor, in the words of the messages.
const char* side(const bdd::AnchoredInjection& anchor)
{
    return anchor.offset_s < 0 ? "before" : anchor.offset_s > 0 ? "after" : "at";
}

// One re-injection at each anchor of the protocol, each inserted after the one before it.
void schedule_sufe(Reinjections& reinjections, const std::string& drug_name, std::vector<Event*>& events,
                   std::vector<int>& times, std::size_t p, const bdd::Protocol& protocol)
{
    std::vector<int> injection_times;
    injection_times.reserve(protocol.sufentanil_injections.size());
    for (const bdd::AnchoredInjection& anchor : protocol.sufentanil_injections) {
        injection_times.push_back(landmark_time(events, times, anchor.id, drug_name) + anchor.offset_s);
        const std::size_t k = injection_times.size() - 1;
        if (k == 0) continue;
        const bdd::AnchoredInjection& before = protocol.sufentanil_injections[k - 1];
        if (!(injection_times[k - 1] < injection_times[k]))
            precondition("function entretien_one_drug, drug " + drug_name + ": the re-injection " +
                         std::to_string(injection_times[k - 1]) + " s " + side(before) + " the " +
                         before.role + " is not before the one " + std::to_string(injection_times[k]) +
                         " s " + side(anchor) + " the " + anchor.role);
    }
    std::size_t i = p;
    for (int time : injection_times)
        i = insert_before_first_later(events, times, i, time, [&] { return reinjections.next(); });
}

// One re-injection every `frequency` seconds after the drug's time, up to the end of the sequence
// or, for "alfe" and "atra", up to the first event reached that lies within the drawn margin
// before the dressing.
void schedule_periodic(Reinjections& reinjections, const std::string& prefix, const std::string& drug_name,
                       std::vector<Event*>& events, std::vector<int>& times, std::size_t p, int pansement_times,
                       bdd::Draws& draws)
{
    const int frequency = compute_injection_frequency(reinjections.model());
    if (frequency <= 0)
        bdd::fail_because("function entretien_one_drug, drug " + drug_name +
             " has a maintenance interval of 0 s (no plateau of 30 s or more): it cannot be re-injected periodically.");
    // Kept wide: a huge interval must not wrap around.
    long long next = static_cast<long long>(times[p]) + frequency;
    const int margin_alfe = 60 * Impact::random_int(30, 40, draws);
    const int margin_atra = 60 * Impact::random_int(20, 30, draws);
    const int* const margin = prefix == "alfe" ? &margin_alfe : prefix == "atra" ? &margin_atra : nullptr;

    std::size_t i = p;
    while (i < times.size()) {
        if (times[i] > next) {
            insert_event(events, times, i, static_cast<int>(next), reinjections.next());
            next += frequency;
        }
        ++i;
        if (i >= times.size()) break;
        if (margin != nullptr && pansement_times - times[i] < *margin) break;
    }
}

// entretien_one_drug, with the dressing's time kept from one drug to the next.
void maintain_one_drug(Event* drug, std::vector<Event*>& events, std::vector<int>& surgery_times,
                       const std::string& drug_evnt_database_path, const bdd::Protocol& protocol,
                       DressingTime& dressing, ReadOnceArchives& archives, bdd::Draws& draws)
{
    if (!(drug != nullptr)) precondition("function entretien_one_drug, no drug given");
    const std::string& name = drug->get_name();
    if (!(events.size() == surgery_times.size()))
        precondition("function entretien_one_drug, drug " + name + ": the sequence holds " +
                     std::to_string(events.size()) + " events but the time line " +
                     std::to_string(surgery_times.size()) + " times");
    const auto found = std::find(events.begin(), events.end(), drug);
    if (found == events.end())
        bdd::fail_because("function entretien_one_drug, drug " + name + " is not present within event sequences.");
    const auto p = static_cast<std::size_t>(found - events.begin());

    const std::string prefix = drug_prefix(name);
    const int pansement_times = dressing.get(events, surgery_times, name);
    if (prefix == "prop") return;
    if (prefix == "sevo") {
        const int stop = pansement_times + protocol.sevoflurane_stop_after_dressing_s;
        const std::size_t index = insert_before_first_later(events, surgery_times, p, stop,
                                                            [&] { return marker_event(protocol.sevoflurane_stop); });
        if (index < events.size()) dressing.inserted(*events[index]);
        return;
    }

    const std::string template_path = maintenance_template_path(drug_evnt_database_path, name);
    std::unique_ptr<Drug> maintenance = archives.read_maintenance_template(template_path);
    copy_drug_values_to_template(*drug, *maintenance, template_path);
    Reinjections reinjections(std::move(maintenance));

    if (prefix == "sufe")
        schedule_sufe(reinjections, name, events, surgery_times, p, protocol);
    else
        schedule_periodic(reinjections, prefix, name, events, surgery_times, p, pansement_times, draws);
    dressing.inserted(reinjections.model());
}

}  // namespace

void gesture_setting(std::vector<Event*>& events, bdd::Draws& draws)
{
    for (Event* event : events)
        if (event->get_event_type() == "A-GE") set_impacts(*event, draws);
}

DrugMap drug_setting(std::vector<Event*>& events, bdd::Draws& draws)
{
    DrugMap drugs;
    for (Event* event : events) {
        if (event->get_event_type() != "A-DG") continue;
        const std::string name = event->get_name();
        const auto [entry, first] = drugs.try_emplace(name, event);
        if (first)
            set_impacts(*event, draws);
        else if (drug_prefix(name) != "sevo")
            bdd::fail_because("function drug_setting, drug " + name + " has been injected more than once before 'entretien'.");
        else
            copy_repeated_drug_values(*entry->second, *event);
    }
    return drugs;
}

int compute_injection_frequency(const Drug& drug)
{
    int longest = 0;
    for (const Impact* impact : drug.impacts)
        longest = std::max(longest, Impact::convert_to(impact->get_plateauDur(), impact->get_plateauDur_unity(), "s"));
    return longest / 30 * 30;
}

std::string drug_prefix(const std::string& name)
{
    std::string prefix = name.substr(0, 4);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefix;
}

std::string maintenance_template_path(const std::string& drug_evnt_database_path, const std::string& drug_name)
{
    const std::string prefix = drug_prefix(drug_name);
    const std::string file = prefix + "b01.bin";
    // Stricter than a plain file name: no ".." anywhere in the prefix either.
    if (!grammar::plain_file_name(file) || prefix.find("..") != std::string::npos)
        bdd::fail_because("function entretien_one_drug, drug " + drug_name + ": its maintenance template prefix \"" + prefix +
             "\" could name a file outside the drug database.");
    return drug_evnt_database_path + file;
}

void entretien_one_drug(Event* drug, std::vector<Event*>& events, std::vector<int>& surgery_times,
                        const std::string& drug_evnt_database_path, const bdd::Protocol& protocol,
                        ReadOnceArchives& archives, bdd::Draws& draws)
{
    DressingTime dressing(protocol.dressing_id);
    maintain_one_drug(drug, events, surgery_times, drug_evnt_database_path, protocol, dressing, archives, draws);
}

void no_concomitant_event(std::vector<int>& surgery_times)
{
    // Every time moves by the 30 s steps added before it; an entry equal to the one before (once
    // moved) moves 30 s further, and so does everything after it.
    int shift = 0;
    for (std::size_t i = 1; i < surgery_times.size(); ++i) {
        surgery_times[i] += shift;
        if (surgery_times[i - 1] == surgery_times[i]) {
            surgery_times[i] += 30;
            shift += 30;
        }
    }
}

void entretien(std::vector<Event*>& events, std::vector<int>& surgery_times, const DrugMap& drugs,
               const std::string& drug_evnt_database_path, const bdd::Protocol& protocol,
               ReadOnceArchives& archives, bdd::Draws& draws)
{
    DressingTime dressing(protocol.dressing_id);
    for (const auto& [name, drug] : drugs)
        maintain_one_drug(drug, events, surgery_times, drug_evnt_database_path, protocol, dressing, archives, draws);
    no_concomitant_event(surgery_times);

    if (!(events.size() == surgery_times.size()))
        precondition("function entretien, after the maintenance the sequence holds " +
                     std::to_string(events.size()) + " events but the time line " +
                     std::to_string(surgery_times.size()) + " times");
    if (!(!surgery_times.empty() && surgery_times[0] == 0))
        precondition("function entretien, after the maintenance the time line does not start at 0 s");
    for (std::size_t i = 1; i < surgery_times.size(); ++i)
        if (surgery_times[i - 1] > surgery_times[i])
            bdd::precondition("function entretien, after the maintenance the times decrease at index " +
                              std::to_string(i) + " (" + std::to_string(surgery_times[i - 1]) + " s, then " +
                              std::to_string(surgery_times[i]) + " s)");
}
