// A layer of the tests, written only through the layer interface (cohort/layers/layer.h): at the
// first sample where a parameter's value is at or above a threshold, it adds a gesture that raises
// that parameter at once by a share drawn from its stream (0.2 to 0.3), held five minutes. Its one
// table, crossings.csv, holds one column: the time of that sample per profile, -1 when none.
// Its file: "PARAMETER THRESHOLD" ("FC 75"), or "PARAMETER THRESHOLD RISE" for a rise of its own (a
// share; below 0 the impact is refused, which makes the model refuse the profile).

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bdd/Gesture.h"
#include "bdd/ImpactGest.h"
#include "dataset/seeds.h"
#include "layers/layer.h"

namespace {

struct Threshold {
    std::string name;  // the parameter's
    std::size_t parameter = 0;
    float value = 0;
    float rise = 0;  // 0: drawn
};

class ThresholdWork : public cohort::LayerWork, public SampleHook {
public:
    explicit ThresholdWork(const Threshold& threshold) : threshold_(threshold) {}

    void before(cohort::ProfileStart&, cohort::LayerStream& stream) override
    {
        crossing_ = -1;
        rise_ = static_cast<float>(stream.uniform(0.2, 0.3));
        if (threshold_.rise != 0) rise_ = threshold_.rise;
    }
    SampleHook* sample_hook() override { return this; }
    void sample(long long time, const std::vector<float>& values, AddedEvents& events) override
    {
        if (crossing_ >= 0 || values[threshold_.parameter] < threshold_.value) return;
        crossing_ = time;
        auto* impact = new ImpactGest(threshold_.name, 0, 0, "s", 5, 5, "mn", 4, 1, rise_, rise_, 0.0f, 0.0f);
        impact->set_delay(0);
        impact->set_plateauDur(5);
        impact->set_quant(rise_);
        impact->set_objective(0.0f);
        events.add(static_cast<int>(time), std::make_unique<Gesture>("threshold", "Threshold rise",
                                                                     std::vector<Impact*>{impact},
                                                                     std::vector<std::string>{}, false));
    }
    void after(const cohort::UnitPlace&, cohort::LayerStream&, std::vector<std::string>& tables) override
    {
        tables[0] += std::to_string(crossing_) + "\n";
    }

private:
    const Threshold& threshold_;
    long long crossing_ = -1;
    float rise_ = 0;
};

class ThresholdLayer : public cohort::Layer {
public:
    explicit ThresholdLayer(Threshold threshold) : threshold_(std::move(threshold)) {}
    std::vector<std::string> headers() const override { return {"crossing\n"}; }
    std::unique_ptr<cohort::LayerWork> work(const cohort::LayerRun&) const override
    {
        return std::make_unique<ThresholdWork>(threshold_);
    }

private:
    Threshold threshold_;
};

std::unique_ptr<cohort::Layer> load(const std::string& file, const IntervalFile& intervals)
{
    const std::vector<std::string>& parameters = intervals.parameters();
    std::ifstream in(file);
    Threshold threshold;
    if (!(in >> threshold.name >> threshold.value)) throw std::runtime_error("not \"PARAMETER THRESHOLD\"");
    if (!(in >> threshold.rise)) threshold.rise = 0;
    const auto found = std::find(parameters.begin(), parameters.end(), threshold.name);
    if (found == parameters.end()) throw std::runtime_error("no parameter " + threshold.name);
    threshold.parameter = static_cast<std::size_t>(found - parameters.begin());
    return std::make_unique<ThresholdLayer>(threshold);
}

}  // namespace

cohort::LayerKind threshold_layer()
{
    return {
        .name = "threshold",
        .help = "threshold file: \"PARAMETER THRESHOLD\"",
        .input = "threshold file",
        .tables_are = "the crossings' table is a table",
        .tag = cohort::stream_tag("crossing"),
        .tables = {"crossings.csv"},
        .shapes_profiles = true,
        .load = load,
    };
}
