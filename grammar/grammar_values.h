#pragma once
// Grammar values in messages (quoted, with their kind), the shape of a grammar's members, and the
// members of an alternative as the walk reads them.

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace grammar {

// `text` between double quotes, as messages show names and values.
std::string quoted(const std::string& text);

// "an object", "an array", "a string", "a number", ...: the kind of a value, for messages.
std::string kind(const nlohmann::json& value);

// A sub-phase, group or meta-event that holds nothing: null (as an absent member reads) or an empty
// array.
bool holds_nothing(const nlohmann::json& value);

// What a member of the wrong kind is, in words that go after its place ("is a string, not ...").
std::string not_meta_events(const nlohmann::json& sub_phase);     // not an object of meta-events
std::string not_a_meta_event(const nlohmann::json& meta_event);   // neither a group nor a list
std::string not_an_alternative(const nlohmann::json& alternative);  // not an object

// The member `key` of an alternative (an object) in compact JSON, "null" when it is absent: how
// listings show "id" and "pb".
std::string member_text(const nlohmann::json& alternative, const char* key);

// Why the "pb" of an alternative gives no number. what() goes after the place of the alternative:
// "has no \"pb\"" when the member is absent (absent() is true), else a sentence of its own that
// begins with "\"pb\"" (not a string, no number at the start of the text, out of the range of a
// double).
class ProbabilityError : public std::runtime_error {
public:
    ProbabilityError(bool absent, const std::string& what) : std::runtime_error(what), absent_(absent) {}
    bool absent() const { return absent_; }

private:
    bool absent_;
};

// The "pb" of an alternative (an object): a JSON string whose text begins with a decimal number,
// read as std::stod reads it (leading blanks skipped, the rest of the text ignored). Any such
// number, negative and infinite ones too. Throws ProbabilityError.
double probability(const nlohmann::json& alternative);

// The probabilities of the alternatives of a meta-event added in list order, each to the sum of those
// before it (the order decides the last bits). Below 1, the walk adds a NULL entry with the rest of 1,
// which draws no event.
double probability_sum(const std::vector<double>& probabilities);

}  // namespace grammar
