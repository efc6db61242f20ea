// How a failure travels: thrown with its sentence (or a whole text), given the places it is found
// in as it travels up, written once by whoever handles it.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "bdd/errors.h"
#include "test_support.h"

namespace
{

// Checks how errors are built, extended and finally reported. The throwing functions only create
// an error carrying text, stream and exit status; nothing is printed at that point. Callers may
// add places and details while the error travels up, which changes the text only if it was made
// from a sentence. run_main is the end of the path: it writes the text to the error's stream and
// returns the status.
TEST(Errors, AreThrownWithTheirTextStreamAndStatusAndWriteNothing)
{
    // The length is given because a string built from the bare literal would stop at the embedded
    // NUL.
    const std::string with_nul("ERROR: id \"a\0b\"\n", 17);
    const struct {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the NUL case builds
        // its string again instead of using with_nul.
        void (*thrown)();
        std::string text;
        bdd::Stream stream;
        int status;
    } cases[] = {
        {"fail", [] { bdd::fail("ERROR: as given, no newline"); }, "ERROR: as given, no newline",
         bdd::Stream::standard_error, 2},
        {"fail with NUL", [] { bdd::fail(std::string("ERROR: id \"a\0b\"\n", 17)); }, with_nul,
         bdd::Stream::standard_error, 2},
        {"precondition", [] { bdd::precondition("x must be positive"); }, "ERROR: x must be positive\n",
         bdd::Stream::standard_error, 2},
        {"require", [] { bdd::require(false, "y"); }, "ERROR: y\n", bdd::Stream::standard_error, 2},
        {"library failure", [] { bdd::library_failure("file f", std::runtime_error("bad byte")); },
         "ERROR: file f: bad byte\n", bdd::Stream::standard_error, 2},
        {"stop with stdout", [] { bdd::stop_with_stdout("Error: tag\n", 1); }, "Error: tag\n",
         bdd::Stream::standard_output, 1},
    };
    for (const auto& c : cases) {
        // Capturing has to begin before the throw for the check of empty output to mean anything.
        const OutputCapture output;
        const std::optional<bdd::Error> error = error_thrown_by(c.thrown);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->text(), c.text) << c.name;
        EXPECT_EQ(error->stream(), c.stream) << c.name;
        EXPECT_EQ(error->status(), c.status) << c.name;
        EXPECT_EQ(output.out() + output.err(), "") << c.name;
    }
    EXPECT_EQ(error_of([] { bdd::require(true, "y"); }), "<no error>");
}

// A failure told by a sentence gets the places it is found in, outermost first, and details after
// its sentence; the prefix and the line end are written once. A whole text stays as it is.
TEST(Errors, PlacesAndDetailsAreAddedToTheSentence)
{
    const bdd::Error told = bdd::Error::because("x is 3, not below 2", 1);
    const bdd::Error whole("ERROR: first\nERROR: second\n");
    // Each place goes in front of those already there, so the last one added is outermost. The
    // rows can share one error because within and with_detail return a new one and leave it
    // unchanged.
    const struct {
        const char* name;
        bdd::Error error;
        std::string text;
        int status;
    } cases[] = {
        {"sentence", told, "ERROR: x is 3, not below 2\n", 1},
        {"two places", told.within("member \"a\"").within("the file f"),
         "ERROR: the file f: member \"a\": x is 3, not below 2\n", 1},
        {"empty place", told.within(""), "ERROR: x is 3, not below 2\n", 1},
        {"detail, then a place", told.with_detail(" (see g)").within("unit 4"),
         "ERROR: unit 4: x is 3, not below 2 (see g)\n", 1},
        {"found in", bdd::found_in("part 1", told), "ERROR: part 1: x is 3, not below 2\n", 2},
        {"found in, a library's", bdd::found_in("part 1", std::runtime_error("bad byte\n")),
         "ERROR: part 1: bad byte\n", 2},
        {"whole text", whole.within("part 1").with_detail(" (see g)"), "ERROR: first\nERROR: second\n", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.text) << c.name;
        EXPECT_EQ(std::string(c.error.what()), c.text) << c.name;
        EXPECT_EQ(c.error.status(), c.status) << c.name;
    }
    // The bare sentence stays available without the places added to the text.
    EXPECT_EQ(told.within("f").sentence(), "x is 3, not below 2");
    EXPECT_FALSE(whole.has_sentence());
}

// run_main writes what reaches it once, on its stream, after what the run printed.
TEST(Errors, RunMainReportsOnceAndReturnsTheStatus)
{
    const struct {
        const char* name;
        // Has the signature of main. Lambdas that only throw need the explicit int return type, as
        // they would otherwise be deduced as void and not convert.
        int (*run)(int, char**);
        std::string out, err;
        int status;
    } cases[] = {
        {"finished", [](int, char**) { std::cout << "done\n"; return 0; }, "done\n", "", 0},
        {"error", [](int, char**) -> int { std::cout << "a\n"; bdd::fail(std::string("ERROR: \0z\n", 10)); },
         "a\n", std::string("ERROR: \0z\n", 10), 2},
        {"stdout message", [](int, char**) -> int { std::cout << "a\n"; bdd::stop_with_stdout("usage\n", 1); },
         "a\nusage\n", "", 1},
        {"other exception", [](int, char**) -> int { throw std::out_of_range("stoi"); }, "", "ERROR: stoi\n", 2},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the output of one run out of the next comparison.
        const OutputCapture output;
        EXPECT_EQ(bdd::run_main(c.run, 0, nullptr), c.status) << c.name;
        EXPECT_EQ(output.out(), c.out) << c.name;
        EXPECT_EQ(output.err(), c.err) << c.name;
    }
}

} // namespace
