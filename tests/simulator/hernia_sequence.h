#pragma once
// Test fixture: a 39-event sequence with the landmark events of the hernia time line at their
// places (markers without impacts), the other events named "evN".

#include <map>
#include <string>
#include <vector>

#include "bdd/Descriptor.h"
#include "bdd/EventSequence.h"

inline const std::map<int, std::string>& hernia_landmarks()
{
    static const std::map<int, std::string> landmarks = {
        {8, "preox01"},  {12, "occoc01"}, {13, "intub01"}, {23, "sevo01"},  {24, "insci01"}, {26, "inpne01"},
        {31, "diszh01"}, {32, "mppro01"}, {33, "depne01"}, {34, "ferme01"}, {35, "panse01"},
    };
    return landmarks;
}

// `count` events; `replaced` puts another id at some indices.
inline bdd::EventSequence hernia_sequence(int count = 39, const std::map<int, std::string>& replaced = {})
{
    bdd::EventSequence sequence;
    for (int i = 0; i < count; ++i) {
        std::string id = "ev" + std::to_string(i);
        if (auto landmark = hernia_landmarks().find(i); landmark != hernia_landmarks().end()) id = landmark->second;
        if (auto other = replaced.find(i); other != replaced.end()) id = other->second;
        sequence.events().push_back(new Descriptor(id, "event " + id, "", false));
    }
    return sequence;
}
