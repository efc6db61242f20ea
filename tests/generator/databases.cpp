#include "databases.h"

#include <string>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/Gesture.h"
#include "bdd/serialization.h"

namespace
{

void Write_drug(const std::filesystem::path& file, const std::string& id, const std::string& name)
{
    const Drug drug(id, name, {}, 0.5f, 1.0f, "mg", "kg", {}, true, 10, 20, "mn");
    saveIntoFile(drug, file.string());
}

void Write_gesture(const std::filesystem::path& file, const std::string& id, const std::string& name)
{
    const Gesture gesture(id, name, {}, {}, false);
    saveIntoFile(gesture, file.string());
}

void Write_descriptor(const std::filesystem::path& file, const std::string& id, const std::string& name)
{
    const Descriptor descriptor(id, name, "a marker", true);
    saveIntoFile(descriptor, file.string());
}

} // namespace

void Write_test_databases(const std::filesystem::path& root)
{
    for (const char* folder : {"drugs", "gestures", "descriptors"})
        std::filesystem::create_directories(root / folder);
    Write_drug(root / "drugs/propo01.bin", "propo01", "Propofol");
    Write_drug(root / "drugs/sufe01.bin", "sufe01", "Sufentanil");
    Write_drug(root / "drugs/a-b.bin", "a-b", "Dashed");
    Write_gesture(root / "drugs/as_gesture.bin", "as_gesture", "Misplaced gesture");
    Write_gesture(root / "gestures/insci01.bin", "insci01", "Incision");
    Write_gesture(root / "gestures/intub01.bin", "intub01", "Intubation");
    Write_descriptor(root / "descriptors/stop_sevo.bin", "stop_sevo", "stop sevoflurane");
    Write_descriptor(root / "descriptors/D.bin", "D", "bare descriptor");
    Write_drug(root / "escape.bin", "escape", "Outside");
}
