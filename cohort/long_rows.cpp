#include "long_rows.h"

#include "dataset.h"

namespace cohort {

std::string surgeries_header()
{
    return "surgery,seed,events,sequence\n";
}

std::string profiles_header(const std::vector<std::string>& parameters)
{
    std::string text = "surgery,profile,seed";
    for (const std::string& name : parameters) text += "," + name + "_base," + name + "_begin";
    return text + "\n";
}

std::string events_header()
{
    std::string text = "surgery,profile,";
    append_events_header(text);
    return text;
}

std::string series_header(const std::vector<std::string>& parameters)
{
    std::string text = "surgery,profile,";
    append_series_header(text, parameters);
    return text;
}

std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string surgery_row(std::uint64_t surgery, std::uint32_t seed, int events, const std::string& sequence)
{
    return std::to_string(surgery) + "," + std::to_string(seed) + "," + std::to_string(events) + "," +
           csv_field(sequence) + "\n";
}

std::string profile_row(std::uint64_t surgery, std::uint64_t profile, std::uint32_t seed,
                        const std::vector<float>& base_values, const std::vector<float>& begin_values)
{
    std::string text = std::to_string(surgery) + "," + std::to_string(profile) + "," + std::to_string(seed);
    for (std::size_t j = 0; j < base_values.size(); ++j) {
        text += ',';
        append_value(text, base_values[j]);
        text += ',';
        append_value(text, begin_values[j]);
    }
    return text + "\n";
}

void LongEventRows::row(int time, const std::string& event)
{
    text_ += prefix_;
    append_event_row(text_, time, event);
    ++rows_;
}

void LongSeriesRows::begin_values(const std::vector<float>& values)
{
    sample(-1, values);
}

void LongSeriesRows::sample(long long time, const std::vector<float>& values)
{
    text_ += prefix_;
    append_series_row(text_, time, values);
    ++rows_;
}

}  // namespace cohort
