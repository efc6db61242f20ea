#include "bdd/json_member.h"

namespace bdd {

using json = nlohmann::json;

std::string member_path(const std::string& parent, const std::string& key)
{
    return parent.empty() ? key : parent + "." + key;
}

std::string element_path(const std::string& parent, std::size_t index)
{
    return parent + "[" + std::to_string(index) + "]";
}

std::string shown_json(const json& value, std::size_t limit)
{
    const std::string text = value.dump();
    return text.size() <= limit ? text : text.substr(0, limit - 3) + "...";
}

}  // namespace bdd
