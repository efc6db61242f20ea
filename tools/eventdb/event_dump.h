#pragma once
// Events written back as the JSON form of the sources (docs/eventdb.md), members that hold their
// default left out, so that building the dump gives the same archive bytes.

#include <optional>
#include <string>
#include <vector>

#include "bdd/Event.h"
#include "event_class.h"
#include "source_fields.h"

namespace eventdb {

// One event of `event_class` as a source entry; "file" is added when `file_stem` differs from the id.
Json dump_event(const Event& event, EventClass event_class, const std::optional<std::string>& file_stem);

// A source document holding the events of database files of one class, in order, each with the
// stem of its file: {"drugs": [...]}, {"gestures": [...]} or {"descriptors": [...]}.
Json dump_database(const std::vector<std::pair<const Event*, std::string>>& events, EventClass event_class);

// A source document holding a sequence: {"sequence": [{"class": ..., ...}, ...]}.
Json dump_sequence(const std::vector<Event*>& events);

// The text of a source document as people write it: one member per line, lists of plain values on
// one line ("dose": [0.2, 0.3]). Throws the JSON library's exception for a string that is not UTF-8.
std::string source_text(const Json& document);

// The member name of a database's list in a source: "drugs", "gestures", "descriptors".
const char* database_key(EventClass event_class);

}  // namespace eventdb
