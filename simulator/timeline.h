#pragma once
// The surgery time line: the time of every event of the sequence, in seconds from the start of the
// recording, drawn by the rules of a surgery protocol (bdd/protocol.h).

#include <string>
#include <vector>

#include "bdd/Event.h"
#include "bdd/draws.h"
#include "bdd/errors.h"
#include "bdd/protocol.h"

// A sequence that does not fit the protocol that times it (an event away from its landmark, another
// number of events): a failure told by its sentence, with the protocol's name beside it, so that a caller can
// say which protocol was used and how to choose another.
class SequenceMismatch : public bdd::Error {
public:
    SequenceMismatch(const std::string& sentence, const bdd::Protocol& protocol)
        : bdd::Error(bdd::Error::because(sentence)), protocol_name_(protocol.name)
    {
    }
    const std::string& protocol_name() const { return protocol_name_; }

private:
    std::string protocol_name_;
};

// Moves entry `ind` to `value`. Moving it later delays every later entry by the same amount;
// moving it earlier leaves entries 0 to `ind` where they were and delays every later entry by the
// difference. Precondition: 0 <= ind < times.size().
void set_ith_timestamp(std::vector<int>& times, int ind, int value);

// Draws the time line of the sequence: the protocol's reference line with its placements, its
// landmark adjustments (each only while the last time is below the limit) and its closing steps, in
// this order, one draw of my_random_int from `draws` each; prints "Surgery timestamp = ..." and checks that the
// times start at 0 and increase strictly. Every landmark is checked, in the order of the draws, just
// before its draw.
std::vector<int> set_timestamp(const std::vector<Event*>& events, const bdd::Protocol& protocol, bdd::Draws& draws);

// The time line of the built-in hernia protocol (7 to 14 draws).
std::vector<int> set_timestamp_unilateral_hernie(const std::vector<Event*>& events, bdd::Draws& draws);

// The time of the first event whose id is `id`, or -1 when there is none.
int occurrence_time(const std::vector<Event*>& events, const std::vector<int>& surgery_times, const std::string& id);
