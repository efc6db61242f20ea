#pragma once
// Test fixtures: a 39-event sequence with the landmark events of the hernia time line at their
// places (markers without impacts), the other events named "evN"; and the same sequence with
// actions that act on the parameters.

#include <map>
#include <string>
#include <vector>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"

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

// The landmark sequence with a propofol at 10 (no maintenance), sevoflurane at 23 (a stop marker
// 30 s after the dressing) and the incision gesture at 24, each acting on a parameter. No drug
// database file is needed for its maintenance.
inline bdd::EventSequence acting_hernia_sequence()
{
    bdd::EventSequence sequence = hernia_sequence();
    std::vector<Event*>& events = sequence.events();
    const auto replace = [&](std::size_t index, Event* event) {
        delete events[index];
        events[index] = event;
    };
    replace(10, new Drug("prop01", "Propofol",
                         {new ImpactDrug("PAM", 0, 1, "mn", 2, 4, "mn", 5, 1, 0.1f, 0.2f, 0.0f, 0.0f)}, 1.0f, 2.0f,
                         "mg", "kg", {}, false, 0, 0, "mn"));
    replace(23, new Drug("sevo01", "Sevoflurane",
                         {new ImpactDrug("FC", 1, 2, "mn", 5, 10, "mn", 4, 1, 0.1f, 0.3f, 0.0f, 0.0f)}, 1.0f, 2.0f,
                         "mg", "kg", {}, false, 0, 0, "mn"));
    replace(24, new Gesture("insci01", "Incision",
                            {new ImpactGest("PAS", 0, 2, "mn", 1, 3, "mn", 4, 1, 0.1f, 0.2f, 0.0f, 0.0f)}, {}, false));
    return sequence;
}
