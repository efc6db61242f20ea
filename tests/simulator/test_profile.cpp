#include "profile.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/errors.h"
#include "bdd/serialization.h"
#include "hernia_sequence.h"
#include "stream_capture.h"

namespace {

const std::vector<std::string> monitoring = {"FC", "PAS", "PAM", "PAD"};

std::string sequence_archive(const std::string& name, int count)
{
    const std::string path = testing::TempDir() + name;
    bdd::EventSequence sequence = hernia_sequence(count);
    saveIntoFile(sequence.events(), path);
    return path;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
    std::string out, err;
    int status = 0;
};

RunResult run_profile(const std::string& sequence_file, const std::string& events_file = "",
                      const std::string& series_file = "")
{
    RunResult result;
    StreamCapture out(std::cout), err(std::cerr);
    try {
        profile_generator(sequence_file, testing::TempDir(), events_file, series_file, 60, monitoring,
                          {70, 120, 90, 60}, {72, 125, 95, 65});
    } catch (const bdd::Error& e) {
        result.status = e.status();
    }
    result.out = out.text();
    result.err = err.text();
    return result;
}

// An archive that cannot be read stops the profile with a message naming the file; nothing is
// printed or written for the profile.
TEST(ProfileGenerator, RefusesAMissingOrDamagedSequenceArchive)
{
    const std::string good = file_bytes(sequence_archive("profile_good.bin", 39));
    const std::string missing = testing::TempDir() + "no_such_sequence.bin";
    const std::string truncated = fixture_file("profile_truncated.bin", good.substr(0, good.size() / 2));
    const std::string not_an_archive = fixture_file("profile_text.bin", "ADG-sevo01|AGE-insci01");
    for (const std::string& path : {missing, truncated, not_an_archive}) {
        const RunResult result = run_profile(path);
        EXPECT_NE(result.status, 0) << path;
        EXPECT_EQ(result.out, "") << path;
        EXPECT_EQ(result.err.rfind("ERROR: cannot read archive " + path + ": ", 0), 0u) << result.err;
    }
}

// The time line has 39 entries: a sequence of another length stops after the time line line.
TEST(ProfileGenerator, RefusesASequenceThatIsNotThirtyNineEventsLong)
{
    const std::string path = sequence_archive("profile_40.bin", 40);
    const RunResult result = run_profile(path);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out.rfind("Surgery timestamp = 0, 30, 60, ", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("Sequence of"), std::string::npos);
    EXPECT_EQ(result.err, "ERROR: the event sequence " + path +
                              " holds 40 events; the surgery time line has 39\n");
}

}  // namespace
