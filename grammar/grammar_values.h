#pragma once
// Grammar values in messages (quoted, with their kind), and the members of an alternative as the
// walk reads them.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace grammar {

// `text` between double quotes, as messages show names and values.
std::string quoted(const std::string& text);

// "an object", "an array", "a string", "a number", ...: the kind of a value, for messages.
std::string kind(const nlohmann::json& value);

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

}  // namespace grammar
