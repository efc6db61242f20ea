#include "unit/runner.h"

#include "bdd/EventSequence.h"
#include "bdd/errors.h"
#include "dataset/seeds.h"
#include "simulator/profile.h"
#include "simulator/timeline.h"

namespace cohort {

namespace {

// The rows of a profile on their way out: shown to the layers that see them, then handed on.
class WatchedEvents : public EventRowSink {
public:
    WatchedEvents(EventRowSink& next, const std::vector<LayerWork*>& layers) : next_(next), layers_(layers) {}
    void header() override { next_.header(); }
    void row(int time, const std::string& event) override
    {
        for (LayerWork* layer : layers_) layer->event_row(time, event);
        next_.row(time, event);
    }
    void end() override { next_.end(); }

private:
    EventRowSink& next_;
    const std::vector<LayerWork*>& layers_;
};

class WatchedSeries : public SeriesRowSink {
public:
    WatchedSeries(SeriesRowSink& next, const std::vector<LayerWork*>& layers) : next_(next), layers_(layers) {}
    void header(const std::vector<std::string>& parameters) override { next_.header(parameters); }
    void begin_values(const std::vector<float>& values) override
    {
        for (LayerWork* layer : layers_) layer->begin_row(values);
        next_.begin_values(values);
    }
    void sample(long long time, const std::vector<float>& values) override
    {
        for (LayerWork* layer : layers_) layer->series_row(time, values);
        next_.sample(time, values);
    }
    void end() override { next_.end(); }
    void interrupted(long long time, const std::vector<float>& values) override { next_.interrupted(time, values); }

private:
    SeriesRowSink& next_;
    const std::vector<LayerWork*>& layers_;
};

// A layer's hook whose added events are heard by the layers that see the rows and, when the layer has
// a source word, kept for the events table with it.
class RecordedHook : public SampleHook, public AddedEvents {
public:
    RecordedHook(SampleHook& hook, const std::string& source, std::vector<AddedEventRow>& added,
                 const std::vector<LayerWork*>& watchers)
        : hook_(hook), source_(source), added_(added), watchers_(watchers)
    {
    }
    void sample(long long time, const std::vector<float>& values, AddedEvents& events) override
    {
        events_ = &events;
        hook_.sample(time, values, *this);
    }
    void add(int time, std::unique_ptr<Event> event) override
    {
        for (LayerWork* layer : watchers_) layer->event_added(time, event->get_name());
        if (!source_.empty()) added_.push_back({time, event->get_name(), &source_});
        events_->add(time, std::move(event));
    }

private:
    SampleHook& hook_;
    const std::string& source_;
    std::vector<AddedEventRow>& added_;
    const std::vector<LayerWork*>& watchers_;
    AddedEvents* events_ = nullptr;
};

// A profile that the model refuses, said with what shaped it: the protocol that timed its sequence
// when it cannot time it (most likely a grammar of another surgery), and the files of the layers
// that change what is simulated.
bdd::Error refused(const Model& model, const std::exception& error)
{
    bdd::Error failure = bdd::found_in("", error);
    if (const auto* mismatch = dynamic_cast<const SequenceMismatch*>(&error))
        failure = failure.with_detail(" (protocol \"" + mismatch->protocol_name() + "\"" +
                                      (model.inputs.protocol.empty() ? ", the built-in one: no --protocol was given" : "") +
                                      "; --protocol FILE chooses the protocol of the grammar's surgery)");
    std::string shaped;
    for (const LayerOn& on : model.layers) {
        if (!on.kind->shapes_profiles) continue;
        shaped += (shaped.empty() ? "" : " and ") + ("the " + on.kind->input + " " + model.inputs.layers.at(on.kind->name));
    }
    if (!shaped.empty()) failure = failure.with_detail(" (a profile shaped by " + shaped + ")");
    return failure;
}

}  // namespace

// vitalys is given the drug folder with its final separator: the maintenance templates are found
// by appending their file name to it.
UnitRunner::UnitRunner(const Model& model)
    : model_(model), run_{model.inputs.drugs + "/", model.shape.period, &model.protocol, &archive_.templates()}
{
    const LayerRun run{model.parameters(), model.shape.period};
    LayerWork* offering = nullptr;    // the last layer whose kind offers what it shows
    const ShownRow* shown = nullptr;  // its row, once a layer reads it
    for (const LayerOn& on : model.layers) {
        works_.push_back(on.layer->work(run));
        if (offering != nullptr && works_.back()->reads_shown()) {
            if (shown == nullptr) shown = offering->offer_shown();
            if (shown != nullptr) works_.back()->watch_shown(*shown);
        }
        if (on.kind->offers_shown) {
            offering = works_.back().get();
            shown = nullptr;
        }
        if (works_.back()->sees_rows()) row_watchers_.push_back(works_.back().get());
        if (SampleHook* hook = works_.back()->sample_hook()) {
            recorders_.push_back(std::make_unique<RecordedHook>(*hook, on.kind->source, added_, row_watchers_));
            hooks_.push_back(recorders_.back().get());
            if (!on.kind->source.empty()) sourced_ = true;
        }
        if (SampleAdjustment* adjustment = works_.back()->sample_adjustment()) adjustments_.push_back(adjustment);
        if (ScheduleChange* schedule = works_.back()->schedule_change()) schedules_.push_back(schedule);
        for (std::string& id : works_.back()->dropped_events()) dropped_.push_back(std::move(id));
        tables_.emplace_back(on.kind->tables.size());
    }
    // A layer may keep its stream between its calls of a profile: the streams never move.
    streams_.reserve(works_.size());
}

UnitRunner::~UnitRunner() = default;

const Surgery& UnitRunner::surgery(std::uint64_t number)
{
    if (surgery_.number != number) surgery_ = draw_surgery(model_, number);
    return surgery_;
}

void UnitRunner::profile(std::uint64_t profile, UnitRows& rows)
{
    Patient patient = draw_patient(model_, surgery_.number, profile);
    // Every layer's stream, seeded here and only here.
    streams_.clear();
    for (std::size_t k = 0; k < works_.size(); ++k) {
        streams_.emplace_back(layer_seed(model_.shape.seed, surgery_.number, profile, model_.layers[k].kind->tag));
        works_[k]->before(patient, streams_[k]);
    }
    rows.profile({surgery_.number, profile, patient.seed, patient.base_values, patient.begin_values});

    added_.clear();
    bdd::EventSequence sequence;
    archive_.copy(surgery_, sequence.events());
    const ProfileSetting setting{model_.parameters(), patient.base_values, patient.begin_values, patient.derivations,
                                 patient.draws,       run_,                  patient.responses,     hooks_,
                                 adjustments_, &dropped_,            schedules_};
    const std::string name = "of " + surgery_name(surgery_.number);
    try {
        if (row_watchers_.empty()) {
            simulate_profile(sequence.events(), name, setting, rows.event_rows(), rows.series_rows());
        } else {
            WatchedEvents events(rows.event_rows(), row_watchers_);
            WatchedSeries series(rows.series_rows(), row_watchers_);
            simulate_profile(sequence.events(), name, setting, events, series);
        }
    } catch (const std::exception& error) {
        throw refused(model_, error);
    }

    if (sourced_) rows.added_events(added_);
    const UnitPlace place{surgery_.number, profile};
    for (std::size_t k = 0; k < works_.size(); ++k) {
        for (std::string& text : tables_[k]) text.clear();
        works_[k]->after(place, streams_[k], tables_[k]);
    }
    rows.end_profile(tables_);
}

}  // namespace cohort
