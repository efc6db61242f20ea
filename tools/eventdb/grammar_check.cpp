/*
 * Walks a parsed surgery grammar in draw order and works out, without drawing anything, how many
 * events a draw can give and whether each identifier that can be drawn loads as a file of its
 * class. run() goes down through walk_phase, walk_sub_phase and walk_members to meta_event, whose
 * Count is added up again on the way back. Meanwhile problems_ gathers what is wrong, slots_
 * records the walkable meta-events and position_ holds the events counted so far. Each level
 * writes its children's lines to a buffer first, since its heading shows a total known only
 * afterwards. A Checker serves one run, as this state is not reset.
 */
#include "grammar_check.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bdd/Event.h"
#include "bdd/errors.h"

#include "grammar_phases.h"
#include "grammar_reading.h"
#include "grammar_values.h"

using nlohmann::json;

namespace eventdb {

namespace {

using Phase = GrammarPhase;
// The walk follows the order of this table, and run() takes its last entry as the end of the
// sequence, so reordering it changes both positions and the final check.
const auto& phases = grammar_phases();

using grammar::kind;
using grammar::quoted;

// A value other than drug and gesture becomes Descriptor, so a further file class would need its
// own branch here.
EventClass event_class_of(grammar::EventFileClass file_class)
{
    using grammar::EventFileClass;
    return file_class == EventFileClass::drug      ? EventClass::Drug
           : file_class == EventFileClass::gesture ? EventClass::Gesture
                                                   : EventClass::Descriptor;
}

// Fewest and most add up separately because each meta-event is drawn on its own: 0 to 1 plus 1 to
// 1 gives 1 to 2.
Count& operator+=(Count& total, Count part)
{
    total.min += part.min;
    total.max += part.max;
    return total;
}

// The noun follows the maximum, so the texts read "1 event", "0 to 1 event", "0 events" and "1 to
// 3 events".
std::string events(Count count)
{
    const std::string noun = count.max == 1 ? " event" : " events";
    if (count.min == count.max) return std::to_string(count.min) + noun;
    return std::to_string(count.min) + " to " + std::to_string(count.max) + noun;
}

// A stream's default format keeps six significant digits, so a rounding remainder such as
// 0.30000000000000004 is shown as 0.3.
std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string indent(int level)
{
    return std::string(2 * static_cast<std::size_t>(level), ' ');
}

// Keeps references to the databases and the report stream, so both must outlive it.
class Checker {
public:
    Checker(const Databases& databases, std::ostream& report) : databases_(databases), report_(report) {}

    // A null grammar counts as an empty one: every phase is walked as absent with 0 events.
    // Another non-object value stops the check at once with a single problem and no counts.
    CheckResult run(const json& grammar)
    {
        CheckResult result;
        if (!grammar.is_object() && !grammar.is_null()) {
            problem("the grammar", "is " + kind(grammar) + ", not an object of phases");
            result.problems = problems_;
            return result;
        }
        note_unknown_members(grammar, "the grammar", phases);
        // After the loop this holds the count of the last phase alone. A last phase of 0 to 1
        // event is reported too, since some draws then end without one, whatever the earlier
        // phases give.
        Count exit;
        for (const Phase& phase : phases) {
            const Count count = walk_phase(grammar, phase);
            result.events += count;
            exit = count;
        }
        if (exit.min == 0)
            problem(phases.back().key, "can draw no event: the sequence then ends with \"|\" (or is empty) and "
                                       "ordalys cannot export it");
        report_ << "Events per draw: " << events(result.events) << '\n';
        result.slots = slots_;
        report_ << (problems_.empty() ? std::string("No problem found.")
                                      : std::to_string(problems_.size()) +
                                            (problems_.size() == 1 ? " problem found." : " problems found."))
                << '\n';
        result.problems = problems_;
        return result;
    }

private:
    void problem(const std::string& place, const std::string& what) { problems_.push_back(place + ": " + what); }

    // Unknown members only give a note in the report, not an entry in problems_, so they do not
    // make the check fail. `known` is either the phase table, compared by its key field, or a
    // phase's sub-phase names, compared directly; the choice is made at compile time because each
    // comparison compiles for one element type only.
    template <class Keys>
    void note_unknown_members(const json& object, const std::string& place, const Keys& known)
    {
        if (!object.is_object()) return;
        for (auto member = object.begin(); member != object.end(); ++member) {
            const bool walked = std::any_of(known.begin(), known.end(), [&](const auto& k) {
                if constexpr (std::is_same_v<std::decay_t<decltype(k)>, Phase>) return member.key() == k.key;
                else return member.key() == k;
            });
            if (!walked)
                report_ << "note: " << place << " has the member " << quoted(member.key())
                        << ", which ordalys does not walk\n";
        }
    }

    // An absent or null phase still goes through its sub-phases, so that the report lists each as
    // absent. A phase of any other non-object type is a problem and counts 0 events.
    Count walk_phase(const json& grammar, const Phase& phase)
    {
        std::ostringstream body;
        Count total;
        // operator[] on a const json must not be given a missing key, hence the contains() test
        // first.
        const json* value = grammar.is_object() && grammar.contains(phase.key) ? &grammar[phase.key] : nullptr;
        if (value && !value->is_object() && !value->is_null()) {
            problem(phase.key, "is " + kind(*value) + ", not an object of sub-phases");
        } else {
            if (value) note_unknown_members(*value, phase.key, phase.sub_phases);
            for (const char* sub_phase : phase.sub_phases) {
                const json* members =
                    value && value->is_object() && value->contains(sub_phase) ? &(*value)[sub_phase] : nullptr;
                total += walk_sub_phase(members, std::string(phase.key) + "." + sub_phase, sub_phase, body);
            }
        }
        report_ << phase.key << ": " << events(total) << '\n' << body.str();
        return total;
    }

    // A null `members` pointer means that the key is absent, which the report tells apart from a
    // value that holds nothing. Neither is a problem here; a value with content that is not an
    // object is one.
    Count walk_sub_phase(const json* members, const std::string& place, const char* key, std::ostream& out)
    {
        std::ostringstream body;
        Count count;
        if (!members || grammar::holds_nothing(*members)) {
            out << indent(1) << key << ": " << (members ? "empty" : "absent") << ", 0 events\n";
            return count;
        }
        if (!members->is_object()) {
            problem(place, grammar::not_meta_events(*members));
            out << indent(1) << key << ": not walkable\n";
            return count;
        }
        count = walk_members(*members, place, 2, body);
        out << indent(1) << key << ": " << events(count) << '\n' << body.str();
        return count;
    }

    // The meta-events of a sub-phase or a group, in key order.
    Count walk_members(const json& object, const std::string& place, int level, std::ostream& out)
    {
        Count total;
        // nlohmann::json keeps object members sorted by key, and positions depend on that order.
        // Keys compare as strings, so "10" comes before "9".
        for (auto member = object.begin(); member != object.end(); ++member) {
            const std::string here = place + "." + member.key();
            std::ostringstream body;
            // Only an object is a group; any other value, null included, goes to meta_event, which
            // decides whether it can be walked. The recursion relies on bounded nesting, which
            // read_grammar_file enforces.
            if (member->is_object()) {
                const Count count = walk_members(*member, here, level + 1, body);
                out << indent(level) << member.key() << ": group, " << events(count) << '\n' << body.str();
                total += count;
            } else {
                // meta_event completes this line, so nothing else may be written to `out` in
                // between.
                out << indent(level) << member.key() << ": ";
                total += meta_event(*member, here, level, out);
            }
        }
        return total;
    }

    // One meta-event: its alternatives, their chances and their events.
    Count meta_event(const json& alternatives, const std::string& place, int level, std::ostream& out)
    {
        if (grammar::holds_nothing(alternatives)) {
            out << "no alternative, 0 events\n";
            return {};
        }
        if (!alternatives.is_array()) {
            problem(place, grammar::not_a_meta_event(alternatives));
            out << "not walkable\n";
            return {};
        }
        // All probabilities are read before any file is loaded. One unusable alternative makes the
        // whole meta-event not walkable: it gets no slot, counts 0 events and leaves position_ as
        // it was.
        std::vector<double> pb;
        for (std::size_t i = 0; i < alternatives.size(); ++i) {
            const auto probability = alternative_probability(alternatives[i], place + "[" + std::to_string(i) + "]");
            if (!probability) {
                out << "not walkable\n";
                return {};
            }
            pb.push_back(*probability);
        }
        const double sum = grammar::probability_sum(pb);

        Count count;
        // position_ is copied before this meta-event adds its own count, so the slot's `before`
        // covers the earlier ones only.
        Slot slot{place, position_, {}, {}};
        std::ostringstream body;
        double start = 0;  // where the interval of the alternative begins in [0, 1)
        for (std::size_t i = 0; i < pb.size(); ++i) {
            // ordalys draws this alternative for values in [start, start + pb) within [0, 1).
            const bool truncated = pb[i] + start > 1;
            // With pb 0.75, 0.5 and 0.25, start runs through 0, 0.75 and 1.25. The chances are
            // then 0.75, 0.25 (truncated) and 0 (never drawn).
            const double chance = start >= 1 ? 0 : truncated ? 1 - start : pb[i];
            body << indent(level + 1) << "(" << i << ") ";
            const json& alternative = alternatives[i];
            body << grammar::member_text(alternative, "id") << "  pb " << number(pb[i]);
            if (truncated) body << ", chance " << number(chance);
            if (chance > 0) {
                // A draw takes one alternative at most, so the maximum is 1 however many can be
                // drawn, and stays 0 when none can.
                count.max = 1;
                const auto id = alternative.find("id");
                // An "id" that is missing or not a string is recorded by its report text, so `ids`
                // has one entry for each alternative that can be drawn.
                slot.ids.push_back(id != alternative.end() && id->is_string() ? id->get<std::string>()
                                                                                : grammar::member_text(alternative, "id"));
                body << "  " << resolve(alternative, place + "[" + std::to_string(i) + "]") << '\n';
            } else {
                body << "  never drawn\n";
            }
            start = pb[i] + start;
        }
        // Below 1, a draw can fall past the last interval and give nothing: 0.5 and 0.25 sum to
        // 0.75, hence 0 to 1 event. From 1 upwards the minimum equals the maximum.
        count.min = sum < 1 ? 0 : count.max;
        slot.count = count;
        slots_.push_back(slot);
        position_ += count;

        out << alternatives.size() << (alternatives.size() == 1 ? " alternative" : " alternatives") << ", sum "
            << number(sum);
        if (sum < 1) out << ", below 1 (draws nothing with " << number(1 - sum) << ")";
        if (sum > 1) out << ", above 1 (truncated)";
        out << ", " << events(count) << '\n' << body.str();
        return count;
    }

    // The probability of an alternative, read as ordalys reads it; none (after a problem) when
    // ordalys would stop on it, or when it is not a usable chance.
    std::optional<double> alternative_probability(const json& alternative, const std::string& place)
    {
        if (!alternative.is_object()) {
            problem(place, grammar::not_an_alternative(alternative));
            return std::nullopt;
        }
        double value = 0;
        try {
            value = grammar::probability(alternative);
        } catch (const grammar::ProbabilityError& e) {
            problem(place, e.what());
            return std::nullopt;
        }
        // NaN compares false with 0, so the isfinite test is what refuses it. Zero is allowed and
        // gives an alternative that is never drawn.
        if (!std::isfinite(value) || value < 0) {
            // get_ref throws unless "pb" is a JSON string, so this relies on grammar::probability
            // having refused every other type.
            const std::string& text = alternative.at("pb").get_ref<const std::string&>();
            problem(place, "\"pb\" " + quoted(text) + " is not a probability (a finite number at least 0)");
            return std::nullopt;
        }
        return value;
    }

    // What a drawable alternative gives: "ok <file>: <class> <name>", or "PROBLEM " and the problem.
    std::string resolve(const json& alternative, const std::string& place)
    {
        const auto id = alternative.find("id");
        if (id == alternative.end() || !id->is_string()) {
            const std::string what = id == alternative.end() ? "can be drawn but has no \"id\""
                                                              : "can be drawn but its \"id\" is not a string";
            problem(place, what);
            return "PROBLEM " + what;
        }
        const std::string& text = id->get_ref<const std::string&>();
        const auto target = grammar::event_file(text, databases_);
        if (!target) {
            const std::string what = "unreadable identifier " + quoted(text) +
                                     " (ordalys reads ADG-<file>, AGE-<file> or D-<file>, a file name without \"/\")";
            problem(place, what);
            return "PROBLEM " + what;
        }
        // The outcome may come from an earlier load, but the problem is added for each place that
        // can draw the file.
        const Outcome& outcome = load(*target);
        if (outcome.ok) return "ok " + outcome.text;
        problem(place, quoted(text) + ": " + outcome.text);
        return "PROBLEM " + outcome.text;
    }

    struct Outcome {
        bool ok;
        std::string text;  // "<file>: <class> "<name>"" or "<file>: <why not>"
    };

    // Loads a database file once.
    const Outcome& load(const grammar::EventFile& target)
    {
        const EventClass event_class = event_class_of(target.event_class);
        // The class is part of the key because one path can load as one class and fail as another.
        const auto key = std::make_pair(target.path, event_class);
        const auto known = loaded_.find(key);
        if (known != loaded_.end()) return known->second;
        Outcome outcome{false, target.path + ": "};
        try {
            const auto event = load_database_file(target.path, event_class);
            outcome.ok = true;
            outcome.text += std::string(class_name(event_class)) + " " + quoted(event->get_name());
        } catch (const LoadError& e) {
            outcome.text += e.what();
        }
        // Failures are kept as well, so a bad file is not tried again. The returned reference
        // stays valid because a std::map does not move its elements when others are added.
        return loaded_.emplace(key, outcome).first->second;
    }

    const Databases& databases_;
    std::ostream& report_;
    std::vector<std::string> problems_;
    Count position_;  // the events of the meta-events walked so far
    std::vector<Slot> slots_;
    std::map<std::pair<std::string, EventClass>, Outcome> loaded_;
};

}  // namespace

// Each call makes its own Checker, so no counts or loaded files carry over from one grammar to the
// next.
CheckResult check_grammar(const json& grammar, const Databases& databases, std::ostream& report)
{
    return Checker(databases, report).run(grammar);
}

json read_grammar_file(const std::string& grammar_file)
{
    const std::string context = "grammar file " + quoted(grammar_file);
    std::ifstream in(grammar_file);
    if (!in) bdd::precondition(context + " cannot be opened");
    try {
        // Only the first JSON value is read. TooDeep has its own handler, placed before the
        // general one, so that the nesting limit gets its own message.
        return grammar::read_first_value(in);
    } catch (const grammar::TooDeep&) {
        bdd::precondition(context + ": " + grammar::too_deep_text());
    } catch (const std::exception& e) {
        bdd::library_failure(context, e);
    }
}

}  // namespace eventdb
