#include "layers/clinician/own_gestures.h"

#include "event_source.h"
#include "io/json_object.h"

namespace cohort {

namespace {

// A reason of the reader on one line: the model's own lines ("ERROR: class Impact: ...") joined by
// spaces, without their "ERROR: ".
std::string one_line(const std::string& reason)
{
    std::string line;
    std::size_t start = 0;
    while (start < reason.size()) {
        std::size_t end = reason.find('\n', start);
        if (end == std::string::npos) end = reason.size();
        std::string part = reason.substr(start, end - start);
        if (part.rfind("ERROR: ", 0) == 0) part.erase(0, 7);
        if (!part.empty()) line += (line.empty() ? "" : " ") + part;
        start = end + 1;
    }
    return line;
}

// A gesture of the policy gives ranges only: its values are drawn each time it is given. The members
// of a database source that hold drawn values or a state of the simulation are refused.
void refuse_drawn_values(const eventdb::Json& gesture, const std::string& where)
{
    if (!gesture.is_object() || !gesture.contains("impacts") || !gesture["impacts"].is_array()) return;
    const auto& impacts = gesture["impacts"];
    for (std::size_t i = 0; i < impacts.size(); ++i)
        for (const char* key : {"delay_value", "plateau_value", "quant_value", "objective_value", "sample_index"})
            if (impacts[i].is_object() && impacts[i].contains(key))
                member_fault(where + ".impacts[" + std::to_string(i) + "]." + key,
                             "is a drawn value: a gesture of the policy gives ranges, drawn each time it is given");
}

}  // namespace

std::vector<std::shared_ptr<const Event>> read_own_gestures(const nlohmann::json& value, const std::string& member)
{
    if (!value.is_array()) member_fault(member, "is " + shown_value(value) + ", not a list of gestures");
    // The database reader takes the ordered form of a document; the order of members does not matter.
    const eventdb::Json list = eventdb::Json::parse(value.dump());
    std::vector<std::shared_ptr<const Event>> gestures;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::string where = member + "[" + std::to_string(k) + "]";
        refuse_drawn_values(list[k], where);
        try {
            eventdb::Entry entry(list[k], where);
            std::shared_ptr<const Event> gesture = eventdb::read_event(entry, eventdb::EventClass::Gesture);
            for (const auto& other : gestures)
                if (other->get_id() == gesture->get_id())
                    member_fault(entry.where() + ".id", "is \"" + gesture->get_id() + "\", the id of an earlier gesture");
            gestures.push_back(std::move(gesture));
        } catch (const eventdb::SourceError& error) {
            member_fault(error.where(), "does not make a gesture: " + one_line(error.what()));
        }
    }
    return gestures;
}

}  // namespace cohort
