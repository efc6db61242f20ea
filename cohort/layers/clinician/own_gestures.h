#pragma once
// The gestures that a clinician policy carries itself (its member "gestures"): actions that the run's
// databases do not hold, such as a change of the ventilator, written in the form of a database source
// (docs/eventdb.md) and built by the same reader as eventdb builds the databases. Being in the policy
// file, they are part of its digest in the manifest; the database folders, and so every data set made
// without the policy, stay as they were.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bdd/Event.h"

namespace cohort {

// The gestures of the list `value` (the member named `member`), in its order. A fault is a
// std::runtime_error naming the member and what the reader or the model refused:
// member "gestures[0].impacts[1]" is refused by the model: ...
std::vector<std::shared_ptr<const Event>> read_own_gestures(const nlohmann::json& value, const std::string& member);

}  // namespace cohort
