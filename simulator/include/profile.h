#pragma once
// One simulated patient profile, from the event sequence archive to its two output files.

#include <string>
#include <vector>

#include "bdd/protocol.h"

// Loads the sequence archive `event_seq_file`, timestamps it, draws the patient's response to every
// gesture and drug, schedules the maintenance re-injections (templates read from
// `drug_evnt_database_path`), writes the events file and the series file, and releases the events;
// the time line, the maintenance and the activation follow `protocol`. Progress goes to standard
// output.
//
// An output file that cannot be opened or written is reported ("ERROR: cannot write the ... file
// <name>: <reason>" on standard error) and the profile goes on without it, drawing exactly as it
// would have; the result is then false. Every other failure stops the profile with a bdd::Error.
bool profile_generator(const std::string& event_seq_file, const std::string& drug_evnt_database_path,
                       const std::string& events_file, const std::string& series_file, int sampling_freq,
                       const std::vector<std::string>& parameters, const std::vector<float>& base_values,
                       const std::vector<float>& begin_values, const bdd::Protocol& protocol);
