#include "seeds.h"

namespace cohort {

namespace {

std::uint64_t surgery_key(std::uint64_t seed, std::uint64_t surgery)
{
    return mix(mix(seed) ^ surgery);
}

}  // namespace

std::uint64_t mix(std::uint64_t x)
{
    std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint32_t ordalys_seed(std::uint64_t seed, std::uint64_t surgery)
{
    return static_cast<std::uint32_t>(surgery_key(seed, surgery) >> 32);
}

std::uint32_t vitalys_seed(std::uint64_t seed, std::uint64_t surgery, std::uint64_t profile)
{
    return static_cast<std::uint32_t>(mix(surgery_key(seed, surgery) ^ profile) >> 32);
}

std::uint64_t layer_seed(std::uint64_t seed, std::uint64_t surgery, std::uint64_t profile, Layer layer)
{
    return mix(surgery_key(seed, surgery) ^ profile ^ static_cast<std::uint64_t>(layer));
}

}  // namespace cohort
