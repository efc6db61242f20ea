#include "layers/monitor/monitor_layer.h"

#include <algorithm>

#include "bdd/errors.h"

#include "dataset/seeds.h"
#include "layers/monitor/monitor.h"
#include "layers/monitor/monitor_file.h"
#include "layers/monitor/monitor_tables.h"

namespace cohort {

namespace {

// Keeps the true rows of each profile as they go to the core tables, then draws what the monitor
// shows of them.
class MonitorWork : public LayerWork {
public:
    MonitorWork(const MonitorFile& file, const std::string& path, int period)
        : file_(file), path_(path), period_(period), rows_(file)
    {
        kept_.marks.assign(file.events.size(), -1);
    }

    void before(ProfileStart&, LayerStream&) override { kept_.clear(); }

    bool sees_rows() const override { return true; }
    void event_row(int time, const std::string& event) override
    {
        if (std::find(file_.start_after.begin(), file_.start_after.end(), event) != file_.start_after.end())
            kept_.started = std::max<long long>(kept_.started, time);
        if (event == file_.end_at) kept_.ended = time;
        for (std::size_t k = 0; k < file_.events.size(); ++k)
            if (kept_.marks[k] < 0 && event == file_.events[k]) kept_.marks[k] = time;
    }
    void begin_row(const std::vector<float>& values) override { kept_.parameters = values.size(); }
    void series_row(long long time, const std::vector<float>& values) override
    {
        kept_.times.push_back(time);
        kept_.values.insert(kept_.values.end(), values.begin(), values.end());
    }

    void after(const UnitPlace& place, LayerStream& stream, std::vector<std::string>& tables) override
    {
        // A window that the events of this profile close before they open it.
        if (kept_.started >= 0 && kept_.ended >= 0 && kept_.ended < kept_.started)
            throw bdd::Error::because("member \"window.end_at\": \"" + file_.end_at + "\" is at " +
                                      std::to_string(kept_.ended) + " s, before the last of \"window.start_after\" at " +
                                      std::to_string(kept_.started) + " s: the monitor would show nothing")
                .within("the monitor file " + path_);
        const MonitorProfile shown = monitor_profile(file_, period_, stream, kept_);
        rows_.append(tables[0], place.surgery, place.profile, shown, kept_);
        append_monitor_profile_row(tables[1], place.surgery, place.profile, shown);
        append_episode_rows(tables[2], place.surgery, place.profile, file_, shown, kept_, period_);
    }

private:
    const MonitorFile& file_;
    const std::string& path_;
    int period_;
    MonitorRows rows_;
    TrueRows kept_;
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
        .load = [](const std::string& file, const IntervalFile& intervals) -> std::unique_ptr<Layer> {
            return std::make_unique<Monitor>(read_monitor_file(file, intervals.parameters()), file);
        },
    };
}

}  // namespace cohort
