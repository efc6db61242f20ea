#pragma once
// Small event databases for the export tests, built with the model's constructors.

#include <filesystem>

// Writes under `root`:
//   drugs/propo01.bin, drugs/sufe01.bin, drugs/a-b.bin       (Drug)
//   drugs/as_gesture.bin                                    (a Gesture, in the drug database)
//   gestures/insci01.bin, gestures/intub01.bin              (Gesture)
//   descriptors/stop_sevo.bin, descriptors/D.bin            (Descriptor)
//   escape.bin                                              (Drug, outside every database folder)
void Write_test_databases(const std::filesystem::path& root);
