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
        const char* message;
    };
    const Case cases[] = {
        {"", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal"},
        {"A_I_enter", "[json.exception.parse_error.101]"},
        {R"({"A_I_enter": {)", "[json.exception.parse_error.101]"},
        {"[1e999]", "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const grammar::TooDeep& e) {
            ADD_FAILURE() << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(GrammarReading, ObjectsAndArraysCountUpToTheLimit)
{
    EXPECT_EQ(grammar::max_depth, 1000u);
    // The values inside the deepest container do not count.
    EXPECT_EQ(read(nested_arrays(1000, R"("deepest", 1, null)")), json::parse(nested_arrays(1000, R"("deepest", 1, null)")));
    EXPECT_NO_THROW(read(nested_arrays(999, R"({"k": "v"})")));
    EXPECT_NO_THROW(read(nested_arrays(1000)));

    struct Case {
        const char* name;
        std::string text;
    };
    const Case refused[] = {
        {"1001 arrays", nested_arrays(1001)},
        {"an object at level 1001", nested_arrays(1000, "{}")},
        {"5000 arrays", nested_arrays(5000)},
        // Refused while reading: the text after the limit is never reached.
        {"cut after the limit", std::string(2000, '[') + "x"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            read(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const grammar::TooDeep& e) {
            EXPECT_STREQ(e.what(), "objects and arrays nested deeper than 1000 levels");
        }
    }
    EXPECT_EQ(grammar::too_deep_text(), "nested deeper than 1000 levels");
}

}  // namespace
