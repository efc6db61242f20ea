#pragma once
// Reading a surgery grammar: the first JSON value of a file, nested no deeper than the stages that
// walk and print a grammar can follow.

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace grammar {

// Deeper grammars are refused while they are read: every stage that walks or prints a grammar
// recurses once per level, and no surgery needs more than a handful of levels. The objects and
// arrays open at a point count; the values inside the deepest of them do not.
inline constexpr std::size_t max_depth = 1000;

// "nested deeper than 1000 levels".
std::string too_deep_text();

// A grammar refused by the depth limit; what() is "objects and arrays " + too_deep_text().
class TooDeep : public std::runtime_error {
public:
    TooDeep();
};

// The first JSON value of `in`; what follows it is not read. Throws TooDeep as soon as an object or
// array opens beyond max_depth, and std::runtime_error with the JSON library's own words
// ("[json.exception.parse_error.101] ...") for text that is not JSON.
nlohmann::json read_first_value(std::istream& in);

}  // namespace grammar
