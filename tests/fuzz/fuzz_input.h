#pragma once
// What the fuzz targets share: the readers of the system take file paths, so every input is written
// to a scratch file first; console output is thrown away.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Writes the input to this process's scratch file and returns its path.
const std::string& write_input(const std::uint8_t* data, std::size_t size);

// Sends standard output to /dev/null (the readers print a lot).
void silence_stdout();

}  // namespace fuzz
