// The pieces of cohort that the end-to-end cases do not isolate: CSV quoting, the gzip members,
// the tasks of a part and their shared board, the first difference of two manifests, the sources of a
// data file.

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "formats/long_rows.h"
#include "io/csv.h"
#include "io/gzip.h"
#include "io/json_object.h"
#include "engine/manifest.h"
#include "simulator/rows.h"
#include "dataset/seeds.h"
#include "engine/tasks.h"
#include "layers/registry.h"

namespace {

// The text of a gzip file of one or more members, read the way gzip readers do.
std::string gunzip(const std::string& bytes)
{
    std::string text;
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char out[4096];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        text.append(out, sizeof out - stream.avail_out);
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) break;
            inflateReset(&stream);  // the next member
        } else if (status != Z_OK) {
            ADD_FAILURE() << "inflate: " << status;
            break;
        }
    }
    inflateEnd(&stream);
    return text;
}

TEST(CsvRow, TextFieldsQuotedOnlyWhenTheyMustBeNumbersAsTheyAre)
{
    const struct {
        std::string text, field;
    } cases[] = {
        {"AGE-insta01|D-signin01", "AGE-insta01|D-signin01"},
        {"", ""},
        {"Head-up tilt, left side down", "\"Head-up tilt, left side down\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Réveil – pupilles 3 µm", "Réveil – pupilles 3 µm"},
        {" spaces kept ", " spaces kept "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cohort::csv_field(c.text), c.field) << c.text;
        std::string row;
        cohort::CsvRow(row).number(12u).number(-1).text(c.text).value(72.5f).value(1e-7f).end();
        EXPECT_EQ(row, "12,-1," + c.field + ",72.5,1e-07\n") << c.text;
    }
    std::string continued;
    cohort::CsvRow(continued).text("surgery").number(std::uint64_t{18446744073709551615u}).continued();
    EXPECT_EQ(continued, "surgery,18446744073709551615,");
}

// The stream of a layer, and the derived stream, are seeded as documented, and no two streams of a
// profile, the core one included, start from the same seed.
// The short ways of writing a value give exactly the simulator's "%g" text: whole numbers and
// numbers of one decimal across their range and signs, and values beside them.
TEST(CsvValue, WrittenAsTheSimulatorWritesIt)
{
    std::vector<float> values = {0.0f, -0.0f, 0.05f, -0.05f, 0.1f, 99999.9f, -99999.9f, 1e5f, 999999.0f, 1e6f,
                                 1.25f, 36.45f, 1e-7f, 3.4e38f, 123456.7f};
    for (long tenths = -200000; tenths <= 200000; tenths += 7) values.push_back(static_cast<float>(tenths / 10.0));
    for (long tenths = 999000; tenths <= 1001000; ++tenths) values.push_back(static_cast<float>(tenths / 10.0));
    for (float v = 0.1f; v < 1e5f; v *= 1.0001f) {
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0f));
    }
    for (float v : values) {
        std::string fast, reference;
        cohort::append_csv_value(fast, v);
        append_value(reference, v);
        ASSERT_EQ(fast, reference) << v;
    }
}

// The events a layer added while the series ran merge into a profile's events rows in time order,
// each after the rows already at its time (the scheduled ones, then those added before it).
TEST(LongEventRows, AddedEventsMergeInTimeOrderAfterTheRowsAtTheirTime)
{
    std::string text;
    cohort::LongEventRows rows(text, 2, 3, true);
    for (const auto& [time, event] : std::vector<std::pair<int, std::string>>{{0, "In"}, {60, "P"}, {60, "Q"}, {120, "Out"}})
        rows.row(time, event);
    const std::string by = "clinician";
    rows.add({{60, "A", &by}, {30, "B", &by}, {60, "C", &by}, {200, "D", &by}});
    EXPECT_EQ(text, "2,3,0,In,scheduled\n2,3,30,B,clinician\n2,3,60,P,scheduled\n2,3,60,Q,scheduled\n"
                    "2,3,60,A,clinician\n2,3,60,C,clinician\n2,3,120,Out,scheduled\n2,3,200,D,clinician\n");
    EXPECT_EQ(rows.rows(), 8u);
    EXPECT_EQ(cohort::events_header(true), "surgery,profile,Time,Event,source\n");
    // Without a layer that adds events: the rows as before.
    std::string plain;
    cohort::LongEventRows(plain, 2, 3).row(5, "In");
    EXPECT_EQ(plain, "2,3,5,In\n");
}

TEST(LayerSeeds, FollowTheDocumentedMixingAndStayApart)
{
    const std::uint64_t n = 77, s = 3, p = 12;
    const std::uint64_t key = cohort::mix(cohort::mix(n) ^ s);
    const std::uint64_t core = cohort::mix(key ^ p);
    EXPECT_EQ(cohort::vitalys_seed(n, s, p), core >> 32);
    std::set<std::uint64_t> seeds = {core};
    static_assert(cohort::stream_tag("patient") == 0x0070617469656E74ULL);
    static_assert(cohort::stream_tag("monitor") == 0x006D6F6E69746F72ULL);
    static_assert(cohort::stream_tag("physio") == 0x000070687973696FULL);
    static_assert(cohort::stream_tag("clinic") == 0x0000636C696E6963ULL);
    for (std::uint64_t tag : {cohort::stream_tag("patient"), cohort::stream_tag("monitor"), cohort::stream_tag("physio"),
                              cohort::stream_tag("clinic")}) {
        EXPECT_EQ(cohort::layer_seed(n, s, p, tag), cohort::mix(key ^ p ^ tag)) << tag;
        seeds.insert(cohort::layer_seed(n, s, p, tag));
    }
    // The built-in layers draw under their own tags, and no layer added may take a layer's name or tag.
    EXPECT_EQ(cohort::layer_kind("population").tag, cohort::stream_tag("patient"));
    EXPECT_EQ(cohort::layer_kind("monitor").tag, cohort::stream_tag("monitor"));
    EXPECT_EQ(cohort::layer_kind("physiology").tag, cohort::stream_tag("physio"));
    EXPECT_EQ(cohort::layer_kind("clinician").tag, cohort::stream_tag("clinic"));
    EXPECT_THROW(cohort::add_layer_kind({.name = "monitor", .tag = cohort::stream_tag("other")}), std::invalid_argument);
    EXPECT_THROW(cohort::add_layer_kind({.name = "other", .tag = cohort::stream_tag("patient")}), std::invalid_argument);
    EXPECT_EQ(cohort::layer_kinds().size(), 4u);
    // "derived", from the VITALYS_SEED alone.
    const std::uint32_t b = cohort::vitalys_seed(n, s, p);
    EXPECT_EQ(bdd::derived_seed(b), cohort::mix(b ^ 0x0064657269766564ULL) >> 32);
    seeds.insert(bdd::derived_seed(b));
    EXPECT_EQ(seeds.size(), 6u);
}

TEST(GzipMembers, FixedHeaderSameBytesAndConcatenatedText)
{
    EXPECT_EQ(cohort::coding_of("events.csv.gz"), cohort::Coding::matching);
    EXPECT_EQ(cohort::coding_of("series.csv.gz"), cohort::Coding::huffman_only);
    for (const cohort::Coding coding : {cohort::Coding::matching, cohort::Coding::huffman_only}) {
        SCOPED_TRACE(coding == cohort::Coding::matching ? "matching" : "Huffman only");
        cohort::GzipMembers gzip(coding);
        std::string first, again;
        gzip.compress("surgery,profile,Time,Event\n", first);
        gzip.compress("surgery,profile,Time,Event\n", again);
        EXPECT_EQ(first, again);
        ASSERT_GE(first.size(), 10u);
        // Magic, deflate, no flags (no name, no comment), mtime 0, extra flags of level 1 (4), Unix.
        EXPECT_EQ(first.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\x03", 10));

        std::string file = first;
        std::string big;
        for (int i = 0; i < 20000; ++i) big += "1,2," + std::to_string(i * 30) + ",72.5,120,90,70\n";
        gzip.compress(big, file);
        gzip.compress("", file);
        EXPECT_EQ(gunzip(file), "surgery,profile,Time,Event\n" + big);
        // A member made after a larger one is made as by a fresh object.
        std::string after;
        gzip.compress("surgery,profile,Time,Event\n", after);
        EXPECT_EQ(after, first);
    }
}

TEST(SplitUnits, TasksCoverThePartInOrderAndEndWithSurgeriesWhenLong)
{
    const struct {
        std::uint64_t surgeries, profiles;
        unsigned jobs;
    } cases[] = {{1, 1, 2}, {1, 3, 5}, {10, 100, 2}, {100, 100, 2}, {3, 40, 3}, {40, 3, 2}, {7, 5, 1}, {2, 1000, 8}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.surgeries) + "x" + std::to_string(c.profiles) + " jobs " +
                                 std::to_string(c.jobs);
        const std::uint64_t units = c.surgeries * c.profiles;
        const std::vector<cohort::UnitRange> tasks = cohort::split_units(c.surgeries, c.profiles, c.jobs);
        ASSERT_FALSE(tasks.empty()) << name;
        if (c.jobs == 1) {
            EXPECT_EQ(tasks.size(), 1u) << name;
        }
        std::uint64_t next = 0;
        for (const cohort::UnitRange& task : tasks) {
            EXPECT_EQ(task.first, next) << name;
            EXPECT_LT(task.first, task.last) << name;
            if (task.last - task.first >= c.profiles && task.last != units) {
                EXPECT_EQ(task.last % c.profiles, 0u) << name << ": a long task ends inside a surgery";
            }
            next = task.last;
        }
        EXPECT_EQ(next, units) << name;
        // Short tasks at the end, so that the workers end close together.
        if (c.jobs > 1 && units >= 16 * c.jobs) {
            EXPECT_LE(tasks.back().last - tasks.back().first, units / (16 * c.jobs)) << name;
        }
    }
}

TEST(TaskBoard, ForkedWorkersTakeEveryTaskOnceAndStopAfterAFailure)
{
    cohort::TaskBoard board(50);
    std::vector<pid_t> children;
    for (unsigned w = 0; w < 3; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::size_t task;
            while ((task = board.take()) != cohort::TaskBoard::none) {
                if (task == 30) {
                    board.fail(task, w);
                    ::_exit(2);
                }
                board.finish(task, task, 2 * task);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(board.first_failed(), 30u);
    EXPECT_LT(board.failed_in(30), 3u);
    // Every task before the failure was done, with its rows.
    for (std::size_t task = 0; task < 30; ++task) {
        ASSERT_TRUE(board.finished(task)) << task;
        EXPECT_EQ(board.event_rows(task), task);
        EXPECT_EQ(board.series_rows(task), 2 * task);
    }
    EXPECT_FALSE(board.finished(30));
}

nlohmann::json patched(nlohmann::json json, const nlohmann::json& patch)
{
    json.merge_patch(patch);
    return json;
}

TEST(Manifest, FirstDifferenceNamesItsPlace)
{
    const nlohmann::json base = {{"format", 1},
                                 {"options", {{"surgeries", 10}, {"layout", "long"}}},
                                 {"inputs", {{"drugs", {{"a.bin", "aa"}, {"b.bin", "bb"}}}}},
                                 {"parts", 1}};
    const struct {
        const char* change;
        nlohmann::json now;
        std::string difference;
    } cases[] = {
        {"nothing", base, ""},
        {"an option", patched(base, {{"options", {{"surgeries", 20}}}, {"parts", 2}}),
         "options.surgeries is 10 there, 20 now"},
        {"an option before an input",
         patched(base, {{"options", {{"layout", "files"}}}, {"inputs", {{"drugs", {{"a.bin", "zz"}}}}}}),
         "options.layout is \"long\" there, \"files\" now"},
        {"a database file", patched(base, {{"inputs", {{"drugs", {{"b.bin", "zz"}}}}}}),
         "inputs.drugs.b.bin is \"bb\" there, \"zz\" now"},
        {"a file added", patched(base, {{"inputs", {{"drugs", {{"c.bin", "cc"}}}}}}),
         "inputs.drugs.c.bin is absent there, \"cc\" now"},
        {"a file removed", patched(base, {{"inputs", {{"drugs", {{"a.bin", nullptr}}}}}}),
         "inputs.drugs.a.bin is \"aa\" there, absent now"},
    };
    for (const auto& c : cases) EXPECT_EQ(cohort::first_difference(base, c.now), c.difference) << c.change;
}

// The "sources" of a data file (the monitor, population and physiology files share the rule): an
// object of texts, its fault naming the member.
TEST(JsonObject, SourcesAreAnObjectOfTexts)
{
    const struct {
        const char* document;
        const char* path;
        std::string fault;  // "" for none
    } cases[] = {
        {R"({"sources": {"a": "A. Author 2020", "b": "B. Author 2021"}})", "", ""},
        {R"({"sources": {}})", "", ""},
        {R"({})", "", "member \"sources\" is missing"},
        {R"({"sources": [1]})", "", "member \"sources\" is [1], not an object"},
        {R"({"sources": {"a": "A. Author 2020", "b": 2}})", "", "member \"sources.b\" is not a text"},
        {R"({"sources": {"": null}})", "", "member \"sources.\" is not a text"},
        {R"({"sources": {"a": ["A. Author"]}})", "block", "member \"block.sources.a\" is not a text"},
    };
    for (const auto& c : cases) {
        const nlohmann::json document = nlohmann::json::parse(c.document);
        cohort::JsonObject object(document, c.path, "the test file");
        std::string fault;
        try {
            const nlohmann::json& sources = object.sources();
            EXPECT_EQ(&sources, &document.at("sources")) << c.document;
        } catch (const std::runtime_error& error) {
            fault = error.what();
        }
        EXPECT_EQ(fault, c.fault) << c.document;
    }
}

}  // namespace

TEST(Manifest, LeftoversAreOnlyTemporaryManifestsAndParts)
{
    for (const char* name : {"manifest.json.node7-4242.tmp", "part-00003.tmp", "part-1234567.tmp"})
        EXPECT_TRUE(cohort::is_leftover_name(name)) << name;
    for (const char* name : {"manifest.json", "manifest.json.tmp", ".lock", "part-00003", "part-.tmp", "part-0x1.tmp",
                             "report.html", "notes.tmp"})
        EXPECT_FALSE(cohort::is_leftover_name(name)) << name;
}
