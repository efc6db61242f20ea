#pragma once
// The seeds of the units of a data set, derived from the data set's seed N.
//
//   mix(x)       = the SplitMix64 output for the state x: z = x + 0x9E3779B97F4A7C15,
//                  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9, z = (z ^ (z >> 27)) * 0x94D049BB133111EB,
//                  z ^ (z >> 31)   (64-bit unsigned arithmetic)
//   key(N, s)    = mix(mix(N) ^ s)
//   a_s          = key(N, s) >> 32                      the ORDALYS_SEED of surgery s
//   b_sp         = mix(key(N, s) ^ p) >> 32             the VITALYS_SEED of profile p of surgery s
//
// Surgeries and profiles are numbered from 1.

#include <cstdint>

namespace cohort {

// The description of the derivation written into the manifest.
inline constexpr const char* seed_mixing =
    "splitmix64: mix(x) = SplitMix64 output for state x; key = mix(mix(N) xor s); "
    "ordalys seed = key >> 32; vitalys seed = mix(key xor p) >> 32";

std::uint64_t mix(std::uint64_t x);
std::uint32_t ordalys_seed(std::uint64_t seed, std::uint64_t surgery);
std::uint32_t vitalys_seed(std::uint64_t seed, std::uint64_t surgery, std::uint64_t profile);

}  // namespace cohort
