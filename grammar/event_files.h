#pragma once
// The database file that an event identifier names, and the file names that stay inside the folder
// they are joined to.

#include <optional>
#include <string>

namespace grammar {

// A name that, joined to a folder, names a file directly inside it: not "." or "..", and holding
// no "/" and no NUL.
bool plain_file_name(const std::string& name);

// Where the events of each class are looked up.
struct EventDatabases {
    std::string drugs;
    std::string gestures;
    std::string descriptors = "descriptors";
};

enum class EventFileClass { drug, gesture, descriptor };

struct EventFile {
    EventFileClass event_class;
    std::string path;
};

// The type code of an identifier: its text before the first "-", all of it when it has none.
std::string id_type(const std::string& id);

// The database file of an identifier: ADG-stem is a drug in drugs/stem.bin, AGE-stem a gesture in
// gestures/stem.bin, D-stem a descriptor in descriptors/stem.bin; the stem is the text after the
// first "-", the whole identifier when it has none ("D" is descriptors/D.bin). None for another type
// code, or a stem that is not a plain file name.
std::optional<EventFile> event_file(const std::string& id, const EventDatabases& databases);

}  // namespace grammar
