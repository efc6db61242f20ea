#include "grammar_reading.h"

#include <utility>
#include <vector>

using nlohmann::json;

namespace grammar {

namespace {

// Builds the document value by value, as the JSON library's own reader does (a repeated key keeps
// its last value), and counts the objects and arrays open.
class DepthLimitedBuilder final : public nlohmann::json_sax<json> {
public:
    explicit DepthLimitedBuilder(json& document) : document_(document) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& /*text*/) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(std::move(value)); }

    bool start_object(std::size_t /*elements*/) override { return open(json::object()); }
    bool key(string_t& name) override
    {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const json::exception& error) override
    {
        throw std::runtime_error(error.what());
    }

private:
    // Places `value` where the text has reached and returns where it now stands.
    json& place(json&& value)
    {
        if (open_.empty()) {
            document_ = std::move(value);
            return document_;
        }
        json& parent = *open_.back();
        if (parent.is_object()) return parent[key_] = std::move(value);
        parent.push_back(std::move(value));
        return parent.back();
    }

    bool add(json&& value)
    {
        place(std::move(value));
        return true;
    }

    bool open(json&& container)
    {
        if (open_.size() >= max_depth) throw TooDeep();
        open_.push_back(&place(std::move(container)));
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    json& document_;
    std::vector<json*> open_;  // the objects and arrays open, outermost first
    std::string key_;          // the key of the next member of the innermost object
};

}  // namespace

std::string too_deep_text()
{
    return "nested deeper than " + std::to_string(max_depth) + " levels";
}

TooDeep::TooDeep() : std::runtime_error("objects and arrays " + too_deep_text()) {}

json read_first_value(std::istream& in)
{
    json document;
    DepthLimitedBuilder builder(document);
    json::sax_parse(in, &builder, json::input_format_t::json, false);
    return document;
}

}  // namespace grammar
