#pragma once
// The members of one entry of a database source, read with the entry's place in the source
// ("drugs[2].impacts[0]") so that every problem names it.

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace eventdb {

using Json = nlohmann::ordered_json;

// A problem with one entry of a source: where() is its place, what() the problem.
class SourceError : public std::runtime_error {
public:
    SourceError(std::string where, const std::string& what) : std::runtime_error(what), where_(std::move(where)) {}
    const std::string& where() const { return where_; }

private:
    std::string where_;
};

// A pair [inf, sup] of the source.
template <class T>
struct Range {
    T inf;
    T sup;
};

// One JSON object of the source. Each reader marks its member as read; finish() then refuses any
// member that nothing read, so that a misspelled optional member is not silently ignored.
class Entry {
public:
    // Refuses a value that is not an object.
    Entry(const Json& value, std::string where);

    const std::string& where() const { return where_; }
    bool has(const char* key) const { return value_.contains(key); }

    // Required members.
    std::string text(const char* key);
    int integer(const char* key);
    float number(const char* key);
    Range<int> int_range(const char* key);
    Range<float> float_range(const char* key);

    // Optional members, `fallback` when absent.
    std::string text(const char* key, const std::string& fallback);
    int integer(const char* key, int fallback);
    float number(const char* key, float fallback);
    Range<float> float_range(const char* key, Range<float> fallback);
    bool flag(const char* key, bool fallback);
    // An array of strings; empty when absent.
    std::vector<std::string> texts(const char* key);
    // An array; empty when absent.
    const Json& list(const char* key);

    // Refuses the first member that was not read.
    void finish() const;
    [[noreturn]] void refuse(const std::string& what) const;

private:
    // The member `key`, marked as read; refused when absent.
    const Json& member(const char* key);

    const Json& value_;
    std::string where_;
    std::set<std::string> read_;
};

// The element `index` of the array member `key` of `where`: "drugs[2]", "drugs[2].impacts[0]".
std::string element_place(const std::string& where, const char* key, std::size_t index);

}  // namespace eventdb
