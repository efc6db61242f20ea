// The database file of an event identifier, and plain file names.

#include <string>

#include <gtest/gtest.h>

#include "event_files.h"

namespace {

TEST(EventFiles, PlainFileNamesStayInTheirFolder)
{
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"sufe01", true}, {"a..b", true},  {"...", true}, {".x", true}, {"..b01.bin", true},
        {"", true},       {".", false},     {"..", false}, {"a/b", false}, {"/", false},
        {"../x", false},  {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(grammar::plain_file_name(c.name), c.plain) << c.name;
}

TEST(EventFiles, IdentifiersNameTheirFileByTheExportRules)
{
    using grammar::EventFileClass;
    const grammar::EventDatabases databases{"db/drugs/", "db/gestures", "descr"};
    struct Case {
        const char* id;
        const char* type;
        EventFileClass event_class;
        const char* path;  // nullptr: no file
    };
    const Case cases[] = {
        {"ADG-sufe01", "ADG", EventFileClass::drug, "db/drugs//sufe01.bin"},
        {"ADG-a-b", "ADG", EventFileClass::drug, "db/drugs//a-b.bin"},
        {"AGE-insci01", "AGE", EventFileClass::gesture, "db/gestures/insci01.bin"},
        {"D-stop_sevo", "D", EventFileClass::descriptor, "descr/stop_sevo.bin"},
        {"D", "D", EventFileClass::descriptor, "descr/D.bin"},
        {"D-", "D", EventFileClass::descriptor, "descr/.bin"},
        {"ABC-x", "ABC", {}, nullptr},
        {"XYZ-x", "XYZ", {}, nullptr},
        {"ADGX-x", "ADGX", {}, nullptr},
        {"adg-x", "adg", {}, nullptr},
        {"", "", {}, nullptr},
        {"ADG-../x", "ADG", {}, nullptr},
        {"AGE-..", "AGE", {}, nullptr},
        {"D-.", "D", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(grammar::id_type(c.id), c.type);
        const auto file = grammar::event_file(c.id, databases);
        if (!c.path) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->event_class, c.event_class);
        EXPECT_EQ(file->path, c.path);
    }
    EXPECT_EQ(grammar::event_file("D-x", {"drugs", "gestures"})->path, "descriptors/x.bin");
}

}  // namespace
