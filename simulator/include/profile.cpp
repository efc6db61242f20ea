#include "profile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "bdd/EventSequence.h"
#include "bdd/errors.h"
#include "bdd/serialization.h"
#include "series.h"
#include "setting.h"
#include "timeline.h"

namespace {

// Reports an output file that could not be written; the run goes on.
void report_unwritable(const std::string& kind, const std::string& file, int error)
{
    bdd::report(bdd::Error("ERROR: cannot write the " + kind + " file " + file +
                           (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) + "\n"));
}

// The header "Time,Event", then one row "time,name" per event.
bool write_events_file(const std::string& file, const std::vector<Event*>& events, const std::vector<int>& times)
{
    errno = 0;
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    if (out) {
        out << "Time," << "Event" << '\n';
        for (std::size_t i = 0; i < events.size(); ++i) out << times[i] << ',' << events[i]->get_name() << '\n';
        out.close();
    }
    if (!out) {
        report_unwritable("events", file, errno);
        return false;
    }
    return true;
}

}  // namespace

bool profile_generator(const std::string& event_seq_file, const std::string& drug_evnt_database_path,
                       const std::string& events_file, const std::string& series_file, int sampling_freq,
                       const std::vector<std::string>& parameters, const std::vector<float>& base_values,
                       const std::vector<float>& begin_values, const bdd::Protocol& protocol)
{
    // Owns every event, the maintenance re-injections included, until the end of the profile.
    bdd::EventSequence sequence;
    std::vector<Event*>& events = sequence.events();
    getFromFile(events, event_seq_file);

    std::vector<int> surgery_times = set_timestamp(events, protocol);
    bdd::require(events.size() == surgery_times.size(),
                 "the event sequence " + event_seq_file + " holds " + std::to_string(events.size()) +
                     " events; the surgery time line has " + std::to_string(surgery_times.size()));
    std::cout << '\n'
              << "Sequence of " << events.size() << " events has been loaded." << '\n'
              << "Corresponding surgery time array of length " << surgery_times.size() << '\n';

    gesture_setting(events);
    const DrugMap drugs = drug_setting(events);
    std::cout << '\n'
              << "Event sequence after taking patient characteristics into account: " << events.size() << " events."
              << '\n'
              << "Corresponding surgery time array of length " << surgery_times.size() << '\n';

    entretien(events, surgery_times, drugs, drug_evnt_database_path, protocol);
    std::cout << '\n'
              << "After entretien: " << events.size() << " events." << '\n'
              << "Corresponding surgery time array of length " << surgery_times.size() << '\n';

    bool written = write_events_file(events_file, events, surgery_times);
    try {
        time_series_generator(parameters, base_values, begin_values, events, surgery_times, series_file,
                              sampling_freq, protocol);
    } catch (const SeriesFileError& e) {
        bdd::report(e);
        written = false;  // the run goes on with the next profile
    }
    return written;
}
