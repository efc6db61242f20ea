#pragma once
// The seeds of the units of a data set, derived from the data set's seed N.
//
//   mix(x)       = the SplitMix64 output for the state x: z = x + 0x9E3779B97F4A7C15,
//                  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9, z = (z ^ (z >> 27)) * 0x94D049BB133111EB,
//                  z ^ (z >> 31)   (64-bit unsigned arithmetic)
//   key(N, s)    = mix(mix(N) ^ s)
//   a_s          = key(N, s) >> 32                      the ORDALYS_SEED of surgery s
//   b_sp         = mix(key(N, s) ^ p) >> 32             the VITALYS_SEED of profile p of surgery s
//   c_sp(layer)  = mix(key(N, s) ^ p ^ tag(layer))      the seed of a layer's stream for that profile
//   d_sp         = mix(b_sp ^ tag("derived")) >> 32     the seed of the profile's derived stream
//
// Surgeries and profiles are numbered from 1. b_sp seeds the core stream of a profile (the draws of
// vitalys); every layer (layers/layer.h) takes a stream of its own seeded with c_sp under the tag
// it declares (the population layer "patient", the monitor layer "monitor"), so that turning a
// layer on or off never moves a draw of the core stream or of another layer. A tag is its name's
// ASCII bytes read as a big-endian number.
//
// The form factors of the derived parameters (declared in the interval file) draw from a stream of
// their own too, but one that vitalys draws as well: it is seeded from the VITALYS_SEED alone
// (bdd::derived_seed), so that a one-profile vitalys run under b_sp draws the same factors. A data
// set whose interval file declares no derivation never draws from it.

#include <cstdint>

#include "bdd/seeds.h"

namespace cohort {

// The tag of a stream: its name's ASCII bytes (at most eight) read as a big-endian number. Made when
// the program is compiled: a longer name, whose first bytes would be shifted out, does not compile.
consteval std::uint64_t stream_tag(const char* name)
{
    std::uint64_t tag = 0;
    int length = 0;
    for (; *name != '\0'; ++name, ++length) {
        if (length == 8) throw "a stream's tag is a name of at most eight characters";
        tag = tag << 8 | static_cast<unsigned char>(*name);
    }
    return tag;
}

// The description of the derivation written into the manifest.
inline constexpr const char* seed_mixing =
    "splitmix64: mix(x) = SplitMix64 output for state x; key = mix(mix(N) xor s); "
    "ordalys seed = key >> 32; vitalys seed = mix(key xor p) >> 32";

using bdd::mix;
std::uint32_t ordalys_seed(std::uint64_t seed, std::uint64_t surgery);
std::uint32_t vitalys_seed(std::uint64_t seed, std::uint64_t surgery, std::uint64_t profile);
std::uint64_t layer_seed(std::uint64_t seed, std::uint64_t surgery, std::uint64_t profile, std::uint64_t tag);

}  // namespace cohort
