#include "layers/physiology/physiology_layer.h"

#include <algorithm>

#include "dataset/seeds.h"
#include "layers/physiology/block.h"
#include "layers/physiology/body.h"
#include "layers/physiology/physiology_file.h"
#include "layers/physiology/regulation.h"
#include "layers/physiology/schedule.h"

namespace cohort {

namespace {

class PhysiologyWork : public LayerWork, public SampleAdjustment, public ScheduleChange {
public:
    PhysiologyWork(const PhysiologyFile& file, const LayerRun& run)
        : file_(file), responses_(file, run.parameters), regulation_(file, run.period), block_(file, run.period)
    {
        doses_.relaxants.resize(file.block.relaxants.size());
        for (std::size_t r = 0; r < file.block.relaxants.size(); ++r)
            for (const std::string& event : file.block.relaxants[r].events) kind_of_[event] = r;
        for (const std::string& event : file.block.reversal_events) kind_of_[event] = reversal;
        for (const std::string& event : file.baroreflex.hypnotic_events) kind_of_[event] = hypnotic;
    }

    void before(ProfileStart& start, LayerStream& stream) override
    {
        body_ = draw_body(file_, stream);
        responses_.set(body_);
        start.responses.push_back(&responses_);
        doses_.clear();
        stream_ = &stream;
        started_ = false;
    }

    // The schedule draws after the body, before the samples.
    ScheduleChange* schedule_change() override { return file_.schedule.empty() ? nullptr : this; }
    void change(std::vector<Event*>& events, std::vector<int>& times) override
    {
        apply_schedule(file_.schedule, events, times, *stream_);
    }

    bool sees_rows() const override { return true; }
    void event_row(int time, const std::string& event) override
    {
        if (std::vector<long long>* times = times_of(event)) times->push_back(time);
    }
    // An event given as the series runs (a clinician's re-dose or reversal) acts like a scheduled
    // one: in time order among the others, at or after the sample that gave it, so the doses
    // already counted stay before it.
    void event_added(int time, const std::string& event) override
    {
        if (std::vector<long long>* times = times_of(event))
            times->insert(std::upper_bound(times->begin(), times->end(), static_cast<long long>(time)), time);
    }

    SampleAdjustment* sample_adjustment() override { return this; }
    void adjust(long long time, std::vector<float>& values) override
    {
        if (!started_) {
            // The events rows are all written before the first sample.
            regulation_.start(body_, &doses_.hypnotics);
            block_.start(body_, doses_);
            started_ = true;
        }
        regulation_.adjust(time, values, *stream_);
        if (file_.has_block) {
            const double agent = file_.has_agent ? values[file_.agent] : 0.0;
            const float ratio = block_.ratio(time, agent);
            if (block_.any_dose()) values[file_.block_parameter] = ratio;
        }
    }

    void after(const UnitPlace& place, LayerStream&, std::vector<std::string>& tables) override
    {
        append_body_row(tables[0], place.surgery, place.profile, body_);
    }

private:
    static constexpr std::size_t reversal = static_cast<std::size_t>(-1);
    static constexpr std::size_t hypnotic = static_cast<std::size_t>(-2);

    // The dose times that an event of this name joins; none: it plays no part.
    std::vector<long long>* times_of(const std::string& event)
    {
        const auto found = kind_of_.find(event);
        if (found == kind_of_.end()) return nullptr;
        if (found->second == reversal) return &doses_.reversals;
        if (found->second == hypnotic) return &doses_.hypnotics;
        return &doses_.relaxants[found->second];
    }

    const PhysiologyFile& file_;
    BodyResponses responses_;
    Regulation regulation_;
    NeuromuscularBlock block_;
    std::unordered_map<std::string, std::size_t> kind_of_;  // event name: relaxant index, reversal, hypnotic
    BodyTraits body_;
    DoseTimes doses_;
    LayerStream* stream_ = nullptr;
    bool started_ = false;
};

class Physiology : public Layer {
public:
    explicit Physiology(PhysiologyFile file) : file_(std::move(file)) {}
    std::vector<std::string> headers() const override { return {body_header(file_)}; }
    std::unique_ptr<LayerWork> work(const LayerRun& run) const override
    {
        return std::make_unique<PhysiologyWork>(file_, run);
    }

private:
    PhysiologyFile file_;
};

}  // namespace

LayerKind physiology_layer()
{
    return {
        .name = "physiology",
        .help = "physiology file (JSON, docs/physiology.md): patients unlike each other, slow drift, the "
                "baroreflex and the neuromuscular block",
        .input = "physiology file",
        .tables_are = "the physiology table is a table",
        .tag = stream_tag("physio"),
        .tables = {"physiology.csv"},
        .shapes_profiles = true,
        .load = [](const std::string& file, const IntervalFile& intervals) -> std::unique_ptr<Layer> {
            return std::make_unique<Physiology>(read_physiology_file(file, intervals.parameters()));
        },
    };
}

}  // namespace cohort
