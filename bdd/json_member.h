#pragma once
// What every reader of a JSON data file checks of its members, whatever its wording: a member by
// name, the members left over, whole numbers and numbers within a range, the path of a member, a
// value as a message shows it. Each reader (protocol, monitor and population files, manifest, part
// record, event sources) says its faults in its own words around these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace bdd {

// "a.b": member `key` of the member at `parent` ("" for the object read).
std::string member_path(const std::string& parent, const std::string& key);
// "a[3]": element `index` of the array at `parent`.
std::string element_path(const std::string& parent, std::size_t index);

// The functions below take a JSON value of either kind (nlohmann::json, nlohmann::ordered_json).

// Member `key` of `value`, or nullptr when `value` is not an object or has no such member.
template <class Json> const Json* find_member(const Json& value, const std::string& key)
{
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// The first member of `object`, in its order, that `taken(key)` does not accept; none when every one is.
template <class Json, class Taken>
std::optional<std::string> member_left_over(const Json& object, const Taken& taken)
{
    for (const auto& item : object.items())
        if (!taken(item.key())) return item.key();
    return std::nullopt;
}

// A JSON integer (written without fraction or exponent) from low to high; none otherwise.
template <class Json> std::optional<std::int64_t> integer_within(const Json& value, std::int64_t low, std::int64_t high)
{
    if (value.is_number_unsigned()) {
        const auto n = value.template get<std::uint64_t>();
        if (high < 0 || n > static_cast<std::uint64_t>(high)) return std::nullopt;
        const auto signed_n = static_cast<std::int64_t>(n);
        if (signed_n < low) return std::nullopt;
        return signed_n;
    }
    if (!value.is_number_integer()) return std::nullopt;
    const auto n = value.template get<std::int64_t>();
    if (n < low || n > high) return std::nullopt;
    return n;
}

// A JSON integer from 0 up, from low to high; none otherwise (a negative one too).
template <class Json> std::optional<std::uint64_t> whole_within(const Json& value, std::uint64_t low, std::uint64_t high)
{
    if (!value.is_number_unsigned()) return std::nullopt;
    const auto n = value.template get<std::uint64_t>();
    if (n < low || n > high) return std::nullopt;
    return n;
}

// A JSON number from low to high; none otherwise.
template <class Json> std::optional<double> number_within(const Json& value, double low, double high)
{
    if (!value.is_number()) return std::nullopt;
    const auto x = value.template get<double>();
    if (x < low || x > high) return std::nullopt;
    return x;
}

// The JSON text of `value`; a text longer than `limit` characters is cut to its first limit - 3 and "...".
std::string shown_json(const nlohmann::json& value, std::size_t limit);

}  // namespace bdd
