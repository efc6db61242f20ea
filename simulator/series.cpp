#include "series.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <utility>

#include "bdd/Impact.h"
#include "bdd/errors.h"

using bdd::fail;
using bdd::precondition;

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


// The events of the profile as hooks add to them: each placed after the events of its time or
// earlier among those not activated yet (from `next` on).
class TimeLine : public AddedEvents {
public:
    TimeLine(std::vector<Event*>& events, std::vector<int>& times, const std::size_t& next, const long long& now)
        : events_(events), times_(times), next_(next), now_(now)
    {
    }

    void add(int time, std::unique_ptr<Event> event) override
    {
        if (time < now_)
            precondition("function time_series_generator, an event added at sample " + std::to_string(now_) +
                         " for the earlier time " + std::to_string(time));
        std::size_t at = next_;
        while (at < times_.size() && times_[at] <= time) ++at;
        times_.insert(times_.begin() + static_cast<std::ptrdiff_t>(at), time);
        events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), event.release());
    }

private:
    std::vector<Event*>& events_;
    std::vector<int>& times_;
    const std::size_t& next_;
    const long long& now_;
};

}  // namespace

std::string unwritable_file_message(const std::string& kind, const std::string& file, int error)
{
    const std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
    return "ERROR: cannot write the " + kind + " file " + file + reason + "\n";
}

void SeriesFile::header(const std::vector<std::string>& parameters)
{
    // A stream that failed ignores what follows; the first system error is kept for the report.
    errno = 0;
    out_.open(file_, std::ios::out | std::ios::trunc);
    first_error_ = out_ ? 0 : errno;
    append_series_header(line_, parameters);
    write_line();
}

void SeriesFile::begin_values(const std::vector<float>& values)
{
    append_series_row(line_, -1, values);
    if (line_.size() >= block_size) write_line();
}

void SeriesFile::sample(long long time, const std::vector<float>& values)
{
    append_series_row(line_, time, values);
    if (line_.size() >= block_size) write_line();
}

void SeriesFile::end()
{
    write_line();
    if (out_.is_open()) out_.close();
    if (!out_)
        throw SeriesFileError(unwritable_file_message("series", file_, first_error_ != 0 ? first_error_ : errno));
}

void SeriesFile::interrupted(long long time, const std::vector<float>& values_before)
{
    append_series_row(line_, time, values_before);
    line_.pop_back();  // the row was never finished
    write_line();
}

void SeriesFile::write_line()
{
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    line_.clear();
    if (!out_ && first_error_ == 0) first_error_ = errno;
}

void time_series_generator(const ProfileSetting& setting, std::vector<Event*>& events, std::vector<int>& surgery_times,
                           SeriesRowSink& rows)
{
    const std::vector<std::string>& parameters = setting.parameters;
    const std::vector<float>& base_values = setting.base_values;
    const std::vector<float>& begin_values = setting.begin_values;
    const int sampling_freq = setting.run.period;
    const std::size_t n = events.size();
    const std::size_t m = parameters.size();
    if (!(n == surgery_times.size() && n > 0))
        precondition("function time_series_generator, " + std::to_string(n) + " events for " +
                     std::to_string(surgery_times.size()) + " times (the same non-zero number is needed)");
    if (!(base_values.size() == m && begin_values.size() == m))
        precondition("function time_series_generator, " + std::to_string(m) + " parameters for " +
                     std::to_string(base_values.size()) + " base values and " +
                     std::to_string(begin_values.size()) + " begin values");
    if (!(sampling_freq > 0))
        precondition("function time_series_generator, the sampling period " + std::to_string(sampling_freq) +
                     " is not positive");

    rows.header(parameters);
    rows.begin_values(begin_values);

    const bdd::Protocol& protocol = *setting.run.protocol;
    bdd::Draws& draws = setting.draws;
    const std::string delta_unity = "s";
    const std::vector<std::size_t> slot = list_slots(parameters);
    std::vector<std::vector<Impact*>> active_impacts(m);
    std::vector<VanishList> inf_plateau_vanish(m);
    std::vector<float> current = begin_values;
    std::vector<float> next(m);
    // Per list: whether an update of this sample left an impact that deactivate_impacts may remove;
    // any_deactivation_due: whether one list is.
    std::vector<char> deactivation_due(m, 0);
    bool any_deactivation_due = false;

    std::size_t i = 0;
    long long t = surgery_times[0];
    // The hooks' view of the time line, and the values they are shown (those of the row).
    TimeLine time_line(events, surgery_times, i, t);
    std::vector<float> shown;
    std::vector<float> adjusted;  // the row's values when adjustments change them
    // The last time is read again at every sample: a hook may add an event after it.
    for (; t <= surgery_times.back(); t += sampling_freq) {
        std::size_t k = 0;  // the parameters computed
        try {
            for (; i < events.size() && surgery_times[i] <= t; ++i)
                for (std::size_t j = 0; j < m; ++j)
                    Impact::activate_impacts_of_event(parameters[j], events[i], active_impacts[slot[j]],
                                                      inf_plateau_vanish[slot[j]], surgery_times[i], current[j],
                                                      sampling_freq, delta_unity, protocol);
            for (; k < m; ++k) {
                bool due = false;
                const float value =
                    Impact::update_parameter(current[k], base_values[k], active_impacts[slot[k]], due, draws);
                if (due) {
                    deactivation_due[slot[k]] = 1;
                    any_deactivation_due = true;
                }
                next[k] = apply_vanish(inf_plateau_vanish[slot[k]], value, parameters[k]);
            }
        } catch (...) {
            rows.interrupted(t, std::vector<float>(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(k)));
            throw;
        }
        const std::vector<float>* row = &next;
        if (!setting.adjustments.empty()) {
            adjusted = next;
            for (SampleAdjustment* adjustment : setting.adjustments) adjustment->adjust(t, adjusted);
            row = &adjusted;
        }
        rows.sample(t, *row);
        if (!setting.hooks.empty()) {
            shown = *row;
            setting.derivations.apply(shown);
            for (SampleHook* hook : setting.hooks) hook->sample(t, shown, time_line);
        }
        for (std::size_t j = 0; any_deactivation_due && j < m; ++j) {
            if (!deactivation_due[slot[j]]) continue;
            Impact::deactivate_impacts(active_impacts[slot[j]]);
            deactivation_due[slot[j]] = 0;
        }
        any_deactivation_due = false;
        current.swap(next);
    }
    rows.end();
}

void time_series_generator(const ProfileSetting& setting, std::vector<Event*>& events, std::vector<int>& surgery_times,
                           const std::string& series_file)
{
    SeriesFile rows(series_file);
    time_series_generator(setting, events, surgery_times, rows);
}
