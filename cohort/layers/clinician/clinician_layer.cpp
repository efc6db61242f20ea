#include "layers/clinician/clinician_layer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "bdd/Drug.h"
#include "bdd/Gesture.h"
#include "bdd/serialization.h"
#include "dataset/seeds.h"
#include "grammar/event_files.h"
#include "io/csv.h"
#include "layers/clinician/clinician.h"
#include "layers/clinician/policy.h"
#include "simulator/profile.h"

namespace cohort {

namespace {

// The gesture of the policy's own that a gesture identifier names ("AGE-vent01": the id vent01), or none.
const Event* own_gesture(const std::string& identifier, const ClinicianPolicy& policy)
{
    if (identifier.rfind("AGE-", 0) != 0) return nullptr;
    for (const auto& gesture : policy.gestures)
        if (gesture->get_id() == event_stem(identifier)) return gesture.get();
    return nullptr;
}

// The event of a drug or gesture identifier, read from the run's databases.
std::unique_ptr<Event> read_event(const std::string& identifier, const std::string& member, const EventFolders& folders)
{
    const auto file = grammar::event_file(identifier, {folders.drugs, folders.gestures, folders.descriptors});
    if (!file) member_fault(member, "is \"" + identifier + "\", which names no file of the databases");
    try {
        if (file->event_class == grammar::EventFileClass::drug) {
            auto drug = std::make_unique<Drug>();
            getFromFile(*drug, file->path);
            return drug;
        }
        auto gesture = std::make_unique<Gesture>();
        getFromFile(*gesture, file->path);
        return gesture;
    } catch (const std::exception& error) {
        std::string reason = error.what();
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        if (reason.rfind("ERROR: ", 0) == 0) reason.erase(0, 7);
        member_fault(member, "is \"" + identifier + "\": " + reason);
    }
}

// A whole number of seconds or minutes within [low, high], from the stream.
int whole_within(LayerStream& stream, int low, int high)
{
    const int drawn = low + static_cast<int>(std::floor(stream.uniform() * (high - low + 1)));
    return std::min(drawn, high);
}

// A copy of `event` with the values of its impacts drawn from the stream, each within its range, in
// the order the core draws them (delay, plateau, quantity, objective), then scaled as the patient
// scales the responses drawn for it (when a layer set a scaling), as the simulation scales the
// profile's own events.
std::unique_ptr<Event> given_event(const Event& event, LayerStream& stream,
                                   const std::vector<const ResponseScaling*>& responses)
{
    std::unique_ptr<Event> given = event.clone();
    for (Impact* impact : given->impacts) {
        impact->set_delay(whole_within(stream, impact->get_delay_inf(), impact->get_delay_sup()));
        impact->set_plateauDur(whole_within(stream, impact->get_plateauDur_inf(), impact->get_plateauDur_sup()));
        impact->set_quant(static_cast<float>(stream.uniform(impact->get_quant_inf(), impact->get_quant_sup())));
        impact->set_objective(
            static_cast<float>(stream.uniform(impact->get_objective_inf(), impact->get_objective_sup())));
    }
    for (const ResponseScaling* scaling : responses) scale_event_responses(*given, *scaling);
    return given;
}

class ClinicianWork : public LayerWork, public SampleHook {
public:
    ClinicianWork(const ClinicianPolicy& policy, const std::vector<std::unique_ptr<Event>>& events,
                  const std::vector<std::string>& parameters, std::vector<std::string> dropped, bool labelled)
        : policy_(policy), events_(events), parameters_(parameters), dropped_(std::move(dropped)),
          labelled_(labelled), clinician_(policy)
    {
    }

    std::vector<std::string> dropped_events() const override { return dropped_; }

    // The layers that scale the responses come first (registry.cpp): `start.responses` is set.
    void before(ProfileStart& start, LayerStream& stream) override
    {
        clinician_.start(stream);
        stream_ = &stream;
        responses_ = start.responses;
        actions_.clear();
    }

    SampleHook* sample_hook() override { return this; }
    void sample(long long time, const std::vector<float>& values, AddedEvents& events) override
    {
        const std::size_t first = actions_.size();
        clinician_.sample(time, values, shown_, actions_);
        for (std::size_t k = first; k < actions_.size(); ++k)
            events.add(static_cast<int>(actions_[k].placed), given_event(*events_[actions_[k].rule], *stream_, responses_));
    }

    bool sees_rows() const override { return true; }
    void event_row(int time, const std::string& event) override { clinician_.event_row(time, event); }
    void begin_row(const std::vector<float>& values) override { clinician_.begin_row(values); }
    bool reads_shown() const override { return labelled_; }
    void watch_shown(const ShownRow& row) override { shown_ = &row; }

    void after(const UnitPlace& place, LayerStream&, std::vector<std::string>& tables) override
    {
        for (const ClinicianAction& action : actions_) {
            const ClinicianRule& rule = policy_.rules[action.rule];
            CsvRow row(tables[0]);
            row.number(place.surgery).number(place.profile).text(rule.name).text(parameters_[rule.parameter]);
            row.value(action.value);
            if (labelled_) row.text(action.label != nullptr ? *action.label : "");
            row.number(action.fired).number(action.placed).text(rule.event).end();
        }
    }

private:
    const ClinicianPolicy& policy_;
    const std::vector<std::unique_ptr<Event>>& events_;
    const std::vector<std::string>& parameters_;
    const std::vector<std::string> dropped_;
    const bool labelled_;  // its table has the label column
    Clinician clinician_;
    const ShownRow* shown_ = nullptr;  // what a layer before it shows; none: the true values
    LayerStream* stream_ = nullptr;
    std::vector<const ResponseScaling*> responses_;  // the patient's, in the layers' order; none: as drawn
    std::vector<ClinicianAction> actions_;
};

class ClinicianLayer : public Layer {
public:
    explicit ClinicianLayer(ClinicianPolicy policy) : policy_(std::move(policy)) {}

    void read_events(const EventFolders& folders) override
    {
        for (std::size_t k = 0; k < policy_.rules.size(); ++k) {
            const std::string& identifier = policy_.rules[k].event;
            const std::string member = "rules[" + std::to_string(k) + "].event";
            const Event* own = own_gesture(identifier, policy_);
            if (own == nullptr) {
                events_.push_back(read_event(identifier, member, folders));
                continue;
            }
            // One identifier, one gesture: a policy cannot shadow a file of the databases.
            const auto file = grammar::event_file(identifier, {folders.drugs, folders.gestures, folders.descriptors});
            std::error_code error;
            if (file && std::filesystem::exists(file->path, error))
                member_fault(member, "is \"" + identifier + "\", both a gesture of the policy and the file " + file->path +
                                         " of the databases");
            events_.push_back(own->clone());
        }
        for (std::size_t k = 0; k < policy_.replaces.size(); ++k)
            dropped_.push_back(read_event(policy_.replaces[k], "replaces[" + std::to_string(k) + "]", folders)->get_id());
    }

    // A layer before it shows the values (the monitor): the rules read what it shows, and each action
    // says the label of the value that fired it.
    void shown_before() override { labelled_ = true; }

    std::vector<std::string> headers() const override
    {
        return {labelled_ ? "surgery,profile,rule,parameter,value,label,fired,placed,event\n"
                          : "surgery,profile,rule,parameter,value,fired,placed,event\n"};
    }
    std::unique_ptr<LayerWork> work(const LayerRun& run) const override
    {
        if (events_.size() != policy_.rules.size()) throw std::logic_error("the clinician's events are not read");
        return std::make_unique<ClinicianWork>(policy_, events_, run.parameters, dropped_, labelled_);
    }

private:
    ClinicianPolicy policy_;
    std::vector<std::unique_ptr<Event>> events_;  // per rule: the event it gives, as the database holds it
    std::vector<std::string> dropped_;            // the database ids of the events it replaces
    bool labelled_ = false;                       // a layer before it shows the values
};

}  // namespace

LayerKind clinician_layer()
{
    return {
        .name = "clinician",
        .help = "clinician policy (JSON, docs/clinician.md): rules by which a clinician watches each sample and "
                "gives drugs or gestures, and their actions table",
        .input = "clinician policy",
        .tables_are = "the clinician's actions table is a table",
        .tag = stream_tag("clinic"),
        .tables = {"clinician_actions.csv"},
        .shapes_profiles = true,
        .source = "clinician",
        .load = [](const std::string& file, const IntervalFile& intervals) -> std::unique_ptr<Layer> {
            return std::make_unique<ClinicianLayer>(read_clinician_policy(file, intervals.parameters()));
        },
    };
}

}  // namespace cohort
