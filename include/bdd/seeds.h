#pragma once
// The seeds that the environment gives the programs (ORDALYS_SEED, VITALYS_SEED).

#include <cstdint>
#include <optional>
#include <string_view>

namespace bdd
{

// The seed written in `text`: a decimal number from 0 to 4294967295, digits only (no sign, no
// space). None for any other text.
std::optional<std::uint32_t> parse_seed(std::string_view text);

} // namespace bdd
