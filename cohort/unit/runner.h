#pragma once
// The run of the units of a worker: each profile drawn, handed to the layers, simulated, and its rows
// handed to where they go (UnitRows: a format's task writer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/profile_setting.h"
#include "simulator/rows.h"
#include "unit/added_event_row.h"
#include "unit/unit.h"

namespace cohort {

// The row of a profile in the profiles' table.
struct ProfileRow {
    std::uint64_t surgery = 0;
    std::uint64_t profile = 0;
    std::uint32_t seed = 0;  // its VITALYS_SEED
    const std::vector<float>& base_values;
    const std::vector<float>& begin_values;
};

// Where the rows of the units go. For every profile: profile(), then its events rows and series
// rows through the two sinks, then, when a layer of the run has a source word, added_events(), then
// end_profile() once it is simulated.
class UnitRows {
public:
    virtual ~UnitRows() = default;
    // The row of a surgery, before the first profile of it in the task.
    virtual void surgery(const Surgery& surgery) = 0;
    virtual void profile(const ProfileRow& row) = 0;
    virtual EventRowSink& event_rows() = 0;
    virtual SeriesRowSink& series_rows() = 0;
    // Once the profile is simulated, its rows in the layers' tables: per layer of the model, in
    // order, the CSV text of each of its tables.
    virtual void end_profile(const std::vector<std::vector<std::string>>& tables) = 0;
    // The events the layers' hooks added, in the order they were added.
    virtual void added_events(const std::vector<AddedEventRow>& /*events*/) {}
};

class UnitRunner {
public:
    explicit UnitRunner(const Model& model);
    ~UnitRunner();

    // Surgery `number`, drawn unless it is the last one drawn.
    const Surgery& surgery(std::uint64_t number);
    // Profile `profile` of that surgery, its rows to `rows`.
    void profile(std::uint64_t profile, UnitRows& rows);

private:
    const Model& model_;
    Surgery surgery_;
    ArchiveReader archive_;
    const RunSetting run_;
    std::vector<std::unique_ptr<LayerWork>> works_;  // one per layer of the model, in order
    std::vector<LayerWork*> row_watchers_;           // those that see the rows going out
    std::vector<SampleHook*> hooks_;                 // the layers' hooks at each sample
    // The layers' hooks, whose added events the row watchers hear and, for a layer with a source
    // word (then sourced_), are kept in added_.
    std::vector<std::unique_ptr<SampleHook>> recorders_;
    std::vector<AddedEventRow> added_;
    bool sourced_ = false;
    std::vector<SampleAdjustment*> adjustments_;     // the layers' adjustments of the true values
    std::vector<ScheduleChange*> schedules_;         // the layers' changes of the list of events
    std::vector<std::string> dropped_;               // the ids of the events the layers give themselves
    std::vector<LayerStream> streams_;               // per layer: its stream for the profile
    std::vector<std::vector<std::string>> tables_;   // per layer: the texts of its tables
};

}  // namespace cohort
