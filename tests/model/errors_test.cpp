// How a failure travels: thrown with its whole text, written once by whoever handles it.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "bdd/errors.h"
#include "test_support.h"

namespace
{

TEST(Errors, AreThrownWithTheirTextStreamAndStatusAndWriteNothing)
{
    const std::string with_nul("ERROR: id \"a\0b\"\n", 17);
    const struct {
        const char* name;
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
        const OutputCapture output;
        const std::optional<bdd::Error> error = error_thrown_by(c.thrown);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->text(), c.text) << c.name;
        EXPECT_EQ(error->stream(), c.stream) << c.name;
        EXPECT_EQ(error->status(), c.status) << c.name;
        EXPECT_EQ(output.out() + output.err(), "") << c.name;
    }
    EXPECT_EQ(error_of([] { bdd::require(true, "y"); }), "<no error>");
}

// run_main writes what reaches it once, on its stream, after what the run printed.
TEST(Errors, RunMainReportsOnceAndReturnsTheStatus)
{
    const struct {
        const char* name;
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
        const OutputCapture output;
        EXPECT_EQ(bdd::run_main(c.run, 0, nullptr), c.status) << c.name;
        EXPECT_EQ(output.out(), c.out) << c.name;
        EXPECT_EQ(output.err(), c.err) << c.name;
    }
}

} // namespace
