// The pieces of cohort that the end-to-end cases do not isolate: CSV quoting, the gzip members,
// the first difference of two manifests.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "gzip.h"
#include "long_rows.h"
#include "manifest.h"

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

TEST(CsvField, QuotedOnlyWhenItMustBe)
{
    const struct {
        std::string text, field;
    } cases[] = {
        {"AGE-insta01|D-signin01", "AGE-insta01|D-signin01"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& c : cases) EXPECT_EQ(cohort::csv_field(c.text), c.field) << c.text;
}

TEST(GzipMembers, FixedHeaderSameBytesAndConcatenatedText)
{
    cohort::GzipMembers gzip;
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

}  // namespace
