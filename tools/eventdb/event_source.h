#pragma once
// The events that a database source describes, built through the model's own constructors and
// setters so that every check and message of the model applies. The JSON form is described in
// docs/eventdb.md.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "event_class.h"
#include "source_fields.h"

namespace eventdb {

// One archive file that a source asks for, built in memory.
struct ArchiveFile {
    std::string name;   // the file name in the output folder: "<id or file>.bin", "event_sequence.bin"
    std::string where;  // the entry of the source: "drugs[2]", "sequence"
    std::variant<std::unique_ptr<Drug>, std::unique_ptr<Gesture>, std::unique_ptr<Descriptor>, bdd::EventSequence>
        content;
};

// The sequence archive's file name.
inline constexpr const char* sequence_file_name = "event_sequence.bin";

// Builds every archive of a source document. Throws SourceError for the first problem: a JSON
// problem, a refusal of the model (its message follows "refused by the model:"), an unsafe or
// repeated file name.
std::vector<ArchiveFile> read_source(const Json& document);

// One event of `event_class` from its entry (whose other members the caller may have read).
std::unique_ptr<Event> read_event(Entry& entry, EventClass event_class);

// A file stem from the source names a file inside the output folder only: refused when it is empty
// or not a plain file name (grammar::plain_file_name: ".", "..", or holding "/" or a NUL byte).
bool safe_file_stem(const std::string& stem);

}  // namespace eventdb
