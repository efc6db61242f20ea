#pragma once
// The patient parameter interval file and the simulator's random draws.
//
// Every draw of the simulator comes from the C library generator (rand), seeded once by the
// program; each call of a draw function consumes exactly one value of it.

#include <string>
#include <vector>

// An int drawn uniformly in [min, max], both ends included; min == max gives min.
int my_random_int(int min, int max);

// A float in [min, max]: rand() / 2^31 scaled onto the interval, in single precision.
float my_random_float(float min, float max);

// Reads the interval file `file_name` and draws, for every name of `parameters` (in order), a base
// value and a begin value into the same position of `base_values` and `begin_values`, which must
// already hold one entry per name. Values of every name but "temp" are whole numbers.
//
// The file holds, per parameter, four lines: a tag line containing "#X_base_values", a value line
// "min max", a tag line containing "#X_begin_values", a value line. A missing base tag (or a file
// that cannot be opened) prints its message on standard output and stops with status 1; a missing
// begin tag is only reported.
void read_patient_parameters(std::string file_name, std::vector<std::string> parameters,
                             std::vector<float>& base_values, std::vector<float>& begin_values);
