#include "profile.h"

#include <iostream>

#include "bdd/EventSequence.h"
#include "bdd/errors.h"
#include "bdd/serialization.h"
#include "timeline.h"

void profile_generator(const std::string& event_seq_file, const std::string& drug_evnt_database_path,
                       const std::string& events_file, const std::string& series_file, int sampling_freq,
                       const std::vector<std::string>& parameters, const std::vector<float>& base_values,
                       const std::vector<float>& begin_values)
{
    bdd::EventSequence sequence;
    getFromFile(sequence.events(), event_seq_file);

    std::vector<int> surgery_times = set_timestamp_unilateral_hernie(sequence.events());
    bdd::require(sequence.size() == surgery_times.size(),
                 "the event sequence " + event_seq_file + " holds " + std::to_string(sequence.size()) +
                     " events; the surgery time line has " + std::to_string(surgery_times.size()));

    std::cout << '\n'
              << "Sequence of " << sequence.size() << " events has been loaded." << '\n'
              << "Corresponding surgery time array of length " << surgery_times.size() << '\n';

    (void)drug_evnt_database_path, (void)events_file, (void)series_file, (void)sampling_freq, (void)parameters,
        (void)base_values, (void)begin_values;
}
