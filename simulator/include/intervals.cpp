#include "intervals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "bdd/Impact.h"
#include "bdd/errors.h"

int my_random_int(int min, int max)
{
    return Impact::random_int(min, max);
}

float my_random_float(float min, float max)
{
    return Impact::random_float(min, max);
}

namespace {

constexpr std::size_t max_line_length = 255;

// The interval file, line by line. Once the file is over (or if it could not be opened) every line
// read is empty.
class IntervalFile {
public:
    explicit IntervalFile(const std::string& name) : name_(name), stream_(name) {}

    bool is_open() const { return stream_.is_open(); }

    std::string next_line()
    {
        ++line_number_;
        std::string line;
        for (int c = stream_.get(); c != std::char_traits<char>::eof() && c != '\n'; c = stream_.get()) {
            if (line.size() == max_line_length)
                refuse("the line is longer than " + std::to_string(max_line_length) + " characters");
            line.push_back(static_cast<char>(c));
        }
        return line;
    }

    // Stops the run with a message naming the file and the line last read, after `earlier` (the
    // message of the failure that led here, if any).
    [[noreturn]] void refuse(const std::string& what, const std::string& earlier = "") const
    {
        bdd::fail(earlier + "ERROR: parameter file \"" + name_ + "\", line " + std::to_string(line_number_) + ": " +
                  what + "\n");
    }

private:
    std::string name_;
    std::ifstream stream_;
    int line_number_ = 0;
};

// One bound of a value line, converted the way std::stof does (leading white space skipped,
// trailing characters ignored).
float bound_value(const IntervalFile& file, const std::string& parameter, const char* which, const std::string& text)
{
    const std::string described = std::string(which) + " \"" + text + "\" of parameter " + parameter;
    float value = 0;
    try {
        value = std::stof(text);
    } catch (const std::invalid_argument&) {
        file.refuse("the " + described + " is not a number");
    } catch (const std::out_of_range&) {
        file.refuse("the " + described + " is out of the range of a float");
    }
    if (!std::isfinite(value)) file.refuse("the " + described + " is not a finite number");
    // Every parameter but "temp" takes whole numbers: its bounds are truncated to ints.
    if (parameter != "temp" && !(value >= -2147483648.0f && value < 2147483648.0f))
        file.refuse("the " + described + " does not fit an int");
    return value;
}

// The value drawn for `parameter` in [min, max]: a float for "temp", a whole number for the others.
float draw_value(const std::string& parameter, float min, float max)
{
    if (parameter == "temp") return my_random_float(min, max);
    return static_cast<float>(my_random_int(static_cast<int>(min), static_cast<int>(max)));
}

// Reads a value line "min max" (split at the first space) and draws a value in that interval; the
// bounds are kept in `range`.
float draw_from_value_line(IntervalFile& file, const std::string& parameter, IntervalRange& range)
{
    const std::string line = file.next_line();
    const std::size_t space = line.find(' ');
    const std::string min_text = line.substr(0, space);
    const std::string max_text = space == std::string::npos ? std::string() : line.substr(space + 1);
    range.min = bound_value(file, parameter, "minimum", min_text);
    range.max = bound_value(file, parameter, "maximum", max_text);
    try {
        return draw_value(parameter, range.min, range.max);
    } catch (const bdd::Error& e) {
        // The draw's own message, then the place in the file.
        file.refuse("the minimum \"" + min_text + "\" of parameter " + parameter + " is above the maximum \"" +
                        max_text + "\"",
                    e.text());
    }
}

void require_one_value_each(const std::vector<std::string>& parameters, const std::vector<float>& base_values,
                            const std::vector<float>& begin_values)
{
    bdd::require(base_values.size() == parameters.size() && begin_values.size() == parameters.size(),
                 "read_patient_parameters needs one base value and one begin value per parameter (" +
                     std::to_string(parameters.size()) + " parameters, " + std::to_string(base_values.size()) +
                     " base values, " + std::to_string(begin_values.size()) + " begin values)");
}

void report_missing_begin_tag(const std::string& name)
{
    std::cout << "Error: begin values, parameter " << name << ", invalid tag found"
              << "Please check your parameter file! \n";
}

// Reads the file and draws as read_patient_parameters does; the ranges read go into `ranges`.
void read_and_draw(const std::string& file_name, const std::vector<std::string>& parameters,
                   std::vector<float>& base_values, std::vector<float>& begin_values,
                   std::vector<ParameterRanges>& ranges)
{
    require_one_value_each(parameters, base_values, begin_values);
    ranges.assign(parameters.size(), ParameterRanges{});

    IntervalFile file(file_name);
    if (!file.is_open()) std::cout << "Unable to open file: " << file_name;

    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const std::string& name = parameters[k];

        if (file.next_line().find("#" + name + "_base_values") == std::string::npos)
            bdd::stop_with_stdout("Error: base values, parameter " + name + ", invalid tag found. " +
                                      "Please check your parameter file! \n",
                                  bdd::exit_usage_or_bad_parameters);
        base_values[k] = draw_from_value_line(file, name, ranges[k].base);

        if (file.next_line().find("#" + name + "_begin_values") == std::string::npos) {
            ranges[k].begin_tag_found = false;
            report_missing_begin_tag(name);
        }
        begin_values[k] = draw_from_value_line(file, name, ranges[k].begin);
    }
}

} // namespace

void read_patient_parameters(std::string file_name, std::vector<std::string> parameters,
                             std::vector<float>& base_values, std::vector<float>& begin_values)
{
    std::vector<ParameterRanges> ranges;
    read_and_draw(file_name, parameters, base_values, begin_values, ranges);
}

PatientIntervals::PatientIntervals(std::string file_name, std::vector<std::string> parameters)
    : file_name_(std::move(file_name)), parameters_(std::move(parameters))
{
}

void PatientIntervals::draw(std::vector<float>& base_values, std::vector<float>& begin_values)
{
    if (!read_) {
        read_and_draw(file_name_, parameters_, base_values, begin_values, ranges_);
        read_ = true;
        return;
    }
    require_one_value_each(parameters_, base_values, begin_values);
    for (std::size_t k = 0; k < parameters_.size(); ++k) {
        const ParameterRanges& ranges = ranges_[k];
        base_values[k] = draw_value(parameters_[k], ranges.base.min, ranges.base.max);
        if (!ranges.begin_tag_found) report_missing_begin_tag(parameters_[k]);
        begin_values[k] = draw_value(parameters_[k], ranges.begin.min, ranges.begin.max);
    }
}
