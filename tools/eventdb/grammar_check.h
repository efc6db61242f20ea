#pragma once
// eventdb check: whether every event that a surgery grammar can draw resolves to a loadable database
// file of its class, how the probabilities of each meta-event add up, and how many events a draw can
// give. The grammar is walked as ordalys walks it: the four phases and their fixed sub-phases, the
// meta-events of a sub-phase in key order, groups to any depth.

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "event_class.h"
#include "event_files.h"

namespace eventdb {

// Where ordalys looks for the events of each class; an identifier names its file by the rules of
// grammar::event_file.
using Databases = grammar::EventDatabases;

// Fewest and most events of a draw.
struct Count {
    int min = 0;
    int max = 0;
};

// A meta-event in draw order: how many events the meta-events before it give, how many it gives
// (0 or 1) and the identifiers it can draw.
struct Slot {
    std::string place;
    Count before;
    Count count;
    std::vector<std::string> ids;
};

struct CheckResult {
    Count events;                        // the whole sequence
    std::vector<std::string> problems;   // each "<place>: <what>"; empty when the grammar is sound
    std::vector<Slot> slots;             // every walkable meta-event, in draw order
};

// Writes the report of `grammar` to `report` and returns the counts and the problems.
CheckResult check_grammar(const nlohmann::json& grammar, const Databases& databases, std::ostream& report);

// Reads the grammar file as ordalys does (the first JSON value of the file) and refuses one nested
// deeper than ordalys accepts. Stops with "ERROR: ..." (status 2) when it cannot.
nlohmann::json read_grammar_file(const std::string& grammar_file);

}  // namespace eventdb
