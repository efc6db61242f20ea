#pragma once
// The time series of the monitoring parameters under the impacts of a timed event sequence.

#include <string>
#include <vector>

#include "bdd/Event.h"
#include "bdd/errors.h"
#include "bdd/protocol.h"

// A series file that could not be opened or written. The series was computed whole all the same, so
// the draws of the profile, and of the profiles after it, are those of a written run.
class SeriesFileError : public bdd::Error {
public:
    using bdd::Error::Error;
};

// Samples the sequence every `sampling_freq` seconds from surgery_times[0] to its last time and
// writes the series file `series_file`: the header "Time,<parameters>", the row "-1,<begin values>",
// then one row per sample with the values after that sample's update (floats in the default stream
// form). At each sample the events whose time has come are activated (for every parameter, with
// their own time), every parameter is updated from its active impacts and its vanish entries, and
// finished impacts are dropped. The activation rules single out the events that `protocol` names.
//
// Preconditions: `events` and `surgery_times` of the same non-zero length; one base and one begin
// value per parameter; a positive sampling period. A file that cannot be opened or written is
// reported once the series is computed: a SeriesFileError carrying "ERROR: cannot write the series
// file <file>: <reason>\n"; the rows written before the failure stay in the file.
void time_series_generator(const std::vector<std::string>& parameters, const std::vector<float>& base_values,
                           const std::vector<float>& begin_values, const std::vector<Event*>& events,
                           const std::vector<int>& surgery_times, const std::string& series_file,
                           int sampling_freq, const bdd::Protocol& protocol);
