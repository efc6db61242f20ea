#include "bdd/protocol_file.h"

#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bdd/errors.h"
#include "bdd/json_document.h"
#include "bdd/json_member.h"

namespace bdd {

namespace {

using nlohmann::json;

// Reads the members of one file, naming the file and the member in every fault.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void fault(const std::string& member, const std::string& what) const
    {
        bdd::fail_because("protocol file \"" + file_ + "\": member \"" + member + "\": " + what);
    }
    [[noreturn]] void file_fault(const std::string& what) const
    {
        bdd::fail_because("protocol file \"" + file_ + "\": " + what);
    }

    // An object with exactly the members `names`, all required unless listed in `optional`.
    const json& object(const json& value, const std::string& member, const std::set<std::string>& names) const
    {
        if (!value.is_object()) fault(member, "must be an object, not " + text_of(value));
        const auto known = [&names](const std::string& key) { return names.count(key) != 0; };
        if (const std::optional<std::string> key = member_left_over(value, known))
            fault(join(member, *key), "is not a member of a protocol file here");
        for (const std::string& name : names)
            if (find_member(value, name) == nullptr) fault(join(member, name), "is missing");
        return value;
    }

    int integer(const json& value, const std::string& member) const
    {
        if (!value.is_number_integer()) fault(member, "must be an integer, not " + text_of(value));
        const std::optional<std::int64_t> n =
            integer_within(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!n) fault(member, text_of(value) + " is out of the range of an int");
        return static_cast<int>(*n);
    }

    std::string string(const json& value, const std::string& member, bool may_be_empty = false) const
    {
        if (!value.is_string()) fault(member, "must be a string, not " + text_of(value));
        std::string text = value.get<std::string>();
        if (text.empty() && !may_be_empty) fault(member, "must not be empty");
        return text;
    }

    const json& array(const json& value, const std::string& member) const
    {
        if (!value.is_array()) fault(member, "must be an array, not " + text_of(value));
        return value;
    }

    std::vector<std::string> strings(const json& value, const std::string& member) const
    {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < array(value, member).size(); ++i) list.push_back(string(value[i], at(member, i)));
        return list;
    }

    static std::string join(const std::string& member, const std::string& key) { return member_path(member, key); }
    static std::string at(const std::string& member, std::size_t i) { return element_path(member, i); }

private:
    static std::string text_of(const json& value)
    {
        std::string text = value.dump();
        return text.size() > 40 ? std::string(value.type_name()) : text;
    }

    std::string file_;
};

// Reads one protocol; `size` is the length of the reference time line once it is read.
class ProtocolReader {
public:
    ProtocolReader(const Reader& reader, const json& root) : r_(reader), root_(root) {}

    Protocol read()
    {
        r_.object(root_, "", {"name", "reference_times_s", "time_limit_s", "placements", "landmarks", "closing_steps",
                              "maintenance", "activation"});
        Protocol p;
        p.name = r_.string(root_["name"], "name");
        p.reference_times = reference_times();
        p.time_limit_s = r_.integer(root_["time_limit_s"], "time_limit_s");
        if (p.time_limit_s <= 0) r_.fault("time_limit_s", "must be above 0");

        const json& placements = r_.array(root_["placements"], "placements");
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const std::string member = Reader::at("placements", i);
            const json& value = r_.object(placements[i], member, {"index", "id", "anchor_index", "anchor_id", "minutes"});
            PlacementBefore placement;
            placement.event = landmark(value, member, "index", "id", 0);
            placement.anchor = landmark(value, member, "anchor_index", "anchor_id", 0);
            minutes(value, member, placement.low_minutes, placement.high_minutes);
            p.placements.push_back(placement);
        }

        const json& landmarks = r_.array(root_["landmarks"], "landmarks");
        for (std::size_t i = 0; i < landmarks.size(); ++i) {
            const std::string member = Reader::at("landmarks", i);
            const json& value = r_.object(landmarks[i], member, {"index", "id", "minutes"});
            LandmarkAdjustment adjustment;
            adjustment.landmark = landmark(value, member, "index", "id", 0);
            minutes(value, member, adjustment.low_minutes, adjustment.high_minutes);
            p.adjustments.push_back(adjustment);
        }

        const json& steps = r_.array(root_["closing_steps"], "closing_steps");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string member = Reader::at("closing_steps", i);
            const json& value = r_.object(steps[i], member, {"index", "previous_index", "id", "minutes"});
            ClosingStep step;
            step.landmark = landmark(value, member, "index", "id", 1);
            step.previous_index = index(value["previous_index"], Reader::join(member, "previous_index"), 0);
            if (step.previous_index >= step.landmark.index)
                r_.fault(Reader::join(member, "previous_index"),
                         std::to_string(step.previous_index) + " is not before the step's index " +
                             std::to_string(step.landmark.index));
            minutes(value, member, step.low_minutes, step.high_minutes);
            p.closing_steps.push_back(step);
        }

        read_maintenance(p);
        read_activation(p);
        return p;
    }

private:
    std::vector<int> reference_times()
    {
        const json& value = r_.array(root_["reference_times_s"], "reference_times_s");
        if (value.empty()) r_.fault("reference_times_s", "must hold one time per event of the sequence, not none");
        std::vector<int> times;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string member = Reader::at("reference_times_s", i);
            const int time = r_.integer(value[i], member);
            if (i == 0 && time != 0) r_.fault(member, "the first time must be 0, not " + std::to_string(time));
            if (i > 0 && time <= times.back())
                r_.fault(member, "times must increase: " + std::to_string(time) + " follows " +
                                     std::to_string(times.back()));
            times.push_back(time);
        }
        size_ = times.size();
        return times;
    }

    std::size_t index(const json& value, const std::string& member, std::size_t lowest) const
    {
        const int number = r_.integer(value, member);
        if (number < static_cast<int>(lowest) || static_cast<std::size_t>(number) >= size_)
            r_.fault(member, std::to_string(number) + " is outside the reference time line (indices " +
                                 std::to_string(lowest) + " to " + std::to_string(size_ - 1) + ")");
        return static_cast<std::size_t>(number);
    }

    // A landmark; a closing step (lowest index 1) may name no id (null). An index given twice must
    // name the same event.
    Landmark landmark(const json& value, const std::string& member, const char* index_key, const char* id_key,
                      std::size_t lowest)
    {
        Landmark mark;
        mark.index = index(value[index_key], Reader::join(member, index_key), lowest);
        const json& id = value[id_key];
        const std::string id_member = Reader::join(member, id_key);
        if (!(lowest == 1 && id.is_null())) mark.id = r_.string(id, id_member);
        if (mark.id.empty()) return mark;
        const auto [known, added] = ids_.emplace(mark.index, mark.id);
        if (!added && known->second != mark.id)
            r_.fault(id_member, "\"" + mark.id + "\" at index " + std::to_string(mark.index) +
                                    ", where another landmark expects \"" + known->second + "\"");
        return mark;
    }

    void minutes(const json& value, const std::string& member, int& low, int& high) const
    {
        const std::string name = Reader::join(member, "minutes");
        const json& range = r_.array(value["minutes"], name);
        if (range.size() != 2) r_.fault(name, "must hold two numbers of minutes, low and high");
        low = r_.integer(range[0], Reader::at(name, 0));
        high = r_.integer(range[1], Reader::at(name, 1));
        if (low > high) r_.fault(name, "runs from " + std::to_string(low) + " down to " + std::to_string(high));
    }

    // An anchor of the maintenance must be a landmark: only a landmark is sure to be in the sequence.
    std::string anchor_id(const json& value, const std::string& member) const
    {
        const std::string id = r_.string(value, member);
        for (const auto& [index, known] : ids_)
            if (known == id) return id;
        r_.fault(member, "\"" + id + "\" is not a landmark id, so a sequence need not hold it");
    }

    void read_maintenance(Protocol& p) const
    {
        const json& value = r_.object(root_["maintenance"], "maintenance",
                                      {"dressing_id", "sevoflurane_stop", "sufentanil_reinjections"});
        p.dressing_id = anchor_id(value["dressing_id"], "maintenance.dressing_id");
        const json& stop = r_.object(value["sevoflurane_stop"], "maintenance.sevoflurane_stop",
                                     {"id", "name", "comment", "after_dressing_s"});
        p.sevoflurane_stop.id = r_.string(stop["id"], "maintenance.sevoflurane_stop.id");
        p.sevoflurane_stop.name = r_.string(stop["name"], "maintenance.sevoflurane_stop.name");
        p.sevoflurane_stop.comment = r_.string(stop["comment"], "maintenance.sevoflurane_stop.comment", true);
        p.sevoflurane_stop_after_dressing_s =
            r_.integer(stop["after_dressing_s"], "maintenance.sevoflurane_stop.after_dressing_s");
        if (p.sevoflurane_stop_after_dressing_s <= 0)
            r_.fault("maintenance.sevoflurane_stop.after_dressing_s", "must be above 0");

        const json& injections = r_.array(value["sufentanil_reinjections"], "maintenance.sufentanil_reinjections");
        for (std::size_t i = 0; i < injections.size(); ++i) {
            const std::string member = Reader::at("maintenance.sufentanil_reinjections", i);
            const json& injection = r_.object(injections[i], member, {"id", "role", "offset_s"});
            p.sufentanil_injections.push_back({anchor_id(injection["id"], member + ".id"),
                                               r_.string(injection["role"], member + ".role"),
                                               r_.integer(injection["offset_s"], member + ".offset_s")});
        }
    }

    void read_activation(Protocol& p) const
    {
        const json& value = r_.object(
            root_["activation"], "activation",
            {"gestures_keeping_open_plateaus", "restricted_parameter", "gestures_ending_restricted_plateaus"});
        p.gestures_keeping_open_plateaus =
            r_.strings(value["gestures_keeping_open_plateaus"], "activation.gestures_keeping_open_plateaus");
        p.restricted_parameter = r_.string(value["restricted_parameter"], "activation.restricted_parameter", true);
        p.gestures_ending_restricted_plateaus =
            r_.strings(value["gestures_ending_restricted_plateaus"], "activation.gestures_ending_restricted_plateaus");
    }

    const Reader& r_;
    const json& root_;
    std::size_t size_ = 0;
    std::map<std::size_t, std::string> ids_;  // the landmark ids by index
};

}  // namespace

Protocol read_protocol_file(const std::string& file)
{
    const Reader reader(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) reader.file_fault("cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    json root;
    try {
        root = parse_json_document(text.str());
    } catch (const std::runtime_error& e) {
        reader.file_fault(e.what());
    }
    Protocol protocol = ProtocolReader(reader, root).read();
    try {
        check_protocol(protocol);
    } catch (const Error& e) {  // a fault that the member checks above let through
        std::string what = e.text();
        const std::string prefix = "ERROR: protocol \"" + protocol.name + "\": ";
        if (what.rfind(prefix, 0) == 0) what.erase(0, prefix.size());
        if (!what.empty() && what.back() == '\n') what.pop_back();
        reader.file_fault(what);
    }
    return protocol;
}

Protocol protocol_or_default(const char* file)
{
    if (file == nullptr || *file == '\0') return hernia_protocol();
    return read_protocol_file(file);
}

}  // namespace bdd
