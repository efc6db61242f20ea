// Every class written and read back: fields equal, sample_index kept, activation state not archived.

#include <string>
#include <vector>

#include "archive_test_support.h"

// The stream the tests of this file draw from, seeded by each test that depends on its values.
namespace {
bdd::Draws draws;
}  // namespace

namespace
{

using RoundTrip = ArchiveTest;

template <class T> std::string round_trip(const T& event, const std::string& file)
{
    saveIntoFile(event, file);
    T back;
    getFromFile(back, file);
    EXPECT_EQ(archived_fields(back), archived_fields(event));
    return archived_fields(back);
}

TEST_F(RoundTrip, EveryEventClass)
{
    const Drug drug("prop01", "Propofol",
                    {new ImpactDrug("FC", 0, 1, "s", 2, 3, "s", 0, 1),
                     new ImpactDrug("PAS", 0, 1, "h", 2, 3, "h", 1, 0 + 1, 0.25f),
                     new ImpactDrug("PAM", 4, 5, "mn", 1000, 1000, "mn", 4, 0, 0.5f, 0.75f, 0.0f, 0.0f)},
                    0.0f, 2.5f, "mg", "kg", {}, false, 1, 2, "h");
    round_trip(drug, path("drug.bin"));

    const Gesture gesture("insci01", "incision",
                          {new ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 3, 0, 0.125f, "h"),
                           new ImpactGest("temp", 1, 9, "mn", 5, 6, "s", 5, 1, 0.0f, 0.0f, 30.0f, 36.5f)},
                          {"a", "b"}, true);
    round_trip(gesture, path("gesture.bin"));

    const Descriptor descriptor("stop_sevo", "stop sevoflurane", "marks the end of sevoflurane", true);
    round_trip(descriptor, path("descriptor.bin"));
}

TEST_F(RoundTrip, SampleIndexIsKeptButNotTheActivationState)
{
    Drug drug("prop01", "Propofol", {new ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1)}, 0, 1, "mg", "kg", {},
              false, 0, 0, "h");
    Impact& impact = *drug.impacts[0];
    impact.activate_impact(300, 77.0f, 60, "s");
    for (int i = 0; i < 3; ++i)
        impact.quantify_impact(80.0f, false, draws);
    saveIntoFile(drug, path("drug.bin"));

    Drug back;
    getFromFile(back, path("drug.bin"));
    const Impact& loaded = *back.impacts[0];
    EXPECT_EQ(loaded.get_sample_index(), 3);
    EXPECT_EQ(loaded.get_begin_value(), 0.0f);
    EXPECT_EQ(loaded.get_begin_time(), 0);
    EXPECT_EQ(loaded.get_delta_t(), 0);
    EXPECT_EQ(loaded.get_delta_t_unity(), "");
    EXPECT_EQ(loaded.get_prev_oscillation_val(), 0.0f);

    Drug fresh = fixture_drug();
    saveIntoFile(fresh, path("fresh.bin"));
    Drug fresh_back;
    getFromFile(fresh_back, path("fresh.bin"));
    EXPECT_EQ(fresh_back.impacts[0]->get_sample_index(), -1);
    EXPECT_EQ(fresh_back.get_dose(), -1.0f);
}

TEST_F(RoundTrip, SequenceKeepsKindsAndOrderAndReplacesTheEarlierFile)
{
    bdd::EventSequence written(fixture_sequence());
    saveIntoFile(written.events(), path("seq.bin"));
    bdd::EventSequence read;
    getFromFile(read.events(), path("seq.bin"));
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(archived_fields(*read[i]), archived_fields(*written[i]));

    // Written again, shorter: the file holds only the new sequence.
    bdd::EventSequence one(std::vector<Event*>{new Descriptor("d01", "d", "", false)});
    saveIntoFile(one.events(), path("seq.bin"));
    bdd::EventSequence again;
    getFromFile(again.events(), path("seq.bin"));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(archived_fields(*again[0]), archived_fields(*one[0]));
    EXPECT_TRUE(again[0]->impacts.empty());
    EXPECT_TRUE(again[0]->break_events.empty());

    // An empty sequence.
    saveIntoFile(std::vector<Event*>{}, path("empty.bin"));
    bdd::EventSequence none;
    getFromFile(none.events(), path("empty.bin"));
    EXPECT_TRUE(none.empty());
}

TEST_F(RoundTrip, MissingFileIsReportedWithItsPath)
{
    Drug drug;
    const std::string file = path("absent.bin");
    try {
        getFromFile(drug, file);
        FAIL() << "no error";
    } catch (const bdd::Error& e) {
        EXPECT_EQ(std::string(e.what()), "ERROR: cannot read archive " + file +
                                             ": cannot open the file: No such file or directory\n");
        EXPECT_EQ(e.status(), 2);
    }
}

TEST_F(RoundTrip, UnwritableFileIsReportedWithItsPath)
{
    const std::string file = path("no_such_dir/seq.bin");
    try {
        saveIntoFile(std::vector<Event*>{}, file);
        FAIL() << "no error";
    } catch (const bdd::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ERROR: cannot write archive " + file + ": ", 0), 0u)
            << e.what();
    }
}

} // namespace
