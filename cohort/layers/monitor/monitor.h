#pragma once
// What a monitor shows of one profile: drawn from the profile's monitor stream and the model's true
// values (the series rows, kept as they went to the table), never changing the simulation.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/layer_stream.h"
#include "layers/monitor/monitor_file.h"

namespace cohort {

// The true rows of a profile, kept on their way to the tables (monitor_layer.cpp): the times
// of the events that open and close the monitoring window, and the samples.
struct TrueRows {
    long long started = -1;  // the last event of the file's start_after, -1: none
    long long ended = -1;    // the last event named end_at, -1: none
    std::vector<long long> marks;  // per event of the file's `events`: the time of its first, -1: none
    std::vector<long long> times;  // the samples (the begin row left out)
    std::vector<float> values;     // times.size() x parameters, in the model's order
    std::size_t parameters = 0;

    float value(std::size_t sample, std::size_t column) const { return values[sample * parameters + column]; }
    void clear()
    {
        started = ended = -1;
        std::fill(marks.begin(), marks.end(), -1);
        times.clear();
        values.clear();
    }
};

// Labels: ok, missing, then artefact k of the file as label_artefact + k.
enum : std::uint8_t { label_ok = 0, label_missing = 1, label_artefact = 2 };

struct MonitorProfile {
    bool arterial = false;
    double form_factor = -1;  // the arterial line's (arterial_line.form_factor); -1: the true values'
    int cuff_cycle_s = 0;
    int cuff_phase_s = 0;
    long long start = 0, end = 0;  // the monitoring window, in seconds
    bool gap = false;
    long long gap_start = 0, gap_end = 0;  // cuff readings missed in [gap_start, gap_end)
    std::vector<int> phase_s;              // per monitored parameter read in cycles: its phase (else 0)
    std::size_t first = 0, rows = 0;       // the samples first .. first + rows - 1 are monitored
    // Per monitored row and monitored parameter (row-major): the value shown (not shown: `shown` false).
    std::vector<float> values;
    std::vector<std::uint8_t> shown;  // 1: a value is shown
    std::vector<std::uint8_t> labels;
};

// The monitor of one profile, drawn from its stream, from the sampling period and its true rows.
MonitorProfile monitor_profile(const MonitorFile& file, int period, LayerStream& stream, const TrueRows& rows);

// Whether a device reading at start + phase + k x cycle (k >= 0) reads at sample time t: a reading
// time in (t - period, t].
bool reads_at(long long start, long long phase, long long cycle, int period, long long t);
// Whether the cuff of `profile` reads at sample time t.
bool cuff_reads(const MonitorProfile& profile, int period, long long t);

}  // namespace cohort
