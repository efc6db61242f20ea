#include "intervals.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <sstream>
#include <utility>

#include "bdd/Impact.h"
#include "bdd/errors.h"
#include "bdd/text_format.h"

int my_random_int(int min, int max, bdd::Draws& draws)
{
    return Impact::random_int(min, max, draws);
}

float my_random_float(float min, float max, bdd::Draws& draws)
{
    return Impact::random_float(min, max, draws);
}

const std::vector<std::string> core_parameters = {"FC", "PAS", "PAM", "PAD"};

bool takes_real_values(const std::string& parameter)
{
    return parameter == "temp";
}

namespace {

constexpr std::size_t max_line_length = 255;

// The interval file, line by line. Once the file is over (or if it could not be opened) every line
// read is empty.
class LineReader {
public:
    explicit LineReader(const std::string& name) : name_(name), stream_(name) {}

    bool is_open() const { return stream_.is_open(); }
    bool at_end() { return stream_.peek() == std::char_traits<char>::eof(); }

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

    // Stops with a message naming the file.
    [[noreturn]] void refuse_file(const std::string& what) const
    {
        bdd::fail_because("parameter file \"" + name_ + "\": " + what);
    }

    // Stops with a message naming the file and the line last read; after `earlier` (the whole text of
    // the failure that led here), if any, as a text of two lines.
    [[noreturn]] void refuse(const std::string& what, const std::string& earlier = "") const
    {
        const std::string sentence = "parameter file \"" + name_ + "\", line " + std::to_string(line_number_) + ": " + what;
        if (earlier.empty()) bdd::fail_because(sentence);
        bdd::fail(earlier + "ERROR: " + sentence + "\n");
    }

private:
    std::string name_;
    std::ifstream stream_;
    int line_number_ = 0;
};

// One bound of a value line, converted the way std::stof does (leading white space skipped,
// trailing characters ignored).
float bound_value(const LineReader& file, const std::string& parameter, const char* which, const std::string& text)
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
    if (!takes_real_values(parameter) && !(value >= -2147483648.0f && value < 2147483648.0f))
        file.refuse("the " + described + " does not fit an int");
    return value;
}

// The value drawn for `parameter` in [min, max]: a float for "temp", a whole number for the others.
float draw_value(const std::string& parameter, const IntervalRange& range, bdd::Draws& draws)
{
    if (takes_real_values(parameter)) return my_random_float(range.min, range.max, draws);
    return static_cast<float>(my_random_int(static_cast<int>(range.min), static_cast<int>(range.max), draws));
}

// Reads a value line "min max" (split at the first space) into a range that a draw accepts.
IntervalRange value_line(LineReader& file, const std::string& parameter)
{
    const std::string line = file.next_line();
    const std::size_t space = line.find(' ');
    const std::string min_text = line.substr(0, space);
    const std::string max_text = space == std::string::npos ? std::string() : line.substr(space + 1);
    IntervalRange range;
    range.min = bound_value(file, parameter, "minimum", min_text);
    range.max = bound_value(file, parameter, "maximum", max_text);
    try {
        if (takes_real_values(parameter))
            Impact::check_float_range(range.min, range.max);
        else
            Impact::check_int_range(static_cast<int>(range.min), static_cast<int>(range.max));
    } catch (const bdd::Error& e) {
        // The draw's own message, then the place in the file.
        file.refuse("the minimum \"" + min_text + "\" of parameter " + parameter + " is above the maximum \"" +
                        max_text + "\"",
                    e.text());
    }
    return range;
}

std::string missing_begin_tag_report(const std::string& name)
{
    return "Error: begin values, parameter " + name + ", invalid tag found" + "Please check your parameter file! \n";
}

bool is_blank(const std::string& line)
{
    return line.find_first_not_of(" \t\r\f\v") == std::string::npos;
}

// The name X of a base tag line "...#X_base_values...", or "" when the line holds none.
std::string base_tag_name(const std::string& line)
{
    const std::size_t tag = line.find("_base_values");
    if (tag == std::string::npos) return "";
    const std::size_t hash = line.rfind('#', tag);
    if (hash == std::string::npos) return "";
    return line.substr(hash + 1, tag - hash - 1);
}

// A number of a derivation's line: the whole word, finite.
float derivation_number(const LineReader& file, const std::string& what, const std::string& word)
{
    std::size_t used = 0;
    float value = 0;
    try {
        value = std::stof(word, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (word.empty() || used != word.size() || !std::isfinite(value))
        file.refuse("the " + what + " \"" + word + "\" is not a finite number");
    return value;
}

// The words of `line`, split at spaces and tabs.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// The reading of a file, block by block, with the reports of missing begin tags kept in order.
class Reading {
public:
    // A strict reading refuses a file that cannot be opened and a missing tag, with the line.
    Reading(const std::string& file_name, bool strict) : file_(file_name), strict_(strict)
    {
        if (file_.is_open()) return;
        if (strict_) file_.refuse_file("the file cannot be opened");
        std::cout << "Unable to open file: " << file_name;
    }

    // The block of `name`, whose base tag line is `base_tag` (already read).
    void block(const std::string& name, const std::string& base_tag)
    {
        if (base_tag.find("#" + name + "_base_values") == std::string::npos && strict_)
            file_.refuse("\"" + base_tag + "\" is not the tag line \"#" + name + "_base_values\"");
        if (base_tag.find("#" + name + "_base_values") == std::string::npos)
            bdd::stop_with_stdout("Error: base values, parameter " + name + ", invalid tag found. " +
                                      "Please check your parameter file! \n",
                                  bdd::exit_usage_or_bad_parameters);
        ParameterRanges ranges;
        ranges.name = name;
        ranges.base = value_line(file_, name);
        refuse_negative(name, ranges.base);
        const std::string begin_tag = file_.next_line();
        if (begin_tag.find("#" + name + "_begin_values") == std::string::npos) {
            if (strict_) file_.refuse("\"" + begin_tag + "\" is not the tag line \"#" + name + "_begin_values\"");
            ranges.begin_tag_found = false;
            reports_ += missing_begin_tag_report(name);
        }
        ranges.begin = value_line(file_, name);
        refuse_negative(name, ranges.begin);
        result_.push_back(std::move(ranges));
    }
    void block(const std::string& name) { block(name, file_.next_line()); }

    // The further blocks, to the end of the file.
    void further_blocks()
    {
        while (!file_.at_end()) {
            const std::string line = file_.next_line();
            if (is_blank(line)) continue;
            if (line.rfind(derivation_tag, 0) == 0) {
                derivation(line);
                continue;
            }
            const std::string name = base_tag_name(line);
            if (name.empty())
                file_.refuse("\"" + line + "\" is neither a blank line nor the tag line \"#X_base_values\" of a "
                             "further parameter X");
            const auto& vocabulary = Impact::possible_param;
            if (std::find(vocabulary.begin(), vocabulary.end(), name) == vocabulary.end())
                file_.refuse("\"" + name + "\" is not a monitoring parameter of the model");
            // The names make the file names of a profile's outputs.
            if (name.find('/') != std::string::npos)
                file_.refuse("the parameter " + name + " cannot name the files of a profile (it holds a \"/\")");
            for (const ParameterRanges& earlier : result_)
                if (earlier.name == name) file_.refuse("the parameter " + name + " is given twice");
            block(name, line);
        }
    }

    std::vector<ParameterRanges>& result() { return result_; }
    std::vector<Derivation>& derivations() { return derivations_; }
    // Prints the reports kept so far (before a failure goes up).
    void print_reports() const { std::cout << reports_; }

    static constexpr const char* derivation_tag = "#derived ";

private:
    // A strict reading refuses a range that reaches below 0 (after the truncation of a whole number's
    // bounds): the model refuses such values in every profile.
    void refuse_negative(const std::string& name, const IntervalRange& range) const
    {
        const float lowest = takes_real_values(name) ? range.min : std::trunc(range.min);
        if (strict_ && lowest < 0)
            file_.refuse("the range of parameter " + name + " reaches below 0 (" + bdd::fixed6(range.min) +
                         "): the model's values are never negative");
    }

    // The position of parameter `name` among the blocks read so far.
    std::size_t parameter_index(const std::string& name)
    {
        for (std::size_t k = 0; k < result_.size(); ++k)
            if (result_[k].name == name) return k;
        file_.refuse("the parameter " + name + " of the derivation has no block before it");
    }

    // The declaration "#derived X from A B", "form_factor min max", "min_difference d" (see derived.h).
    void derivation(const std::string& tag)
    {
        const std::vector<std::string> tag_words = words(tag);
        if (tag_words.size() != 5 || tag_words[2] != "from")
            file_.refuse("\"" + tag + "\" is not a derivation \"#derived X from A B\"");
        Derivation rule;
        rule.derived = tag_words[1];
        rule.upper = tag_words[3];
        rule.lower = tag_words[4];
        rule.derived_index = parameter_index(rule.derived);
        rule.upper_index = parameter_index(rule.upper);
        rule.lower_index = parameter_index(rule.lower);
        if (rule.derived == rule.upper || rule.derived == rule.lower || rule.upper == rule.lower)
            file_.refuse("a derivation names three different parameters");
        // Derivations may share a second source; a derived parameter is the source of none.
        for (const Derivation& earlier : derivations_) {
            if (earlier.derived == rule.derived) file_.refuse("the parameter " + rule.derived + " is derived twice");
            const bool chained = rule.upper == earlier.derived || rule.lower == earlier.derived ||
                                 rule.derived == earlier.upper || rule.derived == earlier.lower;
            if (chained)
                file_.refuse("the derivations of " + earlier.derived + " and " + rule.derived +
                             " chain (a derived parameter is the source of none)");
            // A derivation raises its first source: were that a source of another derivation, the
            // other's value would no longer follow its sources.
            const std::string raised = rule.upper == earlier.upper || rule.upper == earlier.lower ? rule.upper
                                        : earlier.upper == rule.lower                            ? earlier.upper
                                                                                                 : std::string();
            if (!raised.empty())
                file_.refuse("the derivations of " + earlier.derived + " and " + rule.derived + " both use " + raised +
                             ", which one of them raises (a raised source, the first, is the source of no other "
                             "derivation)");
        }

        const std::vector<std::string> factor = words(file_.next_line());
        if (factor.size() != 3 || factor[0] != "form_factor")
            file_.refuse("the derivation of " + rule.derived + " needs the line \"form_factor min max\"");
        rule.factor_min = derivation_number(file_, "form factor minimum", factor[1]);
        rule.factor_max = derivation_number(file_, "form factor maximum", factor[2]);
        if (!(0.0f <= rule.factor_min && rule.factor_min <= rule.factor_max && rule.factor_max <= 1.0f))
            file_.refuse("the form factor of " + rule.derived + " needs 0 <= min <= max <= 1");

        const std::vector<std::string> difference = words(file_.next_line());
        if (difference.size() != 2 || difference[0] != "min_difference")
            file_.refuse("the derivation of " + rule.derived + " needs the line \"min_difference d\"");
        rule.min_difference = derivation_number(file_, "minimum difference", difference[1]);
        if (!(rule.min_difference >= 0.0f))
            file_.refuse("the minimum difference of " + rule.upper + " over " + rule.lower + " is negative");
        derivations_.push_back(std::move(rule));
    }

    LineReader file_;
    bool strict_;
    std::vector<ParameterRanges> result_;
    std::vector<Derivation> derivations_;
    std::string reports_;
};

template <class Read>
Reading read_blocks(const std::string& file_name, bool strict, Read read)
{
    Reading reading(file_name, strict);
    try {
        read(reading);
    } catch (...) {
        reading.print_reports();
        throw;
    }
    return reading;
}

}  // namespace

IntervalFile::IntervalFile(std::vector<ParameterRanges> ranges, std::vector<Derivation> derivations)
    : ranges_(std::move(ranges)), derivations_(std::move(derivations))
{
    for (const ParameterRanges& range : ranges_) parameters_.push_back(range.name);
}

IntervalFile IntervalFile::read_whole(const std::string& file_name, bool strict)
{
    Reading reading = read_blocks(file_name, strict, [](Reading& reading) {
        for (const std::string& name : core_parameters) reading.block(name);
        reading.further_blocks();
    });
    return IntervalFile(std::move(reading.result()), std::move(reading.derivations()));
}

IntervalFile IntervalFile::read(const std::string& file_name)
{
    return read_whole(file_name, false);
}

IntervalFile IntervalFile::read_strict(const std::string& file_name)
{
    return read_whole(file_name, true);
}

IntervalFile IntervalFile::read(const std::string& file_name, const std::vector<std::string>& names)
{
    Reading reading = read_blocks(file_name, false, [&](Reading& reading) {
        for (const std::string& name : names) reading.block(name);
    });
    return IntervalFile(std::move(reading.result()), {});
}

void IntervalFile::draw(bdd::Draws& draws, std::vector<float>& base_values, std::vector<float>& begin_values) const
{
    base_values.resize(ranges_.size());
    begin_values.resize(ranges_.size());
    for (std::size_t k = 0; k < ranges_.size(); ++k) {
        const ParameterRanges& ranges = ranges_[k];
        base_values[k] = draw_value(ranges.name, ranges.base, draws);
        if (!ranges.begin_tag_found) std::cout << missing_begin_tag_report(ranges.name);
        begin_values[k] = draw_value(ranges.name, ranges.begin, draws);
    }
}

ProfileDerivations IntervalFile::draw_derivations(bdd::Draws& draws) const
{
    return ::draw_derivations(derivations_, draws);
}

void read_patient_parameters(std::string file_name, std::vector<std::string> parameters,
                             std::vector<float>& base_values, std::vector<float>& begin_values, bdd::Draws& draws)
{
    bdd::require(base_values.size() == parameters.size() && begin_values.size() == parameters.size(),
                 "read_patient_parameters needs one base value and one begin value per parameter (" +
                     std::to_string(parameters.size()) + " parameters, " + std::to_string(base_values.size()) +
                     " base values, " + std::to_string(begin_values.size()) + " begin values)");
    IntervalFile::read(file_name, parameters).draw(draws, base_values, begin_values);
}

void PatientIntervals::draw(bdd::Draws& draws, std::vector<float>& base_values, std::vector<float>& begin_values)
{
    if (!read_) {
        file_ = blocks_ == IntervalBlocks::core ? IntervalFile::read(file_name_, core_parameters)
                                                : IntervalFile::read(file_name_);
        read_ = true;
    }
    file_.draw(draws, base_values, begin_values);
}

ProfileDerivations PatientIntervals::draw_derivations(bdd::Draws& derived_draws) const
{
    return file_.draw_derivations(derived_draws);
}
