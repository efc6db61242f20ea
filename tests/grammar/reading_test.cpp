// Reading a grammar: the first JSON value, the same document as the JSON library's own reader, and
// the depth limit applied while reading.

#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "grammar_reading.h"

using nlohmann::json;

namespace {

json read(const std::string& text)
{
    std::istringstream in(text);
    return grammar::read_first_value(in);
}

// How reading `text` ends: "accepted", "too deep: " or "syntax error: " and what() of the exception.
std::string refusal(const std::string& text)
{
    try {
        read(text);
        return "accepted";
    } catch (const grammar::TooDeep& e) {
        return std::string("too deep: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("syntax error: ") + e.what();
    }
}

// `levels` arrays, one inside the other, the innermost holding `innermost`.
std::string nested_arrays(std::size_t levels, const std::string& innermost = "")
{
    return std::string(levels, '[') + innermost + std::string(levels, ']');
}

TEST(GrammarReading, BuildsTheDocumentOfTheJsonLibrary)
{
    // Arrays of arrays and objects in arrays: a container that grows while an element of it was open.
    const std::string text = R"({"b": {"x": null, "y": [{"id": "é\"\u0041", "pb": "1"}, 2, -3, 4.5e1, true]},
        "a": [[1, [2, []]], [{}], [{"k": [false]}]], "c": [], "a": "the last of a repeated key",
        "n": 18446744073709551615, "f": -0.0})";
    EXPECT_EQ(read(text), json::parse(text));
    EXPECT_EQ(read(text).dump(), json::parse(text).dump());
    EXPECT_EQ(read("\"only a string\""), json("only a string"));
}

TEST(GrammarReading, OnlyTheFirstValueIsRead)
{
    EXPECT_EQ(read(R"({"a": 1} {"b": )"), json({{"a", 1}}));
    EXPECT_EQ(read("[1] trailing words"), json({1}));
}

TEST(GrammarReading, TextThatIsNotJsonGivesTheLibraryWords)
{
    struct Case {
        const char* text;
        const char* message;  // the beginning of what() is enough
    };
    const Case cases[] = {
        {"", "syntax error: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
             "parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"A_I_enter", "syntax error: [json.exception.parse_error.101]"},
        {R"({"A_I_enter": {)", "syntax error: [json.exception.parse_error.101]"},
        {"[1e999]", "syntax error: [json.exception.out_of_range.406] number overflow parsing '1e999'"},
    };
    for (const Case& c : cases) {
        const std::string refused = refusal(c.text);
        EXPECT_EQ(refused.rfind(c.message, 0), 0u) << refused;
    }
}

TEST(GrammarReading, ObjectsAndArraysCountUpToTheLimit)
{
    EXPECT_EQ(grammar::max_depth, 1000u);
    EXPECT_EQ(grammar::too_deep_text(), "nested deeper than 1000 levels");
    // The values inside the deepest container do not count.
    const std::string deepest = nested_arrays(1000, R"("deepest", 1, null)");
    EXPECT_EQ(read(deepest), json::parse(deepest));
    EXPECT_EQ(refusal(nested_arrays(999, R"({"k": "v"})")), "accepted");
    EXPECT_EQ(refusal(nested_arrays(1000)), "accepted");

    const std::string too_deep = "too deep: objects and arrays nested deeper than 1000 levels";
    EXPECT_EQ(refusal(nested_arrays(1001)), too_deep);
    EXPECT_EQ(refusal(nested_arrays(1000, "{}")), too_deep);
    EXPECT_EQ(refusal(nested_arrays(5000)), too_deep);
    // Refused while reading: the text after the limit is never reached.
    EXPECT_EQ(refusal(std::string(2000, '[') + "x"), too_deep);
}

}  // namespace
