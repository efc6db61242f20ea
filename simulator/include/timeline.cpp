#include "timeline.h"

#include <cstddef>
#include <iostream>

#include "bdd/errors.h"
#include "intervals.h"

const std::vector<int> reference_surgery_times = {
    0,    30,   60,   90,   120,  150,  390,  450,  540,  720,  750,  780,  810,  1020, 1080, 1110, 1140, 1170, 1200, 1230,
    1320, 1590, 1620, 1680, 1830, 1860, 1920, 1950, 1980, 2280, 2610, 2850, 3690, 4950, 4980, 5280, 5880, 5910, 6270,
};

namespace {

constexpr std::size_t ind_sevo2 = 23;
constexpr std::size_t ind_insci = 24;

// A landmark moved by set_ith_timestamp to a drawn number of minutes.
struct LandmarkAdjustment {
    std::size_t index;
    const char* id;
    int low, high;  // minutes
};

constexpr LandmarkAdjustment landmark_adjustments[] = {
    {8, "preox01", 6, 11},   // ind_preox
    {12, "occoc01", 12, 14}, // ind_occoc
    {13, "intub01", 17, 19}, // ind_intub
    {24, "insci01", 30, 37}, // ind_incision
    {26, "inpne01", 32, 42}, // ind_inpne
    {31, "diszh01", 47, 50}, // ind_diszh
    {32, "mppro01", 61, 64}, // ind_mppro
};

// An end-of-procedure event placed a drawn number of minutes after the previous entry.
struct ClosingStep {
    std::size_t index;
    const char* id;  // nullptr: any event
    int low, high;   // minutes after the previous entry
};

constexpr ClosingStep closing_steps[] = {
    {33, "depne01", 25, 35}, // ind_depne
    {34, "ferme01", 1, 3},   // ind_ferme
    {35, "panse01", 5, 8},   // ind_panse
    {36, nullptr, 10, 15},
    {37, nullptr, 1, 3},
    {38, nullptr, 5, 8},
};

void require_landmark(const std::vector<Event*>& events, std::size_t index, const std::string& id)
{
    bdd::require(index < events.size(), "the event sequence holds " + std::to_string(events.size()) +
                                            " events, too few for the event \"" + id + "\" expected at index " +
                                            std::to_string(index));
    bdd::require(events[index] != nullptr,
                 "the event sequence holds no event at index " + std::to_string(index) + ", expected \"" + id + "\"");
    const std::string found = events[index]->get_id();
    bdd::require(found == id, "the event at index " + std::to_string(index) + " of the sequence is \"" + found +
                                  "\", expected \"" + id + "\"");
}

std::string display_text(const std::vector<int>& times)
{
    std::string text;
    for (std::size_t i = 0; i < times.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(times[i]);
    return text;
}

bool is_conform(const std::vector<int>& times)
{
    if (times.empty() || times[0] != 0) return false;
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i] <= 0 || times[i - 1] >= times[i]) return false;
    return true;
}

}  // namespace

void set_ith_timestamp(std::vector<int>& times, int ind, int value)
{
    bdd::require(ind >= 0 && static_cast<std::size_t>(ind) < times.size(),
                 "set_ith_timestamp: index " + std::to_string(ind) + " is outside the time line of " +
                     std::to_string(times.size()) + " entries");
    const std::size_t index = static_cast<std::size_t>(ind);
    const int d = value - times[index];
    if (d == 0) return;
    times[index] = value;
    if (d > 0) {
        for (std::size_t i = index + 1; i < times.size(); ++i) times[i] += d;
    } else {
        for (std::size_t i = 0; i < index; ++i) times[i] += d;
        const int shift = times[0] < 0 ? -times[0] : times[0];
        for (int& t : times) t += shift;
    }
}

std::vector<int> set_timestamp_unilateral_hernie(const std::vector<Event*>& events)
{
    std::vector<int> times = reference_surgery_times;

    require_landmark(events, ind_sevo2, "sevo01");
    require_landmark(events, ind_insci, "insci01");
    times[ind_sevo2] = times[ind_insci] - 60 * my_random_int(1, 3);

    for (const LandmarkAdjustment& landmark : landmark_adjustments) {
        if (times.back() >= surgery_time_limit) break;
        require_landmark(events, landmark.index, landmark.id);
        const int minutes = my_random_int(landmark.low, landmark.high);
        set_ith_timestamp(times, static_cast<int>(landmark.index), 60 * minutes);
    }

    for (const ClosingStep& step : closing_steps) {
        if (step.id != nullptr) require_landmark(events, step.index, step.id);
        const int minutes = times[step.index - 1] / 60;
        times[step.index] = 60 * my_random_int(minutes + step.low, minutes + step.high);
    }

    const std::string text = display_text(times);
    std::cout << "Surgery timestamp = " << text << '\n';
    if (!is_conform(times))
        bdd::fail("\nERROR: main function: generated timestamp is not conform!\nTimestamp equals: " + text + "\n");
    return times;
}

int occurrence_time(const std::vector<Event*>& events, const std::vector<int>& surgery_times, const std::string& id)
{
    for (std::size_t i = 0; i < events.size() && i < surgery_times.size(); ++i)
        if (events[i] != nullptr && events[i]->get_id() == id) return surgery_times[i];
    return -1;
}
