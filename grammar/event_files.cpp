#include "event_files.h"

namespace grammar {

bool plain_file_name(const std::string& name)
{
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string id_type(const std::string& id)
{
    return id.substr(0, id.find('-'));
}

std::optional<EventFile> event_file(const std::string& id, const EventDatabases& databases)
{
    const std::size_t dash = id.find('-');
    const std::string type = id_type(id);
    const std::string stem = dash == std::string::npos ? id : id.substr(dash + 1);
    if (!plain_file_name(stem)) return std::nullopt;
    if (type == "ADG") return EventFile{EventFileClass::drug, databases.drugs + "/" + stem + ".bin"};
    if (type == "AGE") return EventFile{EventFileClass::gesture, databases.gestures + "/" + stem + ".bin"};
    if (type == "D") return EventFile{EventFileClass::descriptor, databases.descriptors + "/" + stem + ".bin"};
    return std::nullopt;
}

}  // namespace grammar
