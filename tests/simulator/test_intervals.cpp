#include "bdd/draws.h"
#include "intervals.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/errors.h"
#include "test_support.h"

namespace {

const std::vector<std::string> monitoring = {"FC", "PAS", "PAM", "PAD"};

// What my_random_int must return for the next generator value.
int expected_int(int min, int max)
{
    return min + bdd::next_draw() % (max - min + 1);
}

float expected_float(float min, float max)
{
    return (max - min) * (static_cast<float>(bdd::next_draw()) / 2147483648.0f) + min;
}

TEST(RandomDraws, FollowTheCLibraryGeneratorOneValuePerDraw)
{
    const struct { int min, max; } ints[] = {{60, 80}, {7, 7}, {-5, 5}, {0, 1}, {1, 3}};
    const struct { float min, max; } floats[] = {{36.5f, 38.0f}, {0.0f, 0.0f}, {-1.0f, 1.0f}};
    for (unsigned seed : {1u, 42u, 1700000000u}) {
        bdd::seed_draws(seed);
        std::vector<float> expected;
        for (auto [min, max] : ints) expected.push_back(static_cast<float>(expected_int(min, max)));
        for (auto [min, max] : floats) expected.push_back(expected_float(min, max));
        const int next = bdd::next_draw();

        bdd::seed_draws(seed);
        std::vector<float> drawn;
        for (auto [min, max] : ints) drawn.push_back(static_cast<float>(my_random_int(min, max)));
        for (auto [min, max] : floats) drawn.push_back(my_random_float(min, max));
        EXPECT_EQ(drawn, expected) << "seed " << seed;
        EXPECT_EQ(bdd::next_draw(), next) << "each draw consumes exactly one generator value";
    }
}

TEST(RandomDraws, StayInsideTheirIntervalAtTheExtremes)
{
    bdd::seed_draws(3);
    for (int i = 0; i < 1000; ++i) {
        const int whole = my_random_int(INT_MIN, INT_MAX);  // width 2^32: must not overflow
        EXPECT_GE(whole, INT_MIN);
        const int small = my_random_int(-2, 2);
        EXPECT_TRUE(small >= -2 && small <= 2) << small;
        const float real = my_random_float(36.0f, 42.0f);
        EXPECT_TRUE(real >= 36.0f && real <= 42.0f) << real;
    }
}

TEST(RandomDraws, ReversedBoundsAreRefusedWithTheirMessage)
{
    EXPECT_EQ(error_of([] { my_random_int(8, 7); }),
              "ERROR: class Impact: in function random_int(int min, int max) min should be strictly less than max! \n");
    EXPECT_EQ(error_of([] { my_random_float(1.5f, 1.0f); }),
              "ERROR: class Impact: in function random_float(float min, float max) min should be strictly less than "
              "max! \n");
}

std::string block(const std::string& name, const std::string& base, const std::string& begin)
{
    return "#" + name + "_base_values\n" + base + "\n#" + name + "_begin_values\n" + begin + "\n";
}

TEST(ReadPatientParameters, DrawsBaseThenBeginPerParameterWithTruncatedBounds)
{
    // Decimal bounds are truncated toward zero: "60.9 80.2" draws in [60, 80], "-0.5 2" in [0, 2].
    const TempFolder folder;
    const std::string path = folder.write("intervals_ok.txt",
                                          "\t #FC_base_values \n60.9 80.2\n#FC_begin_values\n\t-0.5 2 \n" +
                                              block("PAS", "70 70", "100 140") + block("PAM", "1 3", "80 100") +
                                              block("PAD", "50 90", "40 60") + "lines after the last block\n");
    const int bounds[][2] = {{60, 80}, {0, 2}, {70, 70}, {100, 140}, {1, 3}, {80, 100}, {50, 90}, {40, 60}};
    for (unsigned seed : {5u, 77u}) {
        bdd::seed_draws(seed);
        std::vector<float> expected_base, expected_begin;
        for (int k = 0; k < 4; ++k) {
            expected_base.push_back(static_cast<float>(expected_int(bounds[2 * k][0], bounds[2 * k][1])));
            expected_begin.push_back(static_cast<float>(expected_int(bounds[2 * k + 1][0], bounds[2 * k + 1][1])));
        }

        bdd::seed_draws(seed);
        std::vector<float> base(4, -1), begin(4, -1);
        StreamCapture out(std::cout);
        read_patient_parameters(path, monitoring, base, begin);
        EXPECT_EQ(base, expected_base);
        EXPECT_EQ(begin, expected_begin);
        EXPECT_EQ(out.text(), "");
    }
}

TEST(ReadPatientParameters, TempIsDrawnAsARealNumber)
{
    const TempFolder folder;
    const std::string path = folder.write("intervals_temp.txt", block("temp", "36.5 38.5", "36 37"));
    bdd::seed_draws(9);
    const float base_expected = expected_float(36.5f, 38.5f);
    const float begin_expected = expected_float(36.0f, 37.0f);
    bdd::seed_draws(9);
    std::vector<float> base(1), begin(1);
    read_patient_parameters(path, {"temp"}, base, begin);
    EXPECT_EQ(base[0], base_expected);
    EXPECT_EQ(begin[0], begin_expected);
}

TEST(ReadPatientParameters, WrongBeginTagIsReportedAndReadingGoesOn)
{
    const TempFolder folder;
    const std::string path = folder.write("intervals_begin_tag.txt", "#FC_base_values\n70 70\n#FC_begin\n65 65\n");
    std::vector<float> base(1), begin(1);
    StreamCapture out(std::cout);
    read_patient_parameters(path, {"FC"}, base, begin);
    EXPECT_EQ(out.text(), "Error: begin values, parameter FC, invalid tag foundPlease check your parameter file! \n");
    EXPECT_EQ(base[0], 70.0f);
    EXPECT_EQ(begin[0], 65.0f);
}

// Errors that the interval file itself reports on standard output, ending the run with status 1.
TEST(ReadPatientParameters, MissingBaseTagOrFileStopsWithStatusOne)
{
    const std::string base_error = "Error: base values, parameter FC, invalid tag found. Please check your parameter file! \n";
    const TempFolder folder;
    const std::string missing = folder.path("no_such_intervals.txt");
    const struct {
        std::string path, output;
    } cases[] = {
        {folder.write("intervals_swapped.txt", block("PAS", "1 2", "1 2") + block("FC", "1 2", "1 2")), base_error},
        {folder.write("intervals_empty.txt", ""), base_error},
        {missing, "Unable to open file: " + missing + base_error},
    };
    for (const auto& c : cases) {
        std::vector<float> base(4), begin(4);
        StreamCapture out(std::cout);
        const std::optional<bdd::Error> error =
            error_thrown_by([&] { read_patient_parameters(c.path, monitoring, base, begin); });
        ASSERT_TRUE(error) << c.path << " was accepted";
        EXPECT_EQ(error->status(), 1) << c.path;
        EXPECT_EQ(error->stream(), bdd::Stream::standard_output) << c.path;
        EXPECT_EQ(out.text() + error->text(), c.output) << c.path;
    }
}

// Value lines outside the format: a message naming the file and the line, a non-zero status.
TEST(ReadPatientParameters, BadValueLinesAreRefusedNamingFileAndLine)
{
    const std::string long_line(256, '7');
    const std::string reversed =
        "ERROR: class Impact: in function random_int(int min, int max) min should be strictly less than max! \n";
    const struct {
        std::string content, message_part;
        std::string draw_message = "";  // the message of a refused draw, before the file's
    } cases[] = {
        {block("FC", "80 60", "1 2"), "line 2: the minimum \"80\" of parameter FC is above the maximum \"60\"",
         reversed},
        {block("FC", "1 2", "abc 3"), "line 4: the minimum \"abc\" of parameter FC is not a number"},
        {block("FC", "1 2", "3 x"), "line 4: the maximum \"x\" of parameter FC is not a number"},
        {block("FC", "", "1 2"), "line 2: the minimum \"\" of parameter FC is not a number"},
        {block("FC", " 60 80", "1 2"), "line 2: the minimum \"\" of parameter FC is not a number"},
        {block("FC", "60", "1 2"), "line 2: the maximum \"\" of parameter FC is not a number"},
        {block("FC", "1e40 2", "1 2"), "line 2: the minimum \"1e40\" of parameter FC is out of the range of a float"},
        {block("FC", "nan 2", "1 2"), "line 2: the minimum \"nan\" of parameter FC is not a finite number"},
        {block("FC", "1 3e9", "1 2"), "line 2: the maximum \"3e9\" of parameter FC does not fit an int"},
        {"#FC_base_values\n1 2\n" + long_line + "\n", "line 3: the line is longer than 255 characters"},
    };
    const TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = folder.write("intervals_bad_" + std::to_string(++n) + ".txt", c.content);
        std::vector<float> base(1), begin(1);
        StreamCapture out(std::cout);
        const std::optional<bdd::Error> error =
            error_thrown_by([&] { read_patient_parameters(path, {"FC"}, base, begin); });
        ASSERT_TRUE(error) << c.content << " was accepted";
        EXPECT_NE(error->status(), 0);
        EXPECT_EQ(error->text(), c.draw_message + "ERROR: parameter file \"" + path + "\", " + c.message_part + "\n");
    }
}

TEST(ReadPatientParameters, LinesOfExactly255CharactersAreRead)
{
    const std::string tag_line = "#FC_base_values" + std::string(240, ' ');
    ASSERT_EQ(tag_line.size(), 255u);
    const TempFolder folder;
    const std::string path = folder.write("intervals_255.txt", tag_line + "\n70 70\n#FC_begin_values\n60 60");
    std::vector<float> base(1), begin(1);
    read_patient_parameters(path, {"FC"}, base, begin);
    EXPECT_EQ(base[0], 70.0f);
    EXPECT_EQ(begin[0], 60.0f);
}

}  // namespace

// A run's interval file read once: every draw is the draw, and the output, that reading the file
// again would give; the file is not read after the first success.
TEST(PatientIntervals, DrawLikeReadingTheFileAgainAndReadItOnce)
{
    const TempFolder folder;
    const std::string path = folder.write(
        "intervals_run.txt", "#FC_base_values\n60.9 80.2\n#FC_begin\n50 70\n" +
                                 block("temp", "36.5 38.5", "36 37") + block("PAS", "100 140", "90 150"));
    const std::vector<std::string> parameters = {"FC", "temp", "PAS"};
    const int profiles = 3;

    bdd::seed_draws(11);
    std::vector<std::vector<float>> expected;
    std::string expected_output;
    {
        StreamCapture out(std::cout);
        for (int p = 0; p < profiles; ++p) {
            std::vector<float> base(3), begin(3);
            read_patient_parameters(path, parameters, base, begin);
            expected.push_back(base);
            expected.push_back(begin);
        }
        expected_output = out.text();
    }
    const int next = bdd::next_draw();

    bdd::seed_draws(11);
    PatientIntervals intervals(path, parameters);
    std::vector<std::vector<float>> drawn;
    StreamCapture out(std::cout);
    for (int p = 0; p < profiles; ++p) {
        std::vector<float> base(3), begin(3);
        intervals.draw(base, begin);
        drawn.push_back(base);
        drawn.push_back(begin);
        if (p == 0) std::remove(path.c_str()); // read once: the later draws do without the file
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(out.text(), expected_output);
    EXPECT_EQ(bdd::next_draw(), next);
}

TEST(PatientIntervals, AFailedFirstReadKeepsNothing)
{
    const TempFolder folder;
    const std::string path = folder.write("intervals_bad_run.txt", block("FC", "1 2", "abc 3"));
    PatientIntervals intervals(path, {"FC"});
    std::vector<float> base(1), begin(1);
    const std::string message = "ERROR: parameter file \"" + path +
                                "\", line 4: the minimum \"abc\" of parameter FC is not a number\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<bdd::Error> error = error_thrown_by([&] { intervals.draw(base, begin); });
        ASSERT_TRUE(error) << "attempt " << attempt;
        EXPECT_EQ(error->text(), message);
    }
    folder.write("intervals_bad_run.txt", block("FC", "1 2", "3 3"));
    intervals.draw(base, begin);
    EXPECT_EQ(begin[0], 3.0f);
}
