#include "grammar_values.h"

using nlohmann::json;

namespace grammar {

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string kind(const json& value)
{
    const std::string name = value.type_name();
    return (name == "object" || name == "array" ? "an " : "a ") + name;
}

bool holds_nothing(const json& value)
{
    return value.is_null() || (value.is_array() && value.empty());
}

std::string not_meta_events(const json& sub_phase)
{
    return "is " + kind(sub_phase) + ", not an object of meta-events";
}

std::string not_a_meta_event(const json& meta_event)
{
    return "is " + kind(meta_event) + ", neither a group (object) nor a list of alternatives (array)";
}

std::string not_an_alternative(const json& alternative)
{
    return "is " + kind(alternative) + ", not an object with \"id\" and \"pb\"";
}

std::string member_text(const json& alternative, const char* key)
{
    const auto member = alternative.find(key);
    return member == alternative.end() ? "null" : member->dump();
}

double probability(const json& alternative)
{
    const auto pb = alternative.find("pb");
    if (pb == alternative.end()) throw ProbabilityError(true, "has no \"pb\"");
    if (!pb->is_string())
        throw ProbabilityError(false, "\"pb\" is " + kind(*pb) + ", not a string holding a number");
    const std::string& text = pb->get_ref<const std::string&>();
    try {
        return std::stod(text);
    } catch (const std::invalid_argument&) {
        throw ProbabilityError(false, "\"pb\" " + quoted(text) + " does not begin with a number");
    } catch (const std::out_of_range&) {
        throw ProbabilityError(false, "\"pb\" " + quoted(text) + " is out of the range of a double");
    }
}

double probability_sum(const std::vector<double>& probabilities)
{
    double sum = 0;
    for (const double probability : probabilities)
        sum = probability + sum;
    return sum;
}

}  // namespace grammar
