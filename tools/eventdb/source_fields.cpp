/*
 * Reads typed values out of one JSON object and throws SourceError, with the entry's place, for
 * whatever does not fit. The readers fetch values through member(), which records the key in
 * read_, and finish() then refuses a member that was not read. finish() therefore has to come
 * after all reads, those of optional members included. A fallback serves only when has() finds no
 * member: a present one of the wrong type is still refused.
 */
#include "source_fields.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "bdd/json_member.h"

namespace eventdb {

namespace {

std::string quoted(const char* key)
{
    return std::string("\"") + key + "\"";
}

// Non-finite floats have no JSON number: the source writes them as these strings.
bool special_float(const Json& value, float& result)
{
    // The spelling must match exactly, and `result` is left untouched when it does not.
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "nan") result = std::numeric_limits<float>::quiet_NaN();
    else if (text == "inf") result = std::numeric_limits<float>::infinity();
    else if (text == "-inf") result = -std::numeric_limits<float>::infinity();
    else return false;
    return true;
}

bool to_int(const Json& value, int& result)
{
    // The range is checked on 64 bits first, so the cast to int below cannot change the value.
    const std::optional<std::int64_t> n =
        bdd::integer_within(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (n) result = static_cast<int>(*n);
    return n.has_value();
}

bool to_float(const Json& value, float& result)
{
    // The special strings are taken before the finite test, which would refuse them: "inf" is
    // accepted while the number 1e39, too large for a float, is not.
    if (special_float(value, result)) return true;
    if (!value.is_number()) return false;
    const double number = value.get<double>();
    result = static_cast<float>(number);
    return std::isfinite(result);  // a finite number beyond the float range is refused
}

const char* const int_kind = "an integer (32 bits)";
const char* const float_kind = "a number (32-bit float)";

}  // namespace

std::string element_place(const std::string& where, const char* key, std::size_t index)
{
    return bdd::element_path(bdd::member_path(where, key), index);
}

// The check throws from the constructor, so an Entry that exists holds an object and the readers
// need not test that again.
Entry::Entry(const Json& value, std::string where) : value_(value), where_(std::move(where))
{
    if (!value_.is_object()) refuse(std::string("must be an object, not ") + value_.type_name());
}

// Does not return. The callers count on this: member() dereferences its pointer right after the
// null test.
void Entry::refuse(const std::string& what) const
{
    throw SourceError(where_, what);
}

const Json& Entry::member(const char* key)
{
    const Json* found = bdd::find_member(value_, key);
    if (found == nullptr) refuse("missing member " + quoted(key));
    // Recorded only once the member is found, and before the caller checks its type.
    read_.insert(key);
    return *found;
}

std::string Entry::text(const char* key)
{
    const Json& value = member(key);
    if (!value.is_string()) refuse(quoted(key) + " must be a string");
    return value.get<std::string>();
}

int Entry::integer(const char* key)
{
    int result = 0;
    if (!to_int(member(key), result)) refuse(quoted(key) + " must be " + int_kind);
    return result;
}

float Entry::number(const char* key)
{
    float result = 0;
    if (!to_float(member(key), result)) refuse(quoted(key) + " must be " + float_kind);
    return result;
}

Range<int> Entry::int_range(const char* key)
{
    const Json& value = member(key);
    Range<int> range{};
    // The size is tested before the elements are accessed, and || stops at the first failure. The
    // two bounds are taken as given, without comparing them.
    if (!value.is_array() || value.size() != 2 || !to_int(value[0], range.inf) || !to_int(value[1], range.sup))
        refuse(quoted(key) + " must be a pair [inf, sup] of integers (32 bits)");
    return range;
}

Range<float> Entry::float_range(const char* key)
{
    const Json& value = member(key);
    Range<float> range{};
    if (!value.is_array() || value.size() != 2 || !to_float(value[0], range.inf) || !to_float(value[1], range.sup))
        refuse(quoted(key) + " must be a pair [inf, sup] of numbers (32-bit floats)");
    return range;
}

std::string Entry::text(const char* key, const std::string& fallback)
{
    return has(key) ? text(key) : fallback;
}

int Entry::integer(const char* key, int fallback)
{
    return has(key) ? integer(key) : fallback;
}

float Entry::number(const char* key, float fallback)
{
    return has(key) ? number(key) : fallback;
}

Range<float> Entry::float_range(const char* key, Range<float> fallback)
{
    return has(key) ? float_range(key) : fallback;
}

bool Entry::flag(const char* key, bool fallback)
{
    if (!has(key)) return fallback;
    const Json& value = member(key);
    // There is no conversion: 0, 1 or "true" is refused.
    if (!value.is_boolean()) refuse(quoted(key) + " must be true or false");
    return value.get<bool>();
}

std::vector<std::string> Entry::texts(const char* key)
{
    std::vector<std::string> result;
    // An absent member gives the same empty result as an empty array.
    if (!has(key)) return result;
    const Json& value = member(key);
    if (!value.is_array()) refuse(quoted(key) + " must be an array of strings");
    for (const Json& element : value) {
        if (!element.is_string()) refuse(quoted(key) + " must be an array of strings");
        result.push_back(element.get<std::string>());
    }
    return result;
}

const Json& Entry::list(const char* key)
{
    // Static, so that the reference returned for an absent member stays valid after the call.
    static const Json empty = Json::array();
    if (!has(key)) return empty;
    const Json& value = member(key);
    if (!value.is_array()) refuse(quoted(key) + " must be an array");
    return value;
}

void Entry::finish() const
{
    const auto read = [this](const std::string& key) { return read_.count(key) != 0; };
    // Names one left-over key at a time, so a misspelt optional member is refused instead of
    // silently giving its fallback.
    if (const std::optional<std::string> key = bdd::member_left_over(value_, read))
        refuse("unknown member \"" + *key + "\"");
}

}  // namespace eventdb
