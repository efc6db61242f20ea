#pragma once
// The surgery time line of a unilateral hernia repair: the time of every event of the sequence, in
// seconds from the start of the recording.

#include <string>
#include <vector>

#include "bdd/Event.h"

// The time line before any random shift: one entry per event of a 39-event sequence.
extern const std::vector<int> reference_surgery_times;

// Landmark adjustments are made only while the last time is below this limit (seconds).
inline constexpr int surgery_time_limit = 10800;

// Moves entry `ind` to `value`. Moving it later delays every later entry by the same amount;
// moving it earlier leaves entries 0 to `ind` where they were and delays every later entry by the
// difference. Precondition: 0 <= ind < times.size().
void set_ith_timestamp(std::vector<int>& times, int ind, int value);

// Draws the time line of the sequence: the reference line with random shifts of its landmark
// events (7 to 14 draws of my_random_int, in a fixed order), prints "Surgery timestamp = ..." and
// checks that the times start at 0 and increase strictly. Preconditions: the landmark events
// ("sevo01" at 23, "insci01" at 24, ...) are at their places.
std::vector<int> set_timestamp_unilateral_hernie(const std::vector<Event*>& events);

// The time of the first event whose id is `id`, or -1 when there is none.
int occurrence_time(const std::vector<Event*>& events, const std::vector<int>& surgery_times, const std::string& id);
