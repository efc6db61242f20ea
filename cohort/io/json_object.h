#pragma once
// The members of an object of a JSON data file (the monitor file, the population file), each taken
// by name and checked against its type and range. A fault is a std::runtime_error naming the
// member: member "cuff.cycles_s" is [3], not ...

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cohort {

// A range [low, high] of a drawn value (seconds, mmHg, a factor...).
struct Span {
    double low = 0;
    double high = 0;
};

[[noreturn]] void member_fault(const std::string& member, const std::string& text);
// The place of `name` among `names`; else a fault of `member`: is "name", not `what`.
std::size_t index_of(const std::vector<std::string>& names, const std::string& name, const std::string& member,
                     const std::string& what);
// A bound as a message shows it: 0, 1.5, 1e+06.
std::string number_text(double value);
// A value as a message shows it, cut after 60 characters.
std::string shown_value(const nlohmann::json& value);

class JsonObject {
public:
    // `file` names the file in the fault of a member left over ("the monitor file").
    JsonObject(const nlohmann::json& value, std::string path, std::string file);

    std::string path(const std::string& key) const;
    bool has(const std::string& key) const { return value_.contains(key); }

    const nlohmann::json& at(const std::string& key);
    double number(const std::string& key, double low, double high);
    Span span(const std::string& key, double low, double high);
    std::string text(const std::string& key);
    // "sources": an object of texts, the citations that each "source" names by key.
    const nlohmann::json& sources();
    // "source": a key of the file's sources, "assumption", or an array of them.
    void source(const nlohmann::json& sources);
    // Every member was taken: one left over (a misspelt name) is a fault.
    void done() const;

private:
    const nlohmann::json& value_;
    std::string path_;
    std::string file_;
    std::vector<std::string> used_;
};

}  // namespace cohort
