#pragma once
// The three classes of events that database files hold, and the loading of those files with a
// check of the class they really hold.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bdd/Event.h"
#include "bdd/EventSequence.h"

namespace eventdb {

enum class EventClass { Drug, Gesture, Descriptor };

// "Drug", "Gesture", "Descriptor".
const char* class_name(EventClass event_class);
std::optional<EventClass> class_named(const std::string& name);

// The class of an event object, when its type codes agree with it ("A"/"DG" for a Drug, "A"/"GE"
// for a Gesture, "D" for a Descriptor); none otherwise.
std::optional<EventClass> class_of(const Event& event);

// A database file that does not hold a loadable event of the expected class; what() says why
// ("no such file", "holds a Gesture, not a Drug", or the archive library's words).
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads the one event of the database file `file` as `expected`.
std::unique_ptr<Event> load_database_file(const std::string& file, EventClass expected);

// Loads an event sequence file; every event must be of a consistent class.
bdd::EventSequence load_sequence_file(const std::string& file);

}  // namespace eventdb
