#pragma once
// Test fixtures: a 39-event sequence with the landmark events of the hernia protocol at their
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
#include "bdd/protocol.h"

// Every event id that the protocol's time line expects, by index.
inline std::map<int, std::string> protocol_landmarks(const bdd::Protocol& protocol)
{
    std::map<int, std::string> landmarks;
    for (const auto& [index, id] : bdd::time_line_landmarks(protocol)) landmarks[static_cast<int>(index)] = id;
    return landmarks;
}

inline const std::map<int, std::string>& hernia_landmarks()
{
    static const std::map<int, std::string> landmarks = protocol_landmarks(bdd::hernia_protocol());
    return landmarks;
}

// `count` events; `replaced` puts another id at some indices.
inline bdd::EventSequence protocol_sequence(const std::map<int, std::string>& landmarks, int count,
                                            const std::map<int, std::string>& replaced = {})
{
    bdd::EventSequence sequence;
    for (int i = 0; i < count; ++i) {
        std::string id = "ev" + std::to_string(i);
        if (auto landmark = landmarks.find(i); landmark != landmarks.end()) id = landmark->second;
        if (auto other = replaced.find(i); other != replaced.end()) id = other->second;
        sequence.events().push_back(new Descriptor(id, "event " + id, "", false));
    }
    return sequence;
}

inline bdd::EventSequence hernia_sequence(int count = 39, const std::map<int, std::string>& replaced = {})
{
    return protocol_sequence(hernia_landmarks(), count, replaced);
}

// The landmark sequence with a propofol at 10 (no maintenance), sevoflurane at 23 (a stop marker
// 30 s after the dressing) and the incision gesture at 24, each acting on a parameter. No drug
// database file is needed for its maintenance.
// With `pas_objective` above 0, the incision raises PAS up to that value rather than by a fraction:
// a profile whose PAS is above it then stops at the incision with a model error.
inline bdd::EventSequence acting_hernia_sequence(float pas_objective = 0.0f)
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
    Impact* incision = pas_objective > 0.0f
                           ? new ImpactGest("PAS", 0, 2, "mn", 1, 3, "mn", 4, 1, 0.0f, 0.0f, pas_objective, pas_objective)
                           : new ImpactGest("PAS", 0, 2, "mn", 1, 3, "mn", 4, 1, 0.1f, 0.2f, 0.0f, 0.0f);
    replace(24, new Gesture("insci01", "Incision", {incision}, {}, false));
    return sequence;
}
