/*
 * Compares what the grammar walk gathered with a protocol: first the total number of events, then
 * each landmark at its index. A slot knows the range of events before it; when that range is a
 * single number its place is fixed, otherwise its event may land at several indexes. A landmark
 * whose index no slot surely fills gets a problem of its own besides those of the slots.
 */
#include "protocol_check.h"

#include <set>

namespace eventdb {

namespace {

// The database file stem of a grammar identifier: what follows its class ("AGE-insci01": "insci01").
std::string stem(const std::string& id)
{
    // Only the first dash splits, so "D-a-b" gives "a-b"; an identifier without a dash is kept
    // whole.
    const std::size_t dash = id.find('-');
    return dash == std::string::npos ? id : id.substr(dash + 1);
}

std::string range(Count count)
{
    return count.min == count.max ? std::to_string(count.min)
                                  : std::to_string(count.min) + " to " + std::to_string(count.max);
}

}  // namespace

std::vector<std::string> check_against_protocol(const CheckResult& walked, const bdd::Protocol& protocol)
{
    const std::string self = "protocol \"" + protocol.name + "\"";
    std::vector<std::string> problems;
    const int size = static_cast<int>(protocol.reference_times.size());
    if (walked.events.min != size || walked.events.max != size)
        problems.push_back(self + ": a draw holds " + range(walked.events) + " events, its time line " +
                           std::to_string(size));

    std::set<std::pair<std::size_t, std::string>> seen;
    for (const bdd::Landmark& landmark : bdd::time_line_landmarks(protocol)) {
        // A repeated landmark is checked once, but two different ids at the same index are both
        // checked.
        if (!seen.insert({landmark.index, landmark.id}).second) continue;
        const int index = static_cast<int>(landmark.index);
        const std::string expected = "index " + std::to_string(index) + ", where the " + self + " expects \"" +
                                     landmark.id + "\"";
        bool placed = false;
        for (const Slot& slot : walked.slots) {
            // Slots that draw nothing or cannot reach this index are passed over. With 2 to 4
            // events before it, a slot is considered for index 3 and reported as uncertain.
            if (slot.count.max == 0 || index < slot.before.min || index > slot.before.max) continue;
            if (slot.before.min != index || slot.before.max != index)
                problems.push_back(slot.place + ": a draw may put its event at " + expected + " (it comes after " +
                                   range(slot.before) + " events)");
            else if (slot.count.min == 0)
                problems.push_back(slot.place + ": may draw no event at " + expected);
            else
                for (const std::string& id : slot.ids)
                    if (stem(id) != landmark.id) problems.push_back(slot.place + ": can draw \"" + id + "\" at " + expected);
            // A slot with a wrong identifier still counts as placed, since that problem has just
            // been reported.
            placed = placed || (slot.before.min == index && slot.before.max == index && slot.count.min == 1);
        }
        // Indexes start at 0, so a draw of at most 10 events reaches index 9 and not 10.
        if (!placed && index < walked.events.max)
            problems.push_back(self + ": no meta-event always draws an event at index " + std::to_string(index) +
                               " (\"" + landmark.id + "\")");
        else if (!placed)
            problems.push_back(self + ": no draw reaches index " + std::to_string(index) + " (\"" + landmark.id + "\")");
    }
    return problems;
}

}  // namespace eventdb
