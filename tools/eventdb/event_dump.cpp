/*
 * Converts events back into source JSON and lays that JSON out as text. dump_database and
 * dump_sequence wrap the entries made by dump_event, which writes the members of the class and
 * leaves the unique flag, break events and impacts to dump_common. What is left out must match
 * what the readers in event_source.cpp assume for a missing member, or a rebuilt archive would
 * differ. source_text is a separate last step that works on any document.
 */
#include "event_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"

namespace eventdb {

namespace {

// A float as the shortest JSON number that reads back as the same float: an integer when it is one,
// otherwise the shortest decimal form. Non-finite values have no JSON number and are written as
// the strings that the sources accept for them.
Json number(float value)
{
    // NaN must be handled first: it compares unequal to everything, itself included, so the later
    // tests could not recognise it.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0 && std::signbit(value)) return -0.0;  // keeps the sign of a negative zero
    // 2.0f becomes 2. The bound keeps the cast well inside the range of a 64-bit integer; larger
    // whole numbers take the decimal path.
    if (value == std::trunc(value) && std::fabs(value) < 1e15f) return static_cast<std::int64_t>(value);
    char text[64];
    // to_chars writes no terminator but strtod needs one, so the last byte of the buffer was held
    // back for it.
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    const double shortest = std::strtod(text, nullptr);
    // For 0.1f the text is "0.1", which gives the double 0.1, where a direct cast would print as
    // 0.10000000149011612. Should the short form not return to the same float, the exact double is
    // used instead.
    return static_cast<float>(shortest) == value ? shortest : static_cast<double>(value);
}

template <class T>
Json pair(T inf, T sup)
{
    // Floats go through number() for their short form and for non-finite values; integers need
    // neither.
    if constexpr (std::is_same_v<T, float>) return Json::array({number(inf), number(sup)});
    else return Json::array({inf, sup});
}

// Bitwise equality, so that -0 is not taken for the default 0.
bool same(float a, float b)
{
    // Comparing bits also makes a NaN equal to itself when the bits match, which == would not.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Json dump_impact(const Impact& impact, const char* default_kind)
{
    Json out;
    const std::string kind = impact.get_impact_type();
    // The kind is left out when it equals the default of the event's class. With a null default it
    // is compared with the empty string, so an impact with a named kind has it written.
    if (kind != (default_kind ? default_kind : "")) out["kind"] = kind;
    out["parameter"] = impact.get_parameter();
    out["trend"] = impact.get_trend();
    out["trendE"] = impact.get_trendE();
    if (const auto* drug = dynamic_cast<const ImpactDrug*>(&impact)) {
        // Trend 1 needs "cstat" even at 0, because read_impact_arguments asks for it there. For
        // other trends it appears only when it is not 0.
        if (impact.get_trend() == 1 || !same(drug->get_cstat(), 0)) out["cstat"] = number(drug->get_cstat());
    }
    if (const auto* gest = dynamic_cast<const ImpactGest*>(&impact)) {
        const bool linear = impact.get_trend() == 2 || impact.get_trend() == 3;
        // Trends 2 and 3 require both members on reading, so they are written even at their
        // defaults, 0 and "na". Otherwise one differing value is enough to write the two together.
        if (linear || !same(gest->get_varLin(), 0) || gest->get_varLin_unity() != "na") {
            out["varLin"] = number(gest->get_varLin());
            out["varLin_unity"] = gest->get_varLin_unity();
        }
    }
    out["delay"] = pair(impact.get_delay_inf(), impact.get_delay_sup());
    out["delay_unity"] = impact.get_delay_unity();
    out["plateau"] = pair(impact.get_plateauDur_inf(), impact.get_plateauDur_sup());
    out["plateau_unity"] = impact.get_plateauDur_unity();
    // The range is written whole if either end differs from 0: 0 and 5 give [0, 5]. The reader
    // takes a missing range as [0, 0].
    if (!same(impact.get_quant_inf(), 0) || !same(impact.get_quant_sup(), 0))
        out["quant"] = pair(impact.get_quant_inf(), impact.get_quant_sup());
    if (!same(impact.get_objective_inf(), 0) || !same(impact.get_objective_sup(), 0))
        out["objective"] = pair(impact.get_objective_inf(), impact.get_objective_sup());
    // From here on -1 means that there is nothing to write. The reader then calls no setter, and a
    // missing sample index is read as -1.
    if (impact.get_delay() != -1) out["delay_value"] = impact.get_delay();
    if (impact.get_plateauDur() != -1) out["plateau_value"] = impact.get_plateauDur();
    if (!same(impact.get_quant(), -1)) out["quant_value"] = number(impact.get_quant());
    if (!same(impact.get_objective(), -1)) out["objective_value"] = number(impact.get_objective());
    if (impact.get_sample_index() != -1) out["sample_index"] = impact.get_sample_index();
    return out;
}

// The members shared by every event, after the members of its class.
void dump_common(const Event& event, const char* default_kind, Json& out)
{
    if (event.is_unique()) out["unique"] = true;
    if (!event.break_events.empty()) out["break_events"] = event.break_events;
    if (!event.impacts.empty()) {
        Json impacts = Json::array();
        for (const Impact* impact : event.impacts) impacts.push_back(dump_impact(*impact, default_kind));
        out["impacts"] = impacts;
    }
}

bool holds_only_values(const Json& array)
{
    // True for an empty array as well, which is therefore written as [] on one line.
    return std::none_of(array.begin(), array.end(), [](const Json& element) { return element.is_structured(); });
}

void write_source_text(const Json& value, int depth, std::string& out)
{
    // Members are indented two spaces deeper than the closing bracket: at depth 1 they get four
    // spaces and the bracket two. The opening bracket gets none, since the caller has already
    // started that line.
    const std::string inner(2 * static_cast<std::size_t>(depth + 1), ' ');
    const std::string outer(2 * static_cast<std::size_t>(depth), ' ');
    // An empty object falls through to the last branch and comes out as {}.
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        for (auto member = value.begin(); member != value.end(); ++member) {
            // The key is dumped as a JSON string so that quotes and control characters in it are
            // escaped.
            out += inner + Json(member.key()).dump() + ": ";
            write_source_text(*member, depth + 1, out);
            // JSON allows no comma after the last member.
            out += std::next(member) == value.end() ? "\n" : ",\n";
        }
        out += outer + "}";
    } else if (value.is_array() && !holds_only_values(value)) {
        out += "[\n";
        for (auto element = value.begin(); element != value.end(); ++element) {
            out += inner;
            write_source_text(*element, depth + 1, out);
            out += std::next(element) == value.end() ? "\n" : ",\n";
        }
        out += outer + "]";
    } else if (value.is_array()) {
        out += "[";
        for (auto element = value.begin(); element != value.end(); ++element)
            out += (element == value.begin() ? "" : ", ") + element->dump();
        out += "]";
    } else {
        out += value.dump();
    }
}

}  // namespace

std::string source_text(const Json& document)
{
    std::string out;
    write_source_text(document, 0, out);
    return out + "\n";
}

// These keys must match the ones that read_source looks up, or a dump could not be built again.
const char* database_key(EventClass event_class)
{
    switch (event_class) {
    case EventClass::Drug: return "drugs";
    case EventClass::Gesture: return "gestures";
    case EventClass::Descriptor: return "descriptors";
    }
    return "?";
}

Json dump_event(const Event& event, EventClass event_class, const std::optional<std::string>& file_stem)
{
    Json out;
    out["id"] = event.get_id();
    // The reader falls back on the id when "file" is missing, so the stem matters only when it
    // differs. Entries of a sequence have no stem.
    if (file_stem && *file_stem != event.get_id()) out["file"] = *file_stem;
    out["name"] = event.get_name();
    switch (event_class) {
    case EventClass::Drug: {
        // The reference cast throws std::bad_cast if event_class does not fit the object.
        const auto& drug = dynamic_cast<const Drug&>(event);
        out["dose"] = pair(drug.get_dose_inf(), drug.get_dose_sup());
        out["dose_unity"] = drug.get_dose_unity();
        out["used_weight"] = drug.get_used_weight();
        out["frequency"] = pair(drug.get_frequency_inf(), drug.get_frequency_sup());
        out["frequency_unity"] = drug.get_frequency_unity();
        if (!same(drug.get_dose(), -1)) out["dose_value"] = number(drug.get_dose());
        dump_common(event, "ImpactDrug", out);
        break;
    }
    case EventClass::Gesture: dump_common(event, "ImpactGest", out); break;
    case EventClass::Descriptor:
        out["comment"] = dynamic_cast<const Descriptor&>(event).get_comment();
        // A descriptor has no default impact kind, so its impacts carry their own "kind", which
        // read_impact asks for in that case.
        dump_common(event, nullptr, out);
        break;
    }
    return out;
}

Json dump_database(const std::vector<std::pair<const Event*, std::string>>& events, EventClass event_class)
{
    // Made an array from the start, so that no events give [] and not null.
    Json list = Json::array();
    for (const auto& [event, stem] : events) list.push_back(dump_event(*event, event_class, stem));
    Json out;
    out[database_key(event_class)] = list;
    return out;
}

Json dump_sequence(const std::vector<Event*>& events)
{
    Json list = Json::array();
    for (const Event* event : events) {
        const auto event_class = class_of(*event);
        Json entry;
        // Each event must have a class: the optional is used without a test. Sequences from
        // load_sequence_file meet this, as it refuses events for which class_of gives none.
        entry["class"] = class_name(*event_class);
        const Json members = dump_event(*event, *event_class, std::nullopt);
        // The members are copied next to "class", giving one flat object per event as
        // read_sequence expects.
        for (auto member = members.begin(); member != members.end(); ++member) entry[member.key()] = *member;
        list.push_back(entry);
    }
    Json out;
    out["sequence"] = list;
    return out;
}

}  // namespace eventdb
