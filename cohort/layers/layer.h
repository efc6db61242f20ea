#pragma once
// A layer: what a data set adds to each profile beside the core tables, turned on by a file given
// on the command line. A layer is a folder under layers/ and one registration (registry.cpp): its
// LayerKind, which reads its file into a Layer; the Layer makes one LayerWork per worker, which the
// unit (unit/runner.h) calls at fixed points of every profile, in this order:
//
//   before     after the core draws of the patient, before the simulation: may shift the base and
//              begin values and scale the responses (ProfileStart)
//   schedule   once the time line and the maintenance are drawn: may move or take off events
//   at each sample (sample_adjustment): may change the simulated values before the row is derived
//   at each sample (sample_hook): sees the values of the sample's row, may add events from then on
//   on the rows going out (when sees_rows): the events rows, then the begin row and every sample
//              (each sample's row before the hooks of that sample); and each event that a hook adds,
//              as it is added (event_added)
//   after      once the profile is simulated: appends its rows to its tables' texts
//
// A layer may offer what it shows of each sample (a monitor's display: ShownRow) to the layers after
// it; the unit hands each of those the row of the nearest layer before it that offers one.
//
// Every layer draws from a stream of its own (LayerStream), seeded by the unit for every profile
// from its tag (dataset/seeds.h), and the same stream object is handed to each of its calls of that
// profile. Layers run in their registered order; their tables follow the core tables in that order.
// A layer names nothing outside its folder: the engine, the unit and the formats only see this
// interface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataset/layer_stream.h"
#include "simulator/derived.h"
#include "simulator/intervals.h"
#include "simulator/profile_setting.h"

namespace cohort {

// What the layers may change before a profile is simulated.
struct ProfileStart {
    std::vector<float> base_values;  // in the order of the model's parameters
    std::vector<float> begin_values;
    ProfileDerivations derivations;  // read only: the begin row is begin_values through them
    // Added to by each layer that scales the responses; applied in the layers' order.
    std::vector<const ResponseScaling*> responses;
};

// What a layer shows of a sample (a monitor's display), per parameter of the model in its order,
// offered to the layers after it (LayerKind::offers_shown). It is that of the last series row handed
// to the offering layer (series_row), so a hook reads that of its own sample.
struct ShownRow {
    std::vector<float> values;            // the value on display: the last one read
    std::vector<std::uint8_t> displayed;  // 1: a value is on display
    std::vector<std::uint8_t> read;       // 1: a reading arrived at this sample (the value on display is new)
    std::vector<std::uint8_t> cycled;     // 1: read in cycles in this profile (a cuff, a train-of-four); 0: every sample
    // The label of the value on display: "ok" or an artefact's kind (owned by the offering layer, for
    // the whole run); none when nothing is on display.
    std::vector<const std::string*> labels;
};

// Where a profile stands in the data set.
struct UnitPlace {
    std::uint64_t surgery = 0;
    std::uint64_t profile = 0;
};

// A layer's work in one worker: made once, called for every profile of the worker in turn.
class LayerWork {
public:
    virtual ~LayerWork() = default;
    virtual void before(ProfileStart& /*start*/, LayerStream& /*stream*/) {}
    // Its hook at each sample (simulator/profile_setting.h), or none.
    virtual SampleHook* sample_hook() { return nullptr; }
    // Its adjustment of the true values of each sample (simulator/profile_setting.h), or none.
    virtual SampleAdjustment* sample_adjustment() { return nullptr; }
    // The database ids of the events it gives itself: taken off every profile's list before the
    // simulation (ProfileSetting::dropped); the same for every profile.
    virtual std::vector<std::string> dropped_events() const { return {}; }
    // Its change of every profile's list of events (simulator/profile_setting.h), or none.
    virtual ScheduleChange* schedule_change() { return nullptr; }
    // Whether it sees the rows going out; only then are the four calls below made.
    virtual bool sees_rows() const { return false; }
    virtual void event_row(int /*time*/, const std::string& /*event*/) {}
    virtual void begin_row(const std::vector<float>& /*values*/) {}
    virtual void series_row(long long /*time*/, const std::vector<float>& /*values*/) {}
    // An event that a layer's hook (its own included) adds to the time line as the series runs: its
    // time (at or after the sample that adds it) and name. The events rows came before the series;
    // this is how a layer that follows the events hears of the added ones.
    virtual void event_added(int /*time*/, const std::string& /*event*/) {}
    // Whether it reads what the nearest layer before it that offers it shows; then it is handed that
    // row once, when the works are made (watch_shown).
    virtual bool reads_shown() const { return false; }
    virtual void watch_shown(const ShownRow& /*row*/) {}
    // Asked once, when the works are made, when its kind offers_shown and a layer after it reads it: the
    // row it keeps up to date at each sample from then on (it sees the rows).
    virtual const ShownRow* offer_shown() { return nullptr; }
    // Appends the profile's rows of its k-th table to tables[k] (CSV text, each row with its line
    // end; the texts are empty at the call).
    virtual void after(const UnitPlace& place, LayerStream& stream, std::vector<std::string>& tables) = 0;
};

// What every layer is given: the model's parameters and the sampling period.
struct LayerRun {
    const std::vector<std::string>& parameters;
    int period;
};

// The event databases of a run: the folders of its drugs, gestures and descriptors.
struct EventFolders {
    const std::string& drugs;
    const std::string& gestures;
    const std::string& descriptors;
};

// A layer whose file is read and checked, for one run.
class Layer {
public:
    virtual ~Layer() = default;
    // Reads the events it adds from the run's databases, once, after its file is loaded and before
    // any work; the failures are std::exceptions whose text the caller places, as the load's.
    virtual void read_events(const EventFolders& /*folders*/) {}
    // Told once, after its load, that a layer before it offers what it shows (LayerKind::offers_shown):
    // its headers and its works may follow.
    virtual void shown_before() {}
    // The header of each of its tables, in the order of its kind's tables.
    virtual std::vector<std::string> headers() const = 0;
    virtual std::unique_ptr<LayerWork> work(const LayerRun& run) const = 0;
};

// What a layer declares, once.
struct LayerKind {
    std::string name;  // its option (--name) and the key of its file's digest in the manifest's inputs
    std::string help;  // the option's help
    std::string input;  // its file, as messages name it: "monitor file"
    // The start of the refusal of any layout but the long one: "the monitor's tables are tables".
    std::string tables_are;
    std::uint64_t tag = 0;  // its stream's tag (stream_tag)
    std::vector<std::string> tables;  // the file names of its tables in a part
    // Whether it changes what is simulated (values, responses, events): a profile that the model
    // refuses is then said to be shaped by its file.
    bool shapes_profiles = false;
    // The word for the events its sample hook adds, in the events table's `source` column ("clinician");
    // empty: they are not rows of the events table. When a layer of the run has one, the table has
    // that column, and the other events are "scheduled" (drawn and placed before the series runs).
    std::string source;
    // Whether its works offer what they show of each sample to the layers after it (ShownRow).
    bool offers_shown = false;
    // Reads and checks its file against the model's interval file (its parameters, in their order,
    // and their ranges); the failures are std::exceptions whose text the caller places.
    std::unique_ptr<Layer> (*load)(const std::string& file, const IntervalFile& intervals) = nullptr;
};

}  // namespace cohort
