#include "layers/monitor/monitor_layer.h"

#include <algorithm>

#include "bdd/errors.h"

#include "dataset/seeds.h"
#include "layers/monitor/monitor.h"
#include "layers/monitor/monitor_file.h"
#include "layers/monitor/monitor_tables.h"

namespace cohort {

namespace {

// Draws what the monitor shows of each sample, from the profile's true rows as they go out to the core
// tables, and writes its tables once the profile is done. The profile's draws are made once its events
// rows are known; those of each sample as the sample goes out. The display (shown_) follows the samples
// only when a layer after it reads it (offer_shown).
class MonitorWork : public LayerWork {
public:
    MonitorWork(const MonitorFile& file, const std::string& path, int period)
        : file_(file), path_(path), period_(period), draws_(file, period), rows_(file)
    {
        labels_.resize(label_artefact + file.artefacts.size());
        labels_[label_ok] = "ok";
        labels_[label_missing] = "missing";
        for (std::size_t k = 0; k < file.artefacts.size(); ++k) labels_[label_artefact + k] = file.artefacts[k].kind;
        const std::size_t n = file.parameters.size();
        shown_.values.assign(n, 0.0f);
        shown_.displayed.assign(n, 0);
        shown_.read.assign(n, 0);
        shown_.cycled.assign(n, 0);
        shown_.labels.assign(n, nullptr);
    }

    void before(ProfileStart&, LayerStream& stream) override
    {
        stream_ = &stream;
        events_.clear(file_.events.size());
        times_.clear();
        means_.clear();
        drawn_ = false;
        std::fill(shown_.displayed.begin(), shown_.displayed.end(), 0);
        std::fill(shown_.read.begin(), shown_.read.end(), 0);
        std::fill(shown_.labels.begin(), shown_.labels.end(), nullptr);
    }

    bool sees_rows() const override { return true; }
    void event_row(int time, const std::string& event) override { events_.row(file_, time, event); }
    // The events rows are all known: the profile's draws (none for a window that they close before
    // they open it: after() refuses the profile).
    void begin_row(const std::vector<float>&) override
    {
        if (events_.closed_before_open()) return;
        draws_.start(*stream_, events_, events_.last_sample(period_));
        drawn_ = true;
        const MonitorProfile& profile = draws_.profile();
        for (std::size_t j = 0; j < file_.parameters.size(); ++j)
            shown_.cycled[file_.parameters[j].column] =
                file_.is_pressure(j) ? !profile.arterial : file_.parameters[j].cycle_s > 0;
    }
    void series_row(long long time, const std::vector<float>& values) override
    {
        times_.push_back(time);
        means_.push_back(values[file_.parameters[file_.mean].column]);
        const bool on_display = drawn_ && draws_.sample(time, values.data());
        if (!offered_) return;  // no layer reads the display
        if (on_display) {
            display();
            return;
        }
        // Outside the monitoring window: nothing on display.
        std::fill(shown_.displayed.begin(), shown_.displayed.end(), 0);
        std::fill(shown_.read.begin(), shown_.read.end(), 0);
    }
    const ShownRow* offer_shown() override
    {
        offered_ = true;
        return &shown_;
    }

    void after(const UnitPlace& place, LayerStream&, std::vector<std::string>& tables) override
    {
        if (events_.closed_before_open())
            throw bdd::Error::because("member \"window.end_at\": \"" + file_.end_at + "\" is at " +
                                      std::to_string(events_.ended) + " s, before the last of \"window.start_after\" at " +
                                      std::to_string(events_.started) + " s: the monitor would show nothing")
                .within("the monitor file " + path_);
        const MonitorProfile& shown = draws_.profile();
        rows_.append(tables[0], place.surgery, place.profile, shown);
        append_monitor_profile_row(tables[1], place.surgery, place.profile, shown);
        append_episode_rows(tables[2], place.surgery, place.profile, file_, shown, times_, means_, period_);
    }

private:
    // The display after the sample just drawn: a value read stays on display until the next one; a
    // blanked value (a probe off) leaves nothing on display.
    void display()
    {
        const MonitorProfile& profile = draws_.profile();
        const std::size_t n = file_.parameters.size();
        const std::size_t row = (profile.times.size() - 1) * n;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t column = file_.parameters[j].column;
            const std::uint8_t label = profile.labels[row + j];
            shown_.read[column] = profile.shown[row + j];
            if (profile.shown[row + j]) {
                shown_.values[column] = profile.values[row + j];
                shown_.displayed[column] = 1;
                shown_.labels[column] = &labels_[label];
            } else if (label >= label_artefact) {
                shown_.displayed[column] = 0;
                shown_.labels[column] = nullptr;
            }
        }
    }

    const MonitorFile& file_;
    const std::string& path_;
    int period_;
    MonitorDraws draws_;
    MonitorRows rows_;
    std::vector<std::string> labels_;  // by label code (monitor.h)
    LayerStream* stream_ = nullptr;
    ProfileEvents events_;
    bool drawn_ = false;             // the profile's draws are made
    std::vector<long long> times_;   // the samples of the profile
    std::vector<float> means_;       // and their true mean pressure
    bool offered_ = false;           // a layer after it reads shown_
    ShownRow shown_;
};

class Monitor : public Layer {
public:
    Monitor(MonitorFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    std::vector<std::string> headers() const override
    {
        return {monitor_header(file_), monitor_profiles_header(), episodes_header()};
    }
    std::unique_ptr<LayerWork> work(const LayerRun& run) const override
    {
        return std::make_unique<MonitorWork>(file_, path_, run.period);
    }

private:
    MonitorFile file_;
    std::string path_;  // as the command line gave it
};

}  // namespace

LayerKind monitor_layer()
{
    return {
        .name = "monitor",
        .help = "monitor file (JSON, docs/monitor.md): adds what a monitor shows, labelled, and episodes",
        .input = "monitor file",
        .tables_are = "the monitor's tables are tables",
        .tag = stream_tag("monitor"),
        .tables = {"monitor.csv.gz", "monitor_profiles.csv", "episodes.csv.gz"},
        .offers_shown = true,
        .load = [](const std::string& file, const IntervalFile& intervals) -> std::unique_ptr<Layer> {
            return std::make_unique<Monitor>(read_monitor_file(file, intervals.parameters()), file);
        },
    };
}

}  // namespace cohort
