#pragma once
// The rows of a profile in the long layout: each events row and series row of vitalys, prefixed
// with "surgery,profile,", appended to a text. The headers of the vitalys files are left out (the
// data set's files have one header of their own); the begin row (time -1) stays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rows.h"

namespace cohort {

// The headers of the long layout's files.
std::string surgeries_header();
std::string profiles_header(const std::vector<std::string>& parameters);
std::string events_header();
std::string series_header(const std::vector<std::string>& parameters);

// "surgery,seed,events,sequence\n", the sequence quoted by the CSV rules when it needs it.
std::string surgery_row(std::uint64_t surgery, std::uint32_t seed, int events, const std::string& sequence);
// "surgery,profile,seed,<base,begin of each parameter>\n".
std::string profile_row(std::uint64_t surgery, std::uint64_t profile, std::uint32_t seed,
                        const std::vector<float>& base_values, const std::vector<float>& begin_values);

// A field as CSV writes it: as is, or between double quotes (inner quotes doubled) when it holds a
// comma, a quote or a line end.
std::string csv_field(const std::string& text);

class LongEventRows : public EventRowSink {
public:
    LongEventRows(std::string& text, std::string prefix) : text_(text), prefix_(std::move(prefix)) {}
    void header() override {}
    void row(int time, const std::string& event) override;
    void end() override {}
    std::size_t rows() const { return rows_; }

private:
    std::string& text_;
    std::string prefix_;
    std::size_t rows_ = 0;
};

class LongSeriesRows : public SeriesRowSink {
public:
    LongSeriesRows(std::string& text, std::string prefix) : text_(text), prefix_(std::move(prefix)) {}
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
