#include "series.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <utility>

#include "bdd/ImpactDrug.h"
#include "bdd/errors.h"

using bdd::fail;
using bdd::require;

namespace {

using VanishList = std::vector<std::pair<int, float>>;

// The lists of a parameter are kept by name: parameters of the same name share them. slot[j] is
// the index of the lists of parameter j.
std::vector<std::size_t> list_slots(const std::vector<std::string>& parameters)
{
    std::vector<std::size_t> slot(parameters.size());
    for (std::size_t j = 0; j < parameters.size(); ++j) {
        slot[j] = j;
        for (std::size_t k = 0; k < j; ++k)
            if (parameters[k] == parameters[j]) {
                slot[j] = slot[k];
                break;
            }
    }
    return slot;
}

// Applies the vanish entries to `value`: each entry with a count above 0 adds its increment once
// and counts down; spent entries leave the list.
float apply_vanish(VanishList& vanish, float value, const std::string& parameter)
{
    for (auto entry = vanish.begin(); entry != vanish.end();) {
        if (entry->first < 0)
            bdd::precondition("function time_series_generator, parameter " + parameter +
                              " has a vanish entry with a negative count " + std::to_string(entry->first));
        if (entry->first > 0) {
            value += entry->second;
            --entry->first;
        }
        if (entry->first == 0)
            entry = vanish.erase(entry);
        else
            ++entry;
    }
    return value;
}

// Writes `value` exactly as `out << value` would with the default stream settings (the shortest of
// the fixed and exponent forms with 6 significant digits, as printf "%g"), without the stream's
// locale machinery.
void write_value(std::ofstream& out, float value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.write(text, end.ptr - text);
}

[[noreturn]] void write_failure(const std::string& series_file, int error)
{
    const std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
    throw SeriesFileError("ERROR: cannot write the series file " + series_file + reason + "\n");
}

}  // namespace

void time_series_generator(const std::vector<std::string>& parameters, const std::vector<float>& base_values,
                           const std::vector<float>& begin_values, const std::vector<Event*>& events,
                           const std::vector<int>& surgery_times, const std::string& series_file,
                           int sampling_freq, const bdd::Protocol& protocol)
{
    const std::size_t n = events.size();
    const std::size_t m = parameters.size();
    require(n == surgery_times.size() && n > 0,
            "function time_series_generator, " + std::to_string(n) + " events for " +
                std::to_string(surgery_times.size()) + " times (the same non-zero number is needed)");
    require(base_values.size() == m && begin_values.size() == m,
            "function time_series_generator, " + std::to_string(m) + " parameters for " +
                std::to_string(base_values.size()) + " base values and " + std::to_string(begin_values.size()) +
                " begin values");
    require(sampling_freq > 0,
            "function time_series_generator, the sampling period " + std::to_string(sampling_freq) + " is not positive");

    // A stream that failed ignores what follows; the first system error is kept for the report.
    errno = 0;
    std::ofstream out(series_file, std::ios::out | std::ios::trunc);
    int first_error = out ? 0 : errno;

    out << "Time";
    for (const std::string& parameter : parameters) out << ',' << parameter;
    out << "\n-1";
    for (float value : begin_values) {
        out << ',';
        write_value(out, value);
    }
    out << '\n';

    // Receives the impact operations, which read nothing of it.
    ImpactDrug placeholder("FC", 0, 0, "mn", 0, 0, "mn", 0, 1);
    const std::string delta_unity = "s";
    const std::vector<std::size_t> slot = list_slots(parameters);
    std::vector<std::vector<Impact*>> active_impacts(m);
    std::vector<VanishList> inf_plateau_vanish(m);
    std::vector<float> current = begin_values;
    std::vector<float> next(m);

    std::size_t i = 0;
    const long long last_time = surgery_times.back();
    for (long long t = surgery_times[0]; t <= last_time; t += sampling_freq) {
        out << t;
        for (; i < n && surgery_times[i] <= t; ++i)
            for (std::size_t j = 0; j < m; ++j)
                placeholder.activate_impacts_of_event(parameters[j], events[i], active_impacts[slot[j]],
                                                      inf_plateau_vanish[slot[j]], surgery_times[i], current[j],
                                                      sampling_freq, delta_unity, protocol);
        for (std::size_t k = 0; k < m; ++k) {
            const float value = placeholder.update_parameter(current[k], base_values[k], active_impacts[slot[k]]);
            next[k] = apply_vanish(inf_plateau_vanish[slot[k]], value, parameters[k]);
            out << ',';
            write_value(out, next[k]);
        }
        out << '\n';
        if (!out && first_error == 0) first_error = errno;
        for (std::size_t j = 0; j < m; ++j) placeholder.deactivate_impacts(active_impacts[slot[j]]);
        current.swap(next);
    }

    if (out.is_open()) out.close();
    if (!out) write_failure(series_file, first_error != 0 ? first_error : errno);
}
