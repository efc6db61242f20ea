#pragma once
// Helpers shared by the archive tests: sample events, a folder per test and the bytes of a file.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"
#include "bdd/errors.h"
#include "bdd/serialization.h"
#include "test_support.h"

// The files of each test go into a folder of its own.
class ArchiveTest : public testing::Test
{
  protected:
    std::string path(const std::string& name) const { return folder_.path(name); }

  private:
    TempFolder folder_;
};

inline std::string file_bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& file, const std::string& bytes)
{
    std::filesystem::remove(file); // a new file: rewriting a truncated one may wait for the disk
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// The drug of the byte-level fixture: one stationary drug impact and one curve gesture impact.
inline Drug fixture_drug()
{
    return Drug("sufe01", "Sufentanil",
                {new ImpactDrug("FC", 1, 2, "mn", 3, 4, "mn", 1, 1, 0.5f),
                 new ImpactGest("PAS", 0, 30, "s", 1000, 1000, "mn", 5, 0, 0.1f, 0.2f, 0.0f, 0.0f)},
                0.5f, 1.0f, "mg", "kg", {"brk"}, true, 10, 20, "mn");
}

// The sequence of the byte-level fixture: a drug, a gesture and a descriptor.
inline std::vector<Event*> fixture_sequence()
{
    return {new Drug(fixture_drug()),
            new Gesture("insci01", "incision",
                        {new ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, 0.1f, "mn")}, {}, false),
            new Descriptor("stop_sevo", "stop sevoflurane", "end of sevoflurane", true)};
}

// Everything that an archive keeps of an event, as text: its kind, its fields and its impacts.
inline std::string archived_fields(const Event& event)
{
    std::string text = event.get_event_type() + "\n" + event.toString();
    for (const Impact* impact : event.impacts)
        text += impact->get_impact_type() + "\n";
    return text;
}
