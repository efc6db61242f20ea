#include "layers/clinician/policy.h"

#include <algorithm>
#include <cmath>

#include "bdd/json_document.h"
#include "io/files.h"
#include "layers/clinician/own_gestures.h"

namespace cohort {

namespace {

using json = nlohmann::json;

class Object : public JsonObject {
public:
    Object(const json& value, std::string path) : JsonObject(value, std::move(path), "the clinician policy") {}
};

// An identifier of a drug or a gesture of the databases: "ADG-" or "AGE-" and a stem.
std::string action_identifier(const json& value, const std::string& path)
{
    const std::string id = value.is_string() ? value.get<std::string>() : "";
    if ((id.rfind("ADG-", 0) != 0 && id.rfind("AGE-", 0) != 0) || id.size() == 4)
        member_fault(path, "is " + shown_value(value) + ", not a drug (\"ADG-...\") or a gesture (\"AGE-...\")");
    return id;
}

ClinicianRule::Kind rule_kind(Object& object, std::string& key)
{
    static const std::pair<const char*, ClinicianRule::Kind> kinds[] = {
        {"below", ClinicianRule::Kind::below}, {"above", ClinicianRule::Kind::above}, {"fall", ClinicianRule::Kind::fall},
        {"recovers", ClinicianRule::Kind::recovers}};
    const ClinicianRule::Kind* found = nullptr;
    for (const auto& [name, kind] : kinds) {
        if (!object.has(name)) continue;
        if (found != nullptr) member_fault(object.path(name), "is a second condition: give one of below, above, fall, recovers");
        found = &kind;
        key = name;
    }
    if (found == nullptr) member_fault(object.path("below"), "is missing: give one of below, above, fall, recovers");
    return *found;
}

// A whole number from 1 to 1000.
int whole(Object& object, const std::string& name)
{
    const double value = object.number(name, 1, 1000);
    if (value != std::floor(value)) member_fault(object.path(name), "is not a whole number");
    return static_cast<int>(value);
}

ClinicianRule read_rule(const json& value, const std::string& path, const json& sources,
                        const std::vector<std::string>& parameters)
{
    Object object(value, path);
    ClinicianRule rule;
    rule.name = object.text("name");
    if (rule.name.find_first_of(",\"\r\n") != std::string::npos)
        member_fault(object.path("name"), "holds a comma, a quote or a line end");
    if (object.has("group")) {
        rule.group = object.text("group");
        rule.weight = object.has("weight") ? object.number("weight", 0, 1e6) : 1.0;
    } else if (object.has("weight")) {
        member_fault(object.path("weight"), "is given without a group");
    }
    rule.parameter_name = object.text("parameter");
    const auto column = std::find(parameters.begin(), parameters.end(), rule.parameter_name);
    if (column == parameters.end())
        member_fault(object.path("parameter"), "is \"" + rule.parameter_name.substr(0, 60) +
                                                   "\", not a parameter of the data set");
    rule.parameter = static_cast<std::size_t>(column - parameters.begin());
    std::string key;
    rule.kind = rule_kind(object, key);
    rule.level = rule.kind == ClinicianRule::Kind::fall ? object.span(key, 0, 1) : object.span(key, -1e6, 1e6);
    rule.held_s = object.span("held_s", 0, 86400);
    rule.delay_s = object.span("delay_s", 0, 86400);
    rule.refractory_s = object.span("refractory_s", 0, 86400);
    rule.at_most = whole(object, "at_most");
    if (object.has("held_readings")) rule.held_readings = whole(object, "held_readings");
    if (object.has("acts")) {
        rule.acts = object.span("acts", 0, 1);
        rule.acts_given = true;
    }
    rule.event = action_identifier(object.at("event"), object.path("event"));
    if (object.has("after")) rule.after = object.text("after");
    if (object.has("before")) rule.before = object.text("before");
    if (object.has("before_min")) {
        if (rule.before.empty()) member_fault(object.path("before_min"), "is given without \"before\"");
        rule.before_min = object.span("before_min", 0, 1440);
        rule.before_min_given = true;
    }
    if (!rule.after.empty() && rule.after == rule.before)
        member_fault(object.path("before"), "is the event of \"after\": the rule would never apply");
    object.source(sources);
    object.done();
    return rule;
}

}  // namespace

std::string event_stem(const std::string& identifier)
{
    const std::size_t dash = identifier.find('-');
    return dash == std::string::npos ? identifier : identifier.substr(dash + 1);
}

ClinicianPolicy clinician_policy(const json& document, const std::vector<std::string>& parameters)
{
    Object root(document, "");
    if (root.number("format", 1, 1) != 1) member_fault("format", "is not 1");
    if (root.has("about")) root.text("about");
    const json& sources = root.sources();

    ClinicianPolicy policy;
    const json& replaces = root.at("replaces");
    if (!replaces.is_array()) member_fault("replaces", "is " + shown_value(replaces) + ", not an array");
    for (std::size_t k = 0; k < replaces.size(); ++k) {
        const std::string id = action_identifier(replaces[k], "replaces[" + std::to_string(k) + "]");
        if (std::find(policy.replaces.begin(), policy.replaces.end(), id) != policy.replaces.end())
            member_fault("replaces", "names \"" + id + "\" twice");
        policy.replaces.push_back(id);
    }

    if (root.has("gestures")) policy.gestures = read_own_gestures(root.at("gestures"), "gestures");

    const json& rules = root.at("rules");
    if (!rules.is_array() || rules.empty()) member_fault("rules", "is " + shown_value(rules) + ", not a list of rules");
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const std::string path = "rules[" + std::to_string(k) + "]";
        ClinicianRule rule = read_rule(rules[k], path, sources, parameters);
        for (const ClinicianRule& other : policy.rules)
            if (other.name == rule.name) member_fault(path + ".name", "is \"" + rule.name + "\", the name of an earlier rule");
        policy.rules.push_back(std::move(rule));
    }
    // A group's weights must share something out.
    for (const ClinicianRule& rule : policy.rules) {
        if (rule.group.empty()) continue;
        double total = 0;
        for (const ClinicianRule& other : policy.rules)
            if (other.group == rule.group) total += other.weight;
        if (!(total > 0)) member_fault("rules", "has the group \"" + rule.group + "\" whose weights add up to 0");
    }
    root.done();
    return policy;
}

ClinicianPolicy read_clinician_policy(const std::string& path, const std::vector<std::string>& parameters)
{
    return clinician_policy(bdd::parse_json_document(read_file(path)), parameters);
}

}  // namespace cohort
