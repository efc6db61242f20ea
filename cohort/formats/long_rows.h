#pragma once
// The rows of a profile in the long layout: each events row and series row of vitalys, prefixed
// with "surgery,profile,", appended to a text, every field written by the CSV rules (io/csv.h): an
// event name holding a comma, a quote or a line end is quoted. The headers of the vitalys files are
// left out (the data set's files have one header of their own); the begin row (time -1) stays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/rows.h"
#include "unit/added_event_row.h"

namespace cohort {

// The headers of the long layout's files.
std::string surgeries_header();
std::string profiles_header(const std::vector<std::string>& parameters);
std::string events_header(bool sourced = false);  // sourced: with the source column
std::string series_header(const std::vector<std::string>& parameters);

// "surgery,seed,events,sequence\n".
std::string surgery_row(std::uint64_t surgery, std::uint32_t seed, int events, const std::string& sequence);
// "surgery,profile,seed,<base,begin of each parameter>\n".
std::string profile_row(std::uint64_t surgery, std::uint64_t profile, std::uint32_t seed,
                        const std::vector<float>& base_values, const std::vector<float>& begin_values);

// The events rows of a profile. Sourced (a layer of the run adds events as the series runs), each
// row's source is "scheduled", and add() merges the added events into the text once the profile is
// simulated.
class LongEventRows : public EventRowSink {
public:
    LongEventRows(std::string& text, std::uint64_t surgery, std::uint64_t profile, bool sourced = false)
        : text_(text), surgery_(surgery), profile_(profile), sourced_(sourced)
    {
    }
    void header() override {}
    void row(int time, const std::string& event) override;
    void end() override {}
    // The events added to the time line, in the order they were added: each after the rows already at
    // its time, as the time line places it (simulator/profile_setting.h, AddedEvents).
    void add(const std::vector<AddedEventRow>& added);
    std::size_t rows() const { return rows_; }

private:
    std::string& text_;
    std::uint64_t surgery_, profile_;
    bool sourced_;
    std::size_t rows_ = 0;
    std::vector<std::pair<int, std::size_t>> ends_;  // sourced: per row, its time and where its text ends
};

class LongSeriesRows : public SeriesRowSink {
public:
    LongSeriesRows(std::string& text, std::uint64_t surgery, std::uint64_t profile);
    void header(const std::vector<std::string>&) override {}
    void begin_values(const std::vector<float>& values) override;
    void sample(long long time, const std::vector<float>& values) override;
    void end() override {}
    std::size_t rows() const { return rows_; }

private:
    std::string& text_;
    std::string prefix_;
    std::size_t rows_ = 0;
};

}  // namespace cohort
