#include "layers/population/population_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bdd/json_document.h"
#include "io/files.h"

namespace cohort {

namespace {

using json = nlohmann::json;

class Object : public JsonObject {
public:
    Object(const json& value, std::string path) : JsonObject(value, std::move(path), "the population file") {}
};

const json& array_of(Object& object, const std::string& key, std::size_t min_size, std::size_t max_size)
{
    const json& value = object.at(key);
    if (!value.is_array() || value.size() < min_size || value.size() > max_size)
        member_fault(object.path(key), "is " + shown_value(value) + ", not an array of " + std::to_string(min_size) +
                                           (min_size == max_size ? "" : " to " + std::to_string(max_size)) +
                                           " items");
    return value;
}

double number_in(const json& value, const std::string& member, double low, double high)
{
    if (!value.is_number() || value.get<double>() < low || value.get<double>() > high)
        member_fault(member, "is " + shown_value(value) + ", not a number from " + number_text(low) + " to " +
                                 number_text(high));
    return value.get<double>();
}

// Shares that sum to 1 (within rounding).
void check_sum(const std::string& member, double sum)
{
    if (std::fabs(sum - 1.0) > 1e-6) member_fault(member, "has shares that sum to " + number_text(sum) + ", not 1");
}

Normal normal_of(Object& parent, const std::string& key, double low, double high)
{
    Object entry(parent.at(key), parent.path(key));
    Normal normal{entry.number("mean", low, high), entry.number("sd", 0, high - low)};
    entry.done();
    return normal;
}

void read_age(Object& root, PopulationFile& file, const json& sources)
{
    Object age(root.at("age"), "age");
    const json& bands = array_of(age, "bands", 1, 20);
    double sum = 0;
    int previous = 17;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Object band(bands[i], "age.bands[" + std::to_string(i) + "]");
        AgeBand b;
        b.from = static_cast<int>(band.number("from", 18, 110));
        b.to = static_cast<int>(band.number("to", 18, 110));
        b.share = band.number("share", 0, 1);
        if (b.from != previous + 1 || b.to < b.from)
            member_fault(band.path("from"), "does not follow the band before it (bands are contiguous, whole years)");
        previous = b.to;
        sum += b.share;
        band.done();
        file.ages.push_back(b);
    }
    check_sum("age.bands", sum);
    age.source(sources);
    age.done();
}

// A measure drawn by sex (member `key`): a normal for men, one for women, and the range it is kept in,
// every figure from `low` to `high`.
void read_by_sex(Object& root, const std::string& key, double low, double high, Normal (&by_sex)[2], Span& range,
                 const json& sources)
{
    Object measure(root.at(key), key);
    by_sex[0] = normal_of(measure, "male", low, high);
    by_sex[1] = normal_of(measure, "female", low, high);
    range = measure.span("range", low, high);
    measure.source(sources);
    measure.done();
}

void read_build(Object& root, PopulationFile& file, const json& sources)
{
    Object sex(root.at("sex"), "sex");
    file.female_share = sex.number("female_share", 0, 1);
    sex.source(sources);
    sex.done();

    read_by_sex(root, "height_cm", 120, 220, file.height_cm, file.height_range, sources);
    read_by_sex(root, "bmi", 14, 60, file.bmi, file.bmi_range, sources);
}

void read_asa(Object& root, PopulationFile& file, const json& sources)
{
    Object asa(root.at("asa"), "asa");
    const json& groups = array_of(asa, "shares", age_groups, age_groups);
    for (std::size_t g = 0; g < age_groups; ++g) {
        const std::string member = "asa.shares[" + std::to_string(g) + "]";
        if (!groups[g].is_array() || groups[g].size() != asa_classes)
            member_fault(member, "is " + shown_value(groups[g]) + ", not the shares of ASA I to IV");
        double sum = 0;
        for (std::size_t c = 0; c < asa_classes; ++c) sum += file.asa[g][c] = number_in(groups[g][c], member, 0, 1);
        check_sum(member, sum);
    }
    asa.source(sources);
    asa.done();
}

void read_treatments(Object& root, PopulationFile& file, const json& sources)
{
    const json& list = array_of(root, "treatments", 0, 20);
    for (std::size_t i = 0; i < list.size(); ++i) {
        Object entry(list[i], "treatments[" + std::to_string(i) + "]");
        Treatment t;
        t.name = entry.text("name");
        if (!std::all_of(t.name.begin(), t.name.end(),
                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }))
            member_fault(entry.path("name"), "is \"" + t.name + "\", not a column name (a-z, 0-9, _)");
        for (const Treatment& other : file.treatments)
            if (other.name == t.name) member_fault(entry.path("name"), "is \"" + t.name + "\" twice");
        for (const char* column : patient_trait_columns)
            if (t.name == column)
                member_fault(entry.path("name"), "is \"" + t.name + "\", a column of patients.csv already");
        if (t.name.size() > 32) member_fault(entry.path("name"), "is longer than 32 characters");
        const json& shares = array_of(entry, "shares", age_groups, age_groups);
        for (std::size_t g = 0; g < age_groups; ++g) t.share[g] = number_in(shares[g], entry.path("shares"), 0, 1);
        t.from_asa = static_cast<int>(entry.number("from_asa", 1, asa_classes));
        entry.source(sources);
        entry.done();
        file.treatments.push_back(t);
    }
}

Curve curve_of(const json& value, const std::string& member, double low, double high)
{
    Curve curve;
    if (!value.is_array() || value.empty() || value.size() > 20)
        member_fault(member, "is " + shown_value(value) + ", not an array of [age, value] knots");
    for (const json& knot : value) {
        if (!knot.is_array() || knot.size() != 2)
            member_fault(member, "holds " + shown_value(knot) + ", not an [age, value] knot");
        const double x = number_in(knot[0], member, low, high);
        if (!curve.knots.empty() && x <= curve.knots.back().first)
            member_fault(member, "has knots whose first values do not increase");
        curve.knots.emplace_back(x, number_in(knot[1], member, -100, 100));
    }
    return curve;
}

// The one condition of a rule, and its amount ("shift" or "factor", named by `amount`).
Condition condition_of(Object& rule, const PopulationFile& file, const std::vector<std::string>& parameters,
                       const std::string& amount, double low, double high)
{
    Condition c;
    const char* kinds[] = {"by_age", "by_asa", "bmi_at_least", "baseline_map_below", "treatment", "by_baseline"};
    int given = 0;
    for (const char* kind : kinds) given += rule.has(kind) ? 1 : 0;
    if (given != 1)
        member_fault(rule.path("(condition)"), "must be exactly one of by_age, by_asa, bmi_at_least, "
                                                "baseline_map_below, treatment, by_baseline");
    const auto curve = [&](const char* key, double x_low, double x_high) {
        c.curve = curve_of(rule.at(key), rule.path(key), x_low, x_high);
        for (const auto& knot : c.curve.knots)
            if (knot.second < low || knot.second > high)
                member_fault(rule.path(key), "holds the value " + number_text(knot.second) + ", not from " +
                                                 number_text(low) + " to " + number_text(high));
    };
    if (rule.has("by_age")) {
        c.kind = Condition::Kind::age;
        curve("by_age", 18, 110);
        return c;
    }
    if (rule.has("by_baseline")) {
        c.kind = Condition::Kind::baseline;
        c.baseline = index_of(parameters, rule.text("baseline"), rule.path("baseline"), "a parameter of the data set");
        curve("by_baseline", -1000, 1000);
        return c;
    }
    if (rule.has("by_asa")) {
        c.kind = Condition::Kind::asa;
        const json& factors = array_of(rule, "by_asa", asa_classes, asa_classes);
        for (std::size_t k = 0; k < asa_classes; ++k) c.by_asa[k] = number_in(factors[k], rule.path("by_asa"), low, high);
        return c;
    }
    if (rule.has("bmi_at_least")) {
        c.kind = Condition::Kind::bmi_at_least;
        c.limit = rule.number("bmi_at_least", 14, 60);
    } else if (rule.has("baseline_map_below")) {
        c.kind = Condition::Kind::baseline_map_below;
        c.limit = rule.number("baseline_map_below", 20, 200);
    } else {
        c.kind = Condition::Kind::treatment;
        std::vector<std::string> names;
        for (const Treatment& t : file.treatments) names.push_back(t.name);
        c.treatment = index_of(names, rule.text("treatment"), rule.path("treatment"), "a treatment of \"treatments\"");
    }
    c.amount = rule.number(amount, low, high);
    return c;
}

void read_rules(Object& root, PopulationFile& file, const json& sources, const std::vector<std::string>& parameters)
{
    PatientRules& rules = file.rules;
    Object object(root.at("rules"), "rules");
    Object classes(object.at("classes"), "rules.classes");
    for (const auto& item : object.at("classes").items()) {
        const json& names = classes.at(item.key());
        if (!names.is_array() || names.empty())
            member_fault(classes.path(item.key()), "is " + shown_value(names) + ", not an array of event names");
        for (const json& name : names) {
            if (!name.is_string() || name.get<std::string>().empty())
                member_fault(classes.path(item.key()), "holds " + shown_value(name) + ", not an event name");
            rules.class_of.emplace(name.get<std::string>(), rules.classes.size());
        }
        rules.classes.push_back(item.key());
    }
    classes.done();
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        rules.parameter_of.emplace(parameters[k], k);
        rules.real_valued.push_back(takes_real_values(parameters[k]));
    }
    rules.max_quant = object.number("max_quant", 0, 10);
    if (object.has("mean_pressure")) {
        rules.mean_pressure = index_of(parameters, object.text("mean_pressure"), "rules.mean_pressure",
                                       "a parameter of the data set");
        rules.has_mean_pressure = true;
    }

    const json& values = array_of(object, "values", 0, 100);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Object rule(values[i], "rules.values[" + std::to_string(i) + "]");
        ValueRule v;
        v.parameter = index_of(parameters, rule.text("parameter"), rule.path("parameter"), "a parameter of the data set");
        v.when = condition_of(rule, file, parameters, "shift", -100, 100);
        if (v.when.kind != Condition::Kind::age && v.when.kind != Condition::Kind::treatment)
            member_fault(rule.path("(condition)"), "of a value rule is by_age or treatment");
        rule.source(sources);
        rule.done();
        rules.values.push_back(v);
    }

    const json& responses = array_of(object, "responses", 0, 100);
    for (std::size_t i = 0; i < responses.size(); ++i) {
        Object rule(responses[i], "rules.responses[" + std::to_string(i) + "]");
        ResponseRule r;
        r.event_class = index_of(rules.classes, rule.text("class"), rule.path("class"), "a class of \"rules.classes\"");
        const json& names = array_of(rule, "parameters", 1, parameters.size());
        for (const json& name : names) {
            if (!name.is_string()) member_fault(rule.path("parameters"), "holds " + shown_value(name) + ", not a parameter");
            r.parameters.push_back(index_of(parameters, name.get<std::string>(), rule.path("parameters"),
                                            "a parameter of the data set"));
        }
        // A factor of 0 would leave a response without its effect, which the model refuses.
        r.when = condition_of(rule, file, parameters, "factor", 0.01, 10);
        if (r.when.kind == Condition::Kind::baseline_map_below && !rules.has_mean_pressure)
            member_fault(rule.path("baseline_map_below"), "needs \"rules.mean_pressure\"");
        rule.source(sources);
        rule.done();
        rules.responses.push_back(r);
    }
    object.done();
}

}  // namespace

std::size_t age_group(int age)
{
    std::size_t group = 0;
    while (group < age_group_limits.size() && age >= age_group_limits[group]) ++group;
    return group;
}

double Curve::at(double x) const
{
    if (x <= knots.front().first) return knots.front().second;
    for (std::size_t k = 1; k < knots.size(); ++k)
        if (x <= knots[k].first) {
            const auto& [x0, v0] = knots[k - 1];
            const auto& [x1, v1] = knots[k];
            return v0 + (v1 - v0) * (x - x0) / (x1 - x0);
        }
    return knots.back().second;
}

PopulationFile read_population_file(const std::string& path, const std::vector<std::string>& model_parameters)
{
    const json document = bdd::parse_json_document(read_file(path), true);
    Object root(document, "");
    PopulationFile file;
    if (root.number("format", 1, 1) != 1) member_fault("format", "is not 1");
    root.text("about");
    if (root.has("notes")) root.at("notes");  // free text: what could not be sourced, and why
    const json& sources = root.sources();
    read_age(root, file, sources);
    read_build(root, file, sources);
    read_asa(root, file, sources);
    read_treatments(root, file, sources);
    read_rules(root, file, sources, model_parameters);
    root.done();
    return file;
}

void check_value_rules(const PopulationFile& file, const std::vector<ParameterRanges>& ranges)
{
    std::vector<double> lowest_shift(ranges.size(), 0.0);
    for (const ValueRule& rule : file.rules.values) {
        double least = rule.when.amount;
        if (rule.when.kind == Condition::Kind::age)
            for (const auto& knot : rule.when.curve.knots) least = std::min(least, knot.second);
        lowest_shift[rule.parameter] += std::min(least, 0.0);
    }
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        double lowest = std::min(ranges[k].base.min, ranges[k].begin.min);
        if (!takes_real_values(ranges[k].name)) lowest = std::trunc(lowest);
        if (lowest + lowest_shift[k] < 0)
            member_fault("rules.values", "can shift " + ranges[k].name + " by " + number_text(lowest_shift[k]) +
                                             ", below 0 from its lowest value in the interval file, " +
                                             number_text(lowest));
    }
}

}  // namespace cohort
