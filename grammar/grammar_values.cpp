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

}  // namespace grammar
