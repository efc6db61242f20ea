// The members of an object of a JSON data file, each checked by name.

#include "io/json_object.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "bdd/json_member.h"

namespace cohort {

using json = nlohmann::json;

void member_fault(const std::string& member, const std::string& text)
{
    throw std::runtime_error("member \"" + member + "\" " + text);
}

std::size_t index_of(const std::vector<std::string>& names, const std::string& name, const std::string& member,
                     const std::string& what)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) member_fault(member, "is \"" + name + "\", not " + what);
    return static_cast<std::size_t>(found - names.begin());
}

std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string shown_value(const json& value)
{
    return bdd::shown_json(value, 60);
}

JsonObject::JsonObject(const json& value, std::string path, std::string file)
    : value_(value), path_(std::move(path)), file_(std::move(file))
{
    if (!value_.is_object()) member_fault(path_.empty() ? "(file)" : path_, "is " + shown_value(value_) + ", not an object");
}

std::string JsonObject::path(const std::string& key) const
{
    return bdd::member_path(path_, key);
}

const json& JsonObject::at(const std::string& key)
{
    const json* value = bdd::find_member(value_, key);
    if (value == nullptr) member_fault(path(key), "is missing");
    used_.push_back(key);
    return *value;
}

double JsonObject::number(const std::string& key, double low, double high)
{
    const json& value = at(key);
    const std::optional<double> number = bdd::number_within(value, low, high);
    if (!number)
        member_fault(path(key), "is " + shown_value(value) + ", not a number from " + number_text(low) + " to " +
                                    number_text(high));
    return *number;
}

Span JsonObject::span(const std::string& key, double low, double high)
{
    const json& value = at(key);
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number() ||
        value[0].get<double>() < low || value[1].get<double>() > high ||
        value[0].get<double>() > value[1].get<double>())
        member_fault(path(key), "is " + shown_value(value) + ", not [low, high] with " + number_text(low) +
                                    " <= low <= high <= " + number_text(high));
    return {value[0].get<double>(), value[1].get<double>()};
}

std::string JsonObject::text(const std::string& key)
{
    const json& value = at(key);
    if (!value.is_string() || value.get<std::string>().empty())
        member_fault(path(key), "is " + shown_value(value) + ", not a text");
    return value.get<std::string>();
}

const json& JsonObject::sources()
{
    const json& value = at("sources");
    if (!value.is_object()) member_fault(path("sources"), "is " + shown_value(value) + ", not an object");
    for (const auto& item : value.items())
        if (!item.value().is_string()) member_fault(bdd::member_path(path("sources"), item.key()), "is not a text");
    return value;
}

void JsonObject::source(const json& sources)
{
    const json& value = at("source");
    const json list = value.is_array() ? value : json::array({value});
    for (const json& key : list)
        if (!key.is_string() || (key != "assumption" && !sources.contains(key.get<std::string>())))
            member_fault(path("source"), "is " + shown_value(value) + ": each source is a key of \"sources\" or \"assumption\"");
    if (list.empty()) member_fault(path("source"), "is empty");
}

void JsonObject::done() const
{
    const auto taken = [this](const std::string& key) {
        return std::find(used_.begin(), used_.end(), key) != used_.end();
    };
    if (const std::optional<std::string> key = bdd::member_left_over(value_, taken))
        member_fault(path(*key), "is not a member of " + file_);
}

}  // namespace cohort
