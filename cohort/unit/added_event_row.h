#pragma once
// An event row that a layer's hook added to a profile's time line as its series ran: what the unit
// hands its rows' writer (unit/runner.h, UnitRows::added_events) and the long layout merges into the
// profile's events rows (formats/long_rows.h).

#include <string>

namespace cohort {

// An event that a layer's hook added to a profile's time line as its series ran (LayerKind::source).
struct AddedEventRow {
    int time = 0;
    std::string event;             // its name, as the events rows give names
    const std::string* source = nullptr;  // the layer's word
};

}  // namespace cohort
