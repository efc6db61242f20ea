#pragma once
// The patient parameter interval file and the simulator's random draws.
//
// Every draw of the simulator comes from the sequence of bdd::next_draw (the values of the C library
// generator rand()), seeded once by the program through bdd::seed_draws; each call of a draw
// function consumes exactly one value of it.

#include <string>
#include <vector>

// An int drawn uniformly in [min, max], both ends included; min == max gives min.
int my_random_int(int min, int max);

// A float in [min, max]: one draw / 2^31 scaled onto the interval, in single precision.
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

// The bounds of one value line, and the bounds of one parameter's two lines.
struct IntervalRange {
    float min = 0.0f;
    float max = 0.0f;
};
struct ParameterRanges {
    IntervalRange base;
    IntervalRange begin;
    bool begin_tag_found = true;
};

// The interval file of a run of profiles, read once. The first draw reads the file exactly as
// read_patient_parameters does (same messages, stops and draws) and keeps its ranges; every later
// draw takes them from memory, with the same draws in the same order and the report of a missing
// begin tag repeated, as reading the unchanged file again would give. A draw that stops the run
// keeps nothing.
class PatientIntervals
{
  public:
    PatientIntervals(std::string file_name, std::vector<std::string> parameters);
    void draw(std::vector<float>& base_values, std::vector<float>& begin_values);

  private:
    std::string file_name_;
    std::vector<std::string> parameters_;
    std::vector<ParameterRanges> ranges_;
    bool read_ = false;
};
